// Ties the player character to the world runtime: the character's hooks answered by the world
// manager, floors and spawners, and the world's actor hooks answered by the characters.
#pragma once

#include "engine/core/Event.h"

namespace hf::player {

// Installs both directions of hooks while it lives; when the last live bridge goes, the
// player's hooks are emptied and the world's put back to their defaults. Bridges may nest (the
// first installs, the last removes).
class PlayerWorldBridge {
public:
    PlayerWorldBridge();
    ~PlayerWorldBridge();
    PlayerWorldBridge(const PlayerWorldBridge&) = delete;
    PlayerWorldBridge& operator=(const PlayerWorldBridge&) = delete;

private:
    // Forwards the world manager's floor event to the characters.
    Subscription floorEvent_;
    // Gives each new character's ambient detector the world's detector component.
    Subscription spawnEvent_;
};

}  // namespace hf::player
