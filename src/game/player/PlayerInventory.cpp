// The character's inventory: pick-ups bound to the items' events, and the relayed use and drop
// calls. Every change reaches every peer in relay order, so every copy holds the same items.
#include <algorithm>

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include "game/core/Utils.h"
#include "game/items/ItemObjectBase.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"

namespace hf::player {

using items::ItemObjectBase;

namespace {
// Offset of a drop from the body, and the radius of each of the two random moves.
constexpr float DROP_OFFSET = 0.5f;
constexpr float DROP_RADIUS = 0.4f;
}  // namespace

// Fills a snapshot by value, so a caller that keeps it does not see later changes. Without a
// network view viewID is -1; itemCount is the length of the list and does not check that each
// reference still resolves.
interaction::InteractorState PlayerCharacter::GetInteractorState() const {
    interaction::InteractorState s;
    s.isMine = isMine();
    s.isDead = mIsDead;
    s.hasEscaped = mIsEnd;
    s.isEnemy = mIsEnemy;
    s.canInteract = canInteract();
    s.hitpoints = hitpoints_;
    const NetworkView* v = view();
    s.viewID = v != nullptr ? static_cast<int>(v->viewId) : -1;
    s.itemCount = static_cast<int>(inventoryList.size());
    s.position = transform().position();
    s.mainPosition = MainPosition2D();
    return s;
}

void PlayerCharacter::Heal(int amount) {
    if (isMine())
        RPCSetHP(hitpoints_ + amount, HP_HEAL);
}

// Searches in pick-up order and returns the first item with this id. References that no longer
// resolve are skipped. A null result is an ordinary answer, and the use and drop handlers test for
// it.
items::ItemObjectBase* PlayerCharacter::HeldItem(int id) const {
    for (const Ref<ItemObjectBase>& r : inventoryList) {
        if (ItemObjectBase* i = r.Get(); i != nullptr && i->ID() == id)
            return i;
    }
    return nullptr;
}

// The interactor argument says whose pick-up this is, and a call meant for another character is
// ignored. The item is appended without a search for an earlier entry, so each add needs its own
// remove.
void PlayerCharacter::AddItem(ItemObjectBase* item, interaction::IInteractor* p) {
    if (p != this || item == nullptr)
        return;
    inventoryList.emplace_back(item);
    onInventoryChanged.Invoke(this, inventoryList);
}

void PlayerCharacter::RemoveItem(ItemObjectBase* item, interaction::IInteractor* p) {
    if (p != this || item == nullptr)
        return;
    auto it = std::find_if(inventoryList.begin(), inventoryList.end(),
                           [item](const Ref<ItemObjectBase>& r) { return r.Get() == item; });
    // An item that is not in the list ends the call here, so onInventoryChanged fires only after a
    // real removal.
    if (it == inventoryList.end())
        return;
    inventoryList.erase(it);
    onInventoryChanged.Invoke(this, inventoryList);
}

void PlayerCharacter::RPCUseItem(int itemID, int objectID) {
    // A negative id means "whatever is nearby". It is resolved here because the nearby object is
    // this peer's own knowledge, and the handlers get the id as sent. With nothing nearby it stays
    // negative.
    if (objectID < 0) {
        if (InteractiveObjectBase* o = currentNearbyObject())
            objectID = o->ID();
    }
    const Vec2 from = MainPosition2D();
    if (NetworkView* v = view())
        network::Send<calls::UseItem>(*v, itemID, objectID, from);
    else
        HandleUseItem(itemID, objectID, from);
}

void PlayerCharacter::HandleUseItem(int itemID, int objectID, Vec2 from) {
    ItemObjectBase* item = HeldItem(itemID);
    if (item == nullptr) {
        Log::Warning(
            fmt::format("RPC {}: item {} is not held by this character", RPC_USE_ITEM, itemID));
        return;
    }
    // Listeners run before the item's own effect, so they still see the state from before the use.
    onItemUsed.Invoke(this, itemID, objectID);
    item->UseItem(this, objectID, from);
}

void PlayerCharacter::RPCDropItem(int itemID) {
    // The point is drawn once here and relayed: every peer puts the item at the same place.
    const Vec2 base = MainPosition2D() + Vec2{DROP_OFFSET, DROP_OFFSET};
    // The second random move starts where the first one ended, so the two displacements add up.
    const Vec2 at = core::Utils::Randomize(core::Utils::Randomize(base, DROP_RADIUS), DROP_RADIUS);
    if (NetworkView* v = view())
        network::Send<calls::DropItem>(*v, itemID, at);
    else
        HandleDropItem(itemID, at);
}

void PlayerCharacter::HandleDropItem(int itemID, Vec2 at) {
    ItemObjectBase* item = HeldItem(itemID);
    if (item == nullptr) {
        Log::Warning(
            fmt::format("RPC {}: item {} is not held by this character", RPC_DROP_ITEM, itemID));
        return;
    }
    // The list is not touched here: RemoveItem is what erases the entry.
    item->DropItem(at, this);
}

void PlayerCharacter::DropAllItems() {
    if (!isMine())
        return;
    // The ids are copied first because without a view RPCDropItem runs its handler at once. A
    // removal during that call would invalidate an iterator over inventoryList.
    std::vector<int> ids;
    for (const Ref<ItemObjectBase>& r : inventoryList) {
        if (const ItemObjectBase* i = r.Get())
            ids.push_back(i->ID());
    }
    // Newest first: items picked up as 3, 7, 9 are dropped as 9, 7, 3.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        RPCDropItem(*it);
}

}  // namespace hf::player
