// The door's animator driver: the door itself writes "doorState" (0 shut, +1 / -1 open) and the
// trigger "keylock" (the handle rattled against a missing key); this adds the trigger "bash" for
// every blow the shut door takes.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf::props {
class Door;
}

namespace hf::animation {

class DoorAnimation : public Component {
public:
    // Found on this object (or below) when not set.
    Ref<Animator> animator;
    // Found on this object or its parents when not set.
    Ref<props::Door> door;

    // A blow: "bash" when the door is shut and still standing (an open door does not shake).
    void OnBash();

    // Hands the animator to the door and follows its blows.
    void Start() override;
    void OnDestroy() override;

private:
    int hashBash_ = 0;
    Subscription bashSub_;
};

}  // namespace hf::animation
