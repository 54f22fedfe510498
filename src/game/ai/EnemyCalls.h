// The monster's remote calls, declared once (see game/network/RemoteCall.h). The monster is a
// room object driven by the master client, so every call it makes comes only from there: a
// copy on another peer never sends, and a call from any other peer is dropped on arrival.
#pragma once

#include <string>

#include "engine/core/Math.h"

#include "game/network/RemoteCall.h"

// X(Id, wire name, right, delivery, argument types...)
#define HF_ENEMY_CALLS(X)                                             \
    X(ChangeFloor, "_ChangeFloor", MasterOnly, All, int)              \
    X(SetState, "_SetState", MasterOnly, All, int)                    \
    X(Bash, "_Bash", MasterOnly, All, int)                            \
    X(Interact, "_Interact", MasterOnly, All, int, Vec2, std::string) \
    X(PlaySound, "_PlaySound", MasterOnly, AllBuffered, std::string, Vec3, bool, bool)

namespace hf::ai::calls {
HF_ENEMY_CALLS(HF_DECLARE_REMOTE_CALL)
}  // namespace hf::ai::calls
