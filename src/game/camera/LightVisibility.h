// Which lights of the world the local player sees: none before the match starts and none while
// hiding, unless they watch another player (spectating). Lights marked static always show. It
// also aims the line of sight: what the local survivor (or the player watched) cannot see from
// where they stand is darkened, unless the setting turns it off.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf {
class LightingSystem;
}

namespace hf::camera {

class LightVisibility : public Component {
public:
    // The match has started (any character's session start).
    bool started = false;
    // The local player hides.
    bool hiding = false;
    // The lighting whose line of sight follows the local player (null: none).
    Ref<LightingSystem> lighting;
    // Stored-preferences key of the line-of-sight setting (1 on, 0 off; on by default).
    static constexpr const char* LINE_OF_SIGHT_KEY = "lineOfSight";

    // The line-of-sight setting.
    static bool LineOfSightSetting();
    static void SetLineOfSightSetting(bool on);
    // Aims the lighting's line of sight (the per-frame part).
    void UpdateLineOfSight();

    // Whether the gameplay part of the world's lights is shown now.
    bool GameplayLightsShown() const;
    // Applies the rule to every light of the world.
    void Refresh();

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    SubscriptionSet subs_;
    bool applied_ = false;
    bool appliedShown_ = false;
};

}  // namespace hf::camera
