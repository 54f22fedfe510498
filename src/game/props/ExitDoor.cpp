#include "game/props/ExitDoor.h"

#include "game/props/PropFields.h"

namespace hf::props {

void ExitDoor::Initialize() {
    SetInteractable(false);
}

void ExitDoor::Register() {
    RegisterDoorFields<ExitDoor>("ExitDoor");
}

}  // namespace hf::props
