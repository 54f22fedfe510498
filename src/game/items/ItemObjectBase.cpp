/*
 * Moves an item between lying in the world, held and consumed, and decides whether a use spends
 * it. PickupItem, DropItem and DestroyItem are the transitions: each updates the holder and the
 * visible part first and raises its static event last, so listeners see the finished state.
 * UseItem offers the item to the target object unless it is self-used, then asks the item's
 * effect, and calls DestroyItem only when neither refuses.
 */
#include "game/items/ItemObjectBase.h"

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Strings.h"

#include "game/items/IItemInteractable.h"
#include "game/items/ItemEffectBase.h"
#include "game/mapdata/MapRecords.h"

namespace hf::items {

Event<ItemObjectBase*, IInteractor*> ItemObjectBase::onItemPickup;
Event<ItemObjectBase*, IInteractor*> ItemObjectBase::onItemDrop;
Event<ItemObjectBase*, IInteractor*> ItemObjectBase::onItemDestroy;

namespace {
// Hitpoints of a healthy character.
constexpr int FULL_HITPOINTS = 100;
}  // namespace

// The result is stored, not computed on reading, so this must run again whenever itemName or the
// id changes.
void ItemData::SetDisplayName(const std::string& n) {
    displayName_ = n.empty() ? itemName : itemName + " [" + n + "]";
}

void ItemObjectBase::SetItemID(std::string id) {
    mItemID = std::move(id);
    itemData.SetDisplayName(mItemID);
}

// The holder is looked up through its root object each time, so the result is null once that
// object is gone, even while mOwnerID still names it.
IInteractor* ItemObjectBase::ownerPlayer() const {
    GameObject* go = ownerObject_.Get();
    return go != nullptr ? go->GetComponent<IInteractor>() : nullptr;
}

void ItemObjectBase::Awake() {
    InteractiveObjectBase::Awake();
    itemData.SetDisplayName(mItemID);
    // An effect set on the template wins over one found on the same object; either way the effect
    // gets its link back to this item below.
    if (!itemEffect)
        itemEffect.Reset(GetComponent<ItemEffectBase>());
    if (ItemEffectBase* e = itemEffect.Get())
        e->item.Reset(this);
}

void ItemObjectBase::BuildActions() {
    AddAction("Interact", [this](IInteractor* p) { return Pickup(p); });
}

void ItemObjectBase::ShowInWorld(bool shown) {
    if (GameObject* t = itemTransform.Get(); t != nullptr && t->activeSelf() != shown)
        t->SetActive(shown);
}

bool ItemObjectBase::Pickup(IInteractor* p) {
    // When two pick-ups of one item arrive in turn, the first stores its holder's id and the
    // second is refused here. The consumed test is needed because DestroyItem sets the owner back
    // to -1.
    if (p == nullptr || mOwnerID != -1 || mConsumed)
        return false;
    // With a limit of 8, a character carrying 7 items may take this one and a character carrying 8
    // may not.
    if (p->GetInteractorState().itemCount >= INVENTORY_SIZE)
        return false;
    PickupItem(p);
    return true;
}

// Needs a non-null p and does not repeat the checks of Pickup.
void ItemObjectBase::PickupItem(IInteractor* p) {
    const interaction::InteractorState s = p->GetInteractorState();
    ownerObject_.Reset(&p->InteractorObject());
    mOwnerID = s.viewID;
    Log::Info(fmt::format("PICKUP ITEM: {} {}", mOwnerID, ID()));
    ShowInWorld(false);
    onItemPickup.Invoke(this, p);
}

// The holder is cleared before the event, so listeners learn who dropped the item from p, not from
// ownerPlayer().
void ItemObjectBase::DropItem(Vec2 pos, IInteractor* p) {
    Log::Info("DROP ITEM");
    ownerObject_.Reset();
    mOwnerID = -1;
    itemPosition = pos;
    ShowInWorld(true);
    // Only x and y come from the drop; the item keeps its own depth.
    const Vec3 at = transform().position();
    transform().SetPosition({pos.x, pos.y, at.z});
    onItemDrop.Invoke(this, p);
}

void ItemObjectBase::DestroyItem(IInteractor* p) {
    Log::Info("DESTROY ITEM");
    ownerObject_.Reset();
    mOwnerID = -1;
    mConsumed = true;
    ShowInWorld(false);
    SetInteractable(false);
    onItemDestroy.Invoke(this, p);
}

void ItemObjectBase::UseItem(IInteractor* player, int objectID, Vec2 from) {
    interaction::InteractiveObjectBase* nearby = nullptr;
    if (!itemData.selfUse) {
        interaction::IExecutable* found = FindExecutable(objectID);
        // An unknown id and an executable that is not an interactive object both end as null here,
        // and the item is kept.
        nearby = dynamic_cast<interaction::InteractiveObjectBase*>(found);
        if (nearby == nullptr)
            return;
        if (!nearby->gameObject().activeInHierarchy()) {
            Log::Info("ITEM: NO OBJECT NEARBY");
            return;
        }
        auto* target = dynamic_cast<IItemInteractable*>(nearby);
        if (target == nullptr) {
            Log::Info("ITEM: NO ITEM REQUIRED");
            return;
        }
        if (!target->requiresItem()) {
            Log::Info("ITEM: ALREADY HAS ITEM");
            return;
        }
        // The object acts as if from where the user stands (a door opens to the user's side).
        nearby->interactPosition = from;
        // The position is borrowed for this one call and reset before the result is looked at, so
        // a refusal does not leave it behind.
        const bool taken = target->UseItem(player, *this);
        nearby->interactPosition = Vec2::Zero();
        if (!taken) {
            Log::Info("ITEM: WRONG ITEM");
            return;
        }
    }
    ItemEffectBase* effect = itemEffect.Get();
    // An item without an effect counts as used. An effect that returns false keeps the item in the
    // inventory.
    const bool consumed = effect != nullptr ? effect->UseItem(player, nearby) : true;
    if (consumed)
        DestroyItem(player);
}

bool ItemObjectBase::ApplyMapData(const mapdata::ObjectData& data) {
    // This test is what makes the static_cast below valid.
    if (data.GetKind() != mapdata::KeyData::KIND)
        return false;
    SetItemID(static_cast<const mapdata::KeyData&>(data).keyID.value_or(""));
    return true;
}

bool ItemEffectBase::UseItem(IInteractor* /*player*/,
                             interaction::InteractiveObjectBase* /*nearbyObject*/) {
    return true;
}

bool Medkit::UseItem(IInteractor* player, interaction::InteractiveObjectBase* /*nearbyObject*/) {
    if (player == nullptr)
        return false;
    // Decided on every peer from the same relayed hitpoints, so every copy of the inventory
    // consumes the medkit alike; only the user's peer sends the heal.
    const interaction::InteractorState s = player->GetInteractorState();
    // At 99 hitpoints the medkit is spent and healAmount is requested in full; at 100 it is kept.
    if (s.isDead || s.hasEscaped || s.hitpoints >= FULL_HITPOINTS)
        return false;
    if (s.isMine)
        player->Heal(healAmount);
    return true;
}

void ItemObjectBase::Register() {
    Reflect<ItemObjectBase> r("ItemObject");
    interaction::InteractiveFields(r)
        .Property(
            "itemID", FieldKind::String,
            [](const ItemObjectBase& c) -> FieldValue { return c.itemID(); },
            [](ItemObjectBase& c, const FieldValue& v) { c.SetItemID(std::get<std::string>(v)); })
        .Property(
            "itemName", FieldKind::String,
            [](const ItemObjectBase& c) -> FieldValue { return c.itemData.itemName; },
            [](ItemObjectBase& c, const FieldValue& v) {
                // itemName and itemID may be set in either order, since each setter rebuilds the
                // display name from both.
                c.itemData.itemName = std::get<std::string>(v);
                c.itemData.SetDisplayName(c.itemID());
            })
        .Property(
            "selfUse", FieldKind::Bool,
            [](const ItemObjectBase& c) -> FieldValue { return c.itemData.selfUse; },
            [](ItemObjectBase& c, const FieldValue& v) { c.itemData.selfUse = std::get<bool>(v); })
        .Field("itemTransform", &ItemObjectBase::itemTransform)
        .Register();
    Reflect<Key>("Key").Register();
    Reflect<Medkit>("Medkit").Field("healAmount", &Medkit::healAmount).Register();
}

}  // namespace hf::items
