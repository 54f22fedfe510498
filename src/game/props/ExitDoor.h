// The door of the exit: players cannot operate it; the exit point opens it with no player when
// the objective is complete.
#pragma once

#include "game/props/Door.h"

namespace hf::props {

class ExitDoor : public Door {
public:
    // Heavy bolts and a great door groaning open instead of a room door's creak.
    ExitDoor() { openSound_ = "exit-open"; }

    // Only makes the door non-interactable (its bounds stay empty: path finding is untouched).
    void Initialize() override;

    // Registers "ExitDoor".
    static void Register();
};

}  // namespace hf::props
