#include "game/props/ExitDoor.h"

#include "game/props/PropFields.h"

namespace hf::props {

void ExitDoor::Initialize() {
    SetInteractable(false);
    // The doorway is closed on the path-finding grids until the exit opens (Open marks it
    // walkable again), like any other door's.
    Door::Initialize();
}

void ExitDoor::Register() {
    RegisterDoorFields<ExitDoor>("ExitDoor");
}

}  // namespace hf::props
