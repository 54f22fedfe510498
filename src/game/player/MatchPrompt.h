// Plain text at the bottom of the game view until the HUD exists: the start key, the selected
// object's action, the repaired generators, the carried items and short messages (a locked
// door, a note's text, the end of the match).
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace hf::player {

class MatchPrompt : public Component {
public:
    // Seconds a message stays.
    static constexpr float MESSAGE_SECONDS = 5.0f;

    // The last lines shown (for tests and headless runs).
    std::string actionLine;
    std::string statusLine;
    std::string message;
    float messageLeft = 0.0f;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    // Shows text for MESSAGE_SECONDS.
    void ShowMessage(std::string text);
    // Recomputes actionLine and statusLine from the local character and the match.
    void Refresh();

private:
    void Draw() const;
    SubscriptionSet subs_;
};

}  // namespace hf::player
