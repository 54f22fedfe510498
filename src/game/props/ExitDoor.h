// The door of the exit, opened when the objective is complete.
#pragma once

#include "game/props/Door.h"

namespace hf::props {

class ExitDoor : public Door {
public:
    // Opens the door; it stays open.
    void Open();

    // Registers "ExitDoor".
    static void Register();
};

}  // namespace hf::props
