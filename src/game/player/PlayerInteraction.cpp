// The player's side of interactions: the selected object, the interact input and "_Interact".
#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"

namespace hf::player {

using interaction::Executables;
using interaction::IExecutable;

// Stores the selection and tells listeners about it. A character that cannot interact gets null
// whatever was passed, and null is announced as id -1 with type Normal. The event is raised on
// repeated calls with the same object too, so listeners must cope with repeats.
void PlayerCharacter::SetCurrentNearbyObject(InteractiveObjectBase* i) {
    if (!canInteract())
        i = nullptr;
    const int id = i != nullptr ? i->ID() : -1;
    const InteractiveObjectType type = i != nullptr ? i->objectType : InteractiveObjectType::Normal;
    currentNearbyObject_.Reset(i);
    if (GameObject* ind = interactionIndicator.Get()) {
        if (ind->activeSelf() != (i != nullptr))
            ind->SetActive(i != nullptr);
        // Done on each call with an object, so the indicator follows one that moves.
        if (i != nullptr)
            ind->transform().SetPosition(i->transform().position());
    }
    onNearbyInteract.Invoke(this, id, type, i);
}

void PlayerCharacter::OnClickInteract(const std::string& actionName) {
    if (isVaulting)
        return;
    // While hidden, this action means leaving the spot, and -1 clears the id. It returns before
    // the selection is looked at, so the same press cannot hide the character again.
    if (mHideID >= 0 && actionName == "HidingSpot") {
        if (isMine())
            RPCSetHideID(-1);
        return;
    }
    if (mIsDead || mIsEnd)
        return;
    Log::Info("INTERACT: " + actionName);
    InteractiveObjectBase* selected = currentNearbyObject();
    if (selected == nullptr)
        return;
    std::string action = actionName;
    // The object's type can override the requested name: a generator gets "Activate" even if the
    // caller passed something else. Normal objects and doors keep the name, since they can offer
    // several actions.
    switch (selected->objectType) {
        case InteractiveObjectType::HidingSpot:
            selected->InvokeInteractEvent("Interact", this);
            // The id of the spot becomes the hide id; only the owner sends it.
            if (isMine())
                RPCSetHideID(selected->ID());
            return;
        case InteractiveObjectType::Generator:
            action = "Activate";
            break;
        case InteractiveObjectType::Other:
            action = "Interact";
            break;
        case InteractiveObjectType::Trigger:
            return;
        case InteractiveObjectType::Normal:
        case InteractiveObjectType::Door:
            break;
    }
    RPCInteract(selected->ID(), action);
}

// Sends the player's position along with the id and action. Without a network view the handler
// runs directly, so the interaction also works offline.
void PlayerCharacter::RPCInteract(int id, const std::string& a) {
    const Vec2 from = MainPosition2D();
    if (NetworkView* v = view())
        network::Send<calls::Interact>(*v, id, from, a);
    else
        HandleInteract(id, from, a);
}

void PlayerCharacter::HandleInteract(int id, Vec2 v, const std::string& a) {
    if (IExecutable* target = FindProp(id)) {
        // A peer may not operate what cannot be used now (the exit before the goal, a remote's
        // target, a broken door); trigger areas still take the entry's "ExecTrigger".
        if (target->AcceptsRelayedAction(a))
            target->InvokeInteraction(v, a, this);
        else
            Log::Warning(fmt::format("INTERACT: \"{}\" on {} refused: not interactable", a, id));
    }
    // Selecting the same object again re-checks canInteract() and notifies listeners after the
    // action, which may have changed the object. This happens even if the id was not found.
    SetCurrentNearbyObject(currentNearbyObject());
}

// A scope set on the character replaces the global registry entirely; there is no second search in
// the global one.
IExecutable* PlayerCharacter::FindProp(int id) const {
    return propScope != nullptr ? propScope->Find(id) : Executables::Find(id);
}

}  // namespace hf::player
