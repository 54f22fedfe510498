// The monster's tuning values: a component on the monster's template, whose file carries each
// value with the reason it was chosen.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace hf::ai {

class EnemyData : public Component {
public:
    // Base speed of the path follower, world units per second.
    float movementSpeed = 2.4f;
    // Speed factor while chasing, and while searching with at least 4 units of path left; also
    // the animation speed factor of those states.
    float sprintMultiplier = 1.55f;
    // Speed factor while searching with less than 4 units of path left.
    float sneakMultiplier = 0.6f;
    // Radius of the interaction sensor (doors), world units.
    float interactionDistance = 1.3f;
    // Sight range and radius of the vision sensor, world units.
    float visionDistance = 8.0f;
    // Full field-of-view angle, degrees.
    float visionAngle = 100.0f;
    // Close range in which sight needs no angle (walls still count).
    float minRange = 1.6f;
    // Pause at a patrol point; base of the search step interval (seconds).
    float patrolPointPauseTime = 2.5f;
    // Length of a search without new steps (seconds).
    float searchTime = 10.0f;
    // Seconds a chase goes on without sight.
    float chaseRetentionTime = 4.0f;
    // Damage dealt to a player per hit.
    int maxDamage = 50;
    // Attack distance, world units.
    float attackRange = 1.1f;
    // Duration of one attack, seconds.
    float attackSpeed = 0.9f;
    // Sound played when an attack starts.
    std::string audioAttack = "attack";
    // Why each value is what it is (one line per value; read by people, not by code).
    std::vector<std::string> notes;
};

void RegisterEnemyData();

}  // namespace hf::ai
