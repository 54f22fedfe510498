// The interact key on the owning peer, standing in for the HUD's interact and hold buttons:
// press E for the selected object's action, hold it on a generator or a hiding spot.
#include "engine/core/Strings.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"

#include "game/core/GameSettings.h"
#include "game/input/InputManager.h"
#include "game/items/ItemObjectBase.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"

namespace hf::player {

namespace {

// A held item that the door takes: its kind and id match what the door demands.
items::ItemObjectBase* FittingItem(const std::vector<Ref<items::ItemObjectBase>>& inventory,
                                   const props::Door& door) {
    // Both name and id must match, ignoring case. The first fit in inventory order wins, and empty
    // references are skipped.
    for (const Ref<items::ItemObjectBase>& r : inventory) {
        items::ItemObjectBase* i = r.Get();
        if (i != nullptr && EqualsIgnoreCase(i->itemData.itemName, door.requiredItemName()) &&
            EqualsIgnoreCase(i->itemID(), door.uniqueItemID()))
            return i;
    }
    return nullptr;
}

// The position in this array is the inventory index: Alpha1 uses slot 0 and Alpha8 slot 7, so the
// order matters.
constexpr Key USE_KEYS[] = {Key::Alpha1, Key::Alpha2, Key::Alpha3, Key::Alpha4,
                            Key::Alpha5, Key::Alpha6, Key::Alpha7, Key::Alpha8};

}  // namespace

// Gives the name to pass to OnClickInteract for the selected object, or an empty string when there
// is nothing to do. For normal objects and doors this is the first action currently allowed, so it
// can change with the object's state.
std::string PlayerCharacter::PrimaryActionName() const {
    InteractiveObjectBase* sel = currentNearbyObject();
    if (sel == nullptr)
        return "";
    switch (sel->objectType) {
        case InteractiveObjectType::Generator:
            return "Activate";
        case InteractiveObjectType::HidingSpot:
            return "HidingSpot";
        case InteractiveObjectType::Other:
            return "Interact";
        case InteractiveObjectType::Trigger:
            return "";
        case InteractiveObjectType::Normal:
        case InteractiveObjectType::Door:
            break;
    }
    const std::vector<const interaction::ObjectAction*> allowed = sel->GetAllowedActions();
    return allowed.empty() ? "" : allowed.front()->name;
}

// Turns key state into interaction, item and drop calls, once per frame. A driven input replaces
// the shared source and is not subject to enableMovement. holdTimer and holdFired carry a hold
// across frames.
void PlayerCharacter::UpdateInteractionInput() {
    const Input* in = drivenInput != nullptr ? drivenInput->keys : core::InputManager::inputSource;
    // No keys while the character takes no input (the pause menu, a note, the death screen).
    if (!isMine() || in == nullptr ||
        (drivenInput == nullptr && !core::InputManager::enableMovement))
        return;
    const float dt = Time::Main().deltaTime;
    const core::KeyBindings& keys = core::GameSettings::currentSettings.keyBindings;
    const Key interactKey = keys.Get(core::KeyAction::Interact);
    const bool held = in->GetKey(interactKey);
    // Releasing the key is what re-arms a hold. After hiding, holdFired stays true until then, so
    // the press that hid the character cannot also bring it out.
    if (!held) {
        holdTimer = 0.0f;
        holdFired = false;
    }
    if (mHideID >= 0) {
        // Holding E again (after the press that hid) leaves the spot.
        if (held && !holdFired) {
            holdTimer += dt;
            // With frames of 0.125 s the hold completes on the third, at 0.375 s.
            if (holdTimer >= 0.3f) {
                holdFired = true;
                OnClickInteract("HidingSpot");
            }
        }
        // Nothing below runs while hidden, so items cannot be used or dropped from a hiding spot.
        return;
    }
    if (InteractiveObjectBase* sel = currentNearbyObject()) {
        const InteractiveObjectType type = sel->objectType;
        if (type == InteractiveObjectType::Generator || type == InteractiveObjectType::HidingSpot) {
            if (held && !holdFired) {
                holdTimer += dt;
                // One "Activate" per interaction time while held; a hiding spot takes one hold.
                const float need = std::max(sel->interactionTime, 0.05f);
                if (holdTimer >= need) {
                    // Subtracting keeps the remainder, so repeated activations do not drift: with
                    // a need of 0.5 s and frames of 0.3 s, the second frame fires at 0.6 and
                    // leaves 0.1, and the fourth fires at 0.7. At most one activation happens per
                    // frame.
                    holdTimer -= need;
                    if (type == InteractiveObjectType::HidingSpot) {
                        // Set before the call, so continued holding does not trigger it again.
                        holdFired = true;
                        OnClickInteract("HidingSpot");
                    } else {
                        OnClickInteract("Activate");
                    }
                }
            }
        } else if (in->GetKeyDown(interactKey)) {
            // Stays null for a selected object that is not a door, which then takes the plain
            // action path.
            auto* door = dynamic_cast<props::Door*>(sel);
            items::ItemObjectBase* key = door != nullptr && door->requiresItem()
                                             ? FittingItem(inventoryList, *door)
                                             : nullptr;
            // A fitting item is used on the door in place of the door's own action. Without one,
            // the press falls back to the primary action.
            if (key != nullptr) {
                RPCUseItem(key->ID(), door->ID());
            } else {
                const std::string action = PrimaryActionName();
                if (!action.empty())
                    OnClickInteract(action);
            }
        }
        if (in->GetKeyDown(keys.Get(core::KeyAction::SecondAction))) {
            const std::vector<const interaction::ObjectAction*> allowed = sel->GetAllowedActions();
            // The second action exists only while at least two are allowed at this moment.
            if (allowed.size() >= 2)
                OnClickInteract(allowed[1]->name);
        }
    }
    if (mIsDead || mIsEnd)
        return;
    for (std::size_t k = 0; k < std::size(USE_KEYS); ++k) {
        // The size is tested on each pass, so a key beyond the carried items does nothing: with
        // two items, Alpha3 is ignored.
        if (in->GetKeyDown(USE_KEYS[k]) && k < inventoryList.size()) {
            if (const items::ItemObjectBase* i = inventoryList[k].Get())
                RPCUseItem(i->ID());
        }
    }
    // Drops the item at the end of the list. The empty test must come first, because back() on an
    // empty vector is undefined.
    if (in->GetKeyDown(keys.Get(core::KeyAction::Drop)) && !inventoryList.empty()) {
        if (const items::ItemObjectBase* i = inventoryList.back().Get())
            RPCDropItem(i->ID());
    }
}

}  // namespace hf::player
