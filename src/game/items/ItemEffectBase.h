// What using an item does: the base succeeds without an effect (a key: the door does the
// work); a medkit heals.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

#include "game/interaction/Executable.h"

namespace hf::items {

using interaction::IInteractor;

class ItemObjectBase;

class ItemEffectBase : public Component {
public:
    // The item it belongs to.
    Ref<ItemObjectBase> item;
    // Runs the effect for player at nearbyObject (null for a self-used item); true: the item
    // is consumed. Runs on every peer, so it must decide alike everywhere.
    virtual bool UseItem(IInteractor* player, interaction::InteractiveObjectBase* nearbyObject);
};

// A key: no effect of its own; using it succeeds once the door accepted it.
class Key : public ItemEffectBase {};

// Heals its user.
class Medkit : public ItemEffectBase {
public:
    int healAmount = 20;
    // Succeeds (on every peer) when the user is alive and below full hitpoints; the user's own
    // peer then sends the heal.
    bool UseItem(IInteractor* player, interaction::InteractiveObjectBase* nearbyObject) override;
};

}  // namespace hf::items
