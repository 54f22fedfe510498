// How the monster reads a door: one place that knows the door's state names.
#pragma once

#include "game/props/Door.h"
#include "game/props/ExitDoor.h"

namespace hf::ai {

inline bool DoorIsOpen(const props::Door& d) {
    return d.isOpen();
}
inline bool DoorIsLocked(const props::Door& d) {
    return d.isLocked;
}
inline bool DoorIsDestroyed(const props::Door& d) {
    return d.isDestroyed() || d.hp <= 0;
}
inline bool DoorIsExit(const props::Door& d) {
    return dynamic_cast<const props::ExitDoor*>(&d) != nullptr;
}
// The door demands an item nobody has used on it yet.
inline bool DoorRequiresItem(const props::Door& d) {
    return d.requiresItem();
}

}  // namespace hf::ai
