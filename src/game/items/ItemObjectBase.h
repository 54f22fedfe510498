// An item a player can pick up (keys, medkits).
#pragma once

#include <string>

#include "game/interaction/Executable.h"
#include "game/interaction/Interfaces.h"

namespace hf::items {

class ItemObjectBase : public interaction::InteractiveObjectBase,
                       public interaction::IMapDataReceiver {
public:
    // Item id; for a key also its display name.
    std::string itemID;
    std::string displayName;
    // Hit points a medkit heals (0 for other items).
    int healAmount = 0;

    ItemObjectBase() { objectType = interaction::InteractiveObjectType::Other; }
    // Takes a KeyData record: the key's id, which is also its display name.
    bool ApplyMapData(const mapdata::ObjectData& data) override;

    // Registers "ItemObject".
    static void Register();
};

}  // namespace hf::items
