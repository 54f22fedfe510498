// Ties the player character to the world runtime: the character's hooks answered by the world
// manager, floors and spawners, and the world's actor hooks answered by the characters.
#pragma once

#include "engine/core/Event.h"

namespace hf::player {

// Installs both directions of hooks while it lives; its destruction puts the player's hooks
// to empty and the world's back to their defaults. One at a time.
class PlayerWorldBridge {
public:
    PlayerWorldBridge();
    ~PlayerWorldBridge();
    PlayerWorldBridge(const PlayerWorldBridge&) = delete;
    PlayerWorldBridge& operator=(const PlayerWorldBridge&) = delete;

private:
    // Forwards the world manager's floor event to the characters.
    Subscription floorEvent_;
};

}  // namespace hf::player
