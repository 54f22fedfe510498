#include "game/props/RemoteObject.h"

#include "engine/core/GameObject.h"

namespace hf::props {

void RemoteObject::Initialize() {
    if (auto* target = dynamic_cast<interaction::InteractiveObjectBase*>(
            interaction::Executables::Find(targetID)))
        target->SetInteractable(false);
}

void RemoteObject::InvokeTarget(PlayerCharacter* p) {
    if (interaction::IExecutable* target = interaction::Executables::Find(targetID))
        target->InvokeInteraction(transform().position().XY(), targetAction, p);
}

}  // namespace hf::props
