// A hit box that strikes for an attacker, found among the attacker's children: the enemy
// module's EnemyHitbox implements it, and the character points it at itself on its first frame.
#pragma once

#include "game/interaction/Interfaces.h"

namespace hf::player {

class IAttackerHitbox {
public:
    virtual ~IAttackerHitbox() = default;
    // The attacker whose strikes this hit box reports (not owned; outlives the hit box).
    virtual void SetAttacker(interaction::IAttacker* attacker) = 0;
};

}  // namespace hf::player
