/*
 * Reports objects entering and leaving a door's trigger volume through two static events that
 * carry the door and the object. Awake fills in the missing references, and Update switches the
 * collider to follow the door's state, which decides when entries can be noticed.
 */
#include "game/props/DoorInteractionTrigger.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/physics/Collider2D.h"

#include "game/props/Door.h"

namespace hf::props {

Event<Door*, GameObject&> DoorInteractionTrigger::onEnter;
Event<Door*, GameObject&> DoorInteractionTrigger::onExit;

void DoorInteractionTrigger::Awake() {
    if (!doorComponent)
        doorComponent.Reset(GetComponentInParent<Door>());
    if (!triggerCollider)
        triggerCollider.Reset(GetComponent<Collider2D>());
}

void DoorInteractionTrigger::Update() {
    Door* d = doorComponent.Get();
    Collider2D* c = triggerCollider.Get();
    if (d == nullptr || c == nullptr || !d->interactable() || d->isDestroyed())
        return;
    // A closed door gives true, an open unlocked one false, and an open locked one true. Once the
    // door is broken or not interactable, the return above leaves the collider as it last was.
    const bool on = !d->isOpen() || d->isLocked;
    if (c->IsEnabled() != on)
        c->SetEnabled(on);
}

void DoorInteractionTrigger::OnTriggerEnter2D(Collider2D& other) {
    Log::Info("DOOR INTERACT: " + other.gameObject().name());
    if (Door* d = doorComponent.Get())
        onEnter.Invoke(d, other.gameObject());
}

void DoorInteractionTrigger::OnTriggerExit2D(Collider2D& other) {
    if (Door* d = doorComponent.Get())
        onExit.Invoke(d, other.gameObject());
}

void DoorInteractionTrigger::Register() {
    Reflect<DoorInteractionTrigger>("DoorInteractionTrigger")
        .Field("doorComponent", &DoorInteractionTrigger::doorComponent)
        .Register();
}

}  // namespace hf::props
