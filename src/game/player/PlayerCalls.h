// The player character's remote calls, declared once: wire name, who may send it, delivery and
// argument types (see game/network/RemoteCall.h for the rights and how a row becomes a sender and
// a checked handler). Every call goes to all peers through the server, the sender included.
//
// Rights, from who legitimately sends each call in a match:
// - the owner's own actions and state (floor, escape, readiness, abilities, interactions, items,
//   chat, sounds) come only from the character's owner;
// - hitpoints come from the owner (spawn, medkit), from the master client (the monster it drives)
//   or, as damage only, from a peer whose character is in enemy form (a versus-mode strike);
// - the match-control calls come only from the master client.
// To add a call: one row here, a sender that calls network::Send<calls::X>, and the handler
// named in the row's Bind in PlayerRpc.cpp.
#pragma once

#include <string>

#include "engine/core/Math.h"

#include "game/network/RemoteCall.h"

// X(Id, wire name, right, delivery, argument types...)
#define HF_PLAYER_CALLS(X)                                                    \
    X(ChangeFloor, "_ChangeFloor", OwnerOnly, All, int, bool)                 \
    X(SetHP, "_SetHP", Attacker, All, int, int)                               \
    X(SetEnemy, "_SetEnemy", MasterOnly, All)                                 \
    X(SetEnd, "_SetEnd", OwnerOnly, All)                                      \
    X(SetReady, "_SetReady", OwnerOnly, AllBuffered)                          \
    X(StartSession, "_StartSession", MasterOnly, All)                         \
    X(EndSession, "_EndSession", MasterOnly, All, bool)                       \
    X(RestartLevel, "_RestartLevel", MasterOnly, All)                         \
    X(SetFlashlight, "_SetFlashlight", OwnerOnly, All, bool)                  \
    X(SetSneak, "_SetSneak", OwnerOnly, All, bool)                            \
    X(SetHideID, "_SetHideID", OwnerOnly, All, int)                           \
    X(SetVaultID, "_SetVaultID", OwnerOnly, All, int)                         \
    X(Attack, "_Attack", OwnerOnly, All, bool)                                \
    X(Bash, "_Bash", OwnerOnly, All, int)                                     \
    X(SendChat, "_SendChat", OwnerOnly, All, std::string)                     \
    X(PlaySound, "_PlaySound", OwnerOnly, All, std::string, Vec3, bool, bool) \
    X(Interact, "_Interact", OwnerOnly, All, int, Vec2, std::string)          \
    X(UseItem, "_UseItem", OwnerOnly, All, int, int, Vec2)                    \
    X(DropItem, "_DropItem", OwnerOnly, All, int, Vec2)

namespace hf::player::calls {
HF_PLAYER_CALLS(HF_DECLARE_REMOTE_CALL)
}  // namespace hf::player::calls
