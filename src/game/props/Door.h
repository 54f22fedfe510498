// A door: open or closed, optionally locked to a key.
#pragma once

#include <string>

#include "engine/core/Object.h"

#include "game/interaction/Executable.h"
#include "game/interaction/Interfaces.h"

namespace hf {
class SpriteRenderer;
}

namespace hf::props {

class Door : public interaction::InteractiveObjectBase, public interaction::IMapDataReceiver {
public:
    bool isOpen = false;
    // Set from the map: a door with a key id is locked.
    bool isLocked = false;
    // Name of the item that unlocks the door; "" for a door without a key.
    std::string keyName;
    // Unique id of that key; "" for a door without a key.
    std::string keyID;
    // Hit points before an enemy breaks it.
    int hp = 100;
    // The child that shows the door leaf.
    Ref<SpriteRenderer> leaf;

    Door() { objectType = interaction::InteractiveObjectType::Door; }
    bool IsLockedDoor() const override { return isLocked; }
    // Takes a DoorData record: key name and id; locked exactly when the key id is not empty.
    bool ApplyMapData(const mapdata::ObjectData& data) override;

    // Registers "Door".
    static void Register();
};

}  // namespace hf::props
