#include "game/props/ExitDoor.h"

#include "engine/render/SpriteRenderer.h"

#include "game/props/PropFields.h"

namespace hf::props {

void ExitDoor::Open() {
    isOpen = true;
}

void ExitDoor::Register() {
    RegisterDoorFields<ExitDoor>("ExitDoor");
}

}  // namespace hf::props
