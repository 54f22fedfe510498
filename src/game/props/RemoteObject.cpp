/*
 * Finds another object by map id, to bar its direct use at initialisation and run its action
 * later.
 */
#include "game/props/RemoteObject.h"

#include "engine/core/GameObject.h"

namespace hf::props {

void RemoteObject::Initialize() {
    // A missing target, or one that is not an InteractiveObjectBase, gives null and is left alone.
    if (auto* target = dynamic_cast<interaction::InteractiveObjectBase*>(FindExecutable(targetID)))
        target->SetInteractable(false);
}

void RemoteObject::InvokeTarget(IInteractor* p) {
    if (interaction::IExecutable* target = FindExecutable(targetID))
        target->InvokeInteraction(transform().position().XY(), targetAction, p);
}

}  // namespace hf::props
