// The volume beside a door that tells the AI enemy it stands at the door.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf {
class Collider2D;
}

namespace hf::props {

class Door;

class DoorInteractionTrigger : public Component {
public:
    // The door (found in the parents when not set).
    Ref<Door> doorComponent;
    // The trigger volume (on this object when not set).
    Ref<Collider2D> triggerCollider;

    // An object entered or left the volume: the door and the entering object. The enemy module
    // subscribes and hands the door to an enemy it controls (or none on leaving).
    static Event<Door*, GameObject&> onEnter;
    static Event<Door*, GameObject&> onExit;

    void Awake() override;
    // While the door is interactable and whole: enabled when it is closed, and when it is
    // open only if it is locked.
    void Update() override;
    void OnTriggerEnter2D(Collider2D& other) override;
    void OnTriggerExit2D(Collider2D& other) override;

    // Registers "DoorInteractionTrigger".
    static void Register();
};

}  // namespace hf::props
