// The door of the exit: players cannot operate it; the exit point opens it with no player when
// the objective is complete.
#pragma once

#include "game/props/Door.h"

namespace hf::props {

class ExitDoor : public Door {
public:
    // Heavy bolts and a great door groaning open instead of a room door's creak.
    ExitDoor() { openSound_ = "exit-open"; }

    // Makes the door non-interactable and takes its leaf's bounds for the path-finding grids.
    void Initialize() override;

    // Registers "ExitDoor".
    static void Register();
};

}  // namespace hf::props
