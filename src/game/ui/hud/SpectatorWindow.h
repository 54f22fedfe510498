// The spectator view ("spectate"): who is watched with previous / next (buttons, A / D or the
// arrow keys), the repaired generators or the open exit, why the local player watches, the map
// (M) and the pause menu (Esc), both of which return here.
#pragma once

#include <string>

#include "engine/core/Event.h"

#include "game/ui/WindowBase.h"

namespace hf::ui::hud {

class SpectatorWindow : public WindowBase {
public:
    SpectatorWindow() { windowName = "spectate"; }

    // The watched player's nickname ("" when nobody is watched).
    std::string playerName;
    // "Generators {0}/{1}" or the open exit.
    std::string generatorCountText;
    bool exitOpen = false;
    // Why the local player watches: dead or escaped; shown only while a local player exists.
    std::string status;
    bool statusShown = false;

    void Initialize() override;
    void Dispose() override { subs_.Clear(); }
    void Show() override;
    void Update() override;
    // Refreshes the texts from the match and the watched player.
    void Refresh();

protected:
    void DrawWindow() override;

private:
    SubscriptionSet subs_;
    long long shownFrame_ = -1;
    // The objective was completed while this window existed.
    bool exitOpenSeen_ = false;
};

}  // namespace hf::ui::hud
