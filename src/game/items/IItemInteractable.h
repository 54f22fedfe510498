// An object that accepts an item (a door that demands a key).
#pragma once

#include <string>

#include "game/interaction/IInteractor.h"

namespace hf::items {

class ItemObjectBase;

class IItemInteractable {
public:
    virtual ~IItemInteractable() = default;
    // The item that was used on the object, or null.
    virtual ItemObjectBase* usedItem() const = 0;
    // The object still waits for an item.
    virtual bool requiresItem() const = 0;
    // Item kind (ItemData::itemName) demanded; "" for none. Matched ignoring case.
    virtual const std::string& requiredItemName() const = 0;
    virtual void SetRequiredItemName(std::string n) = 0;
    // Item id demanded as well; "" accepts only an item whose id is empty.
    virtual const std::string& uniqueItemID() const = 0;
    virtual void SetUniqueItemID(std::string id) = 0;
    // Tries item on the object for player (may be null); true when the object took it.
    virtual bool UseItem(interaction::IInteractor* player, ItemObjectBase& item) = 0;
};

}  // namespace hf::items
