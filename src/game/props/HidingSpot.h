// A place to hide (locker, wardrobe, bed).
#pragma once

#include "game/interaction/Executable.h"

namespace hf::props {

class HidingSpot : public interaction::InteractiveObjectBase {
public:
    // Someone is hiding inside.
    bool occupied = false;

    HidingSpot() { objectType = interaction::InteractiveObjectType::HidingSpot; }

    // Registers "HidingSpot".
    static void Register();
};

}  // namespace hf::props
