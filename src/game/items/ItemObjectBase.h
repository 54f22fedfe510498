// An item a player picks up into the inventory, uses and drops (keys, medkits). Every peer keeps
// the same state: pick-ups run as the item's relayed "Interact" action, uses and drops as the
// holder's relayed calls, all in the server's relay order.
#pragma once

#include <string>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include "game/interaction/Executable.h"
#include "game/interaction/Interfaces.h"

namespace hf::items {

using interaction::IInteractor;

class ItemEffectBase;

// Items a character can carry at most.
inline constexpr int INVENTORY_SIZE = 8;

// The kind of an item (from its template).
struct ItemData {
    // The kind's name, matched against a door's requiredItemName.
    std::string itemName;
    // Used on the holder itself rather than on a nearby object.
    bool selfUse = false;

    const std::string& displayName() const { return displayName_; }
    // itemName when n is empty, else itemName + " [" + n + "]".
    void SetDisplayName(const std::string& n);

private:
    std::string displayName_;
};

class ItemObjectBase : public interaction::InteractiveObjectBase,
                       public interaction::IMapDataReceiver {
public:
    ItemData itemData;
    // The visible part in the world; inactive while held or consumed (null: nothing shown).
    Ref<GameObject> itemTransform;
    // What using the item does (on the same object when not set on the template).
    Ref<ItemEffectBase> itemEffect;
    // Where the item was last dropped.
    Vec2 itemPosition;

    // Static events: picked up, dropped back into the world, consumed.
    static Event<ItemObjectBase*, IInteractor*> onItemPickup;
    static Event<ItemObjectBase*, IInteractor*> onItemDrop;
    static Event<ItemObjectBase*, IInteractor*> onItemDestroy;

    ItemObjectBase() { objectType = interaction::InteractiveObjectType::Other; }

    // Instance id (which door a key fits); setting it refreshes the display name.
    const std::string& itemID() const { return mItemID; }
    void SetItemID(std::string id);
    // "Key" or "Key [3]".
    const std::string& displayName() const { return itemData.displayName(); }
    // Network view id of the holder; -1 while lying in the world or consumed.
    int ownerID() const { return mOwnerID; }
    // The holder, or null.
    IInteractor* ownerPlayer() const;
    // Consumed: never returns to the world.
    bool consumed() const { return mConsumed; }

    // The "Interact" action: false when already held or p is full (or p is null); otherwise
    // PickupItem(p) and true.
    bool Pickup(IInteractor* p);
    // State changes, each raising its event.
    void PickupItem(IInteractor* p);
    // Back into the world exactly at pos (chosen once by the dropping peer and relayed).
    void DropItem(Vec2 pos, IInteractor* p);
    void DestroyItem(IInteractor* p);
    // A use of this item by player, standing at from, on the object with map id objectID (-1:
    // none); consumed on success. The same on every peer.
    void UseItem(IInteractor* player, int objectID, Vec2 from = {});

    // Takes a KeyData record: the key's id.
    bool ApplyMapData(const mapdata::ObjectData& data) override;
    void Awake() override;

    // Registers "ItemObject", "Key" and "Medkit".
    static void Register();

protected:
    void BuildActions() override;

private:
    void ShowInWorld(bool shown);

    std::string mItemID;
    int mOwnerID = -1;
    Ref<GameObject> ownerObject_;
    bool mConsumed = false;
};

}  // namespace hf::items
