// The four behaviour states of the monster: patrol, search, chase and attack.
#pragma once

#include "engine/core/Object.h"
#include "engine/fsm/StateMachine.h"

#include "game/ai/AIStates.h"

namespace hf::player {
class PlayerCharacter;
}

namespace hf::ai {

class Enemy;
class EnemySensor;

// Base of the monster's states: the enemy it steers.
class EnemyState : public StateBase {
public:
    EnemyState(Enemy& enemy, EnemySensor& sensor, bool needsExitTime = false)
        : StateBase(needsExitTime), enemyComponent(&enemy), sensor(&sensor) {}
    Ref<Enemy> enemyComponent;
    Ref<EnemySensor> sensor;

protected:
    // Stops the enemy's task queues and announces `s` (the controller alone sends it).
    void Announce(AIStates s);
};

// Walks from one random point near a floor centre to the next, pausing at each.
class PatrolState : public EnemyState {
public:
    static constexpr const char* NAME = "PatrolState";
    // Patrol points lie within this distance of a floor centre.
    static constexpr float PATROL_RADIUS = 20.0f;
    static constexpr float START_DELAY = 0.1f;
    static constexpr float ARRIVAL_CHECK_DELAY = 1.0f;
    // A point the monster makes no headway towards for this long (furniture against a wall, a
    // doorway it is wedged in, a point no path reaches) is given up for the next one.
    static constexpr float STUCK_SECONDS = 4.0f;
    // Headway is moving at least this far.
    static constexpr float HEADWAY = 0.25f;
    using EnemyState::EnemyState;
    void OnEnter() override;
    // Queues the walk to the next patrol point.
    void Patrol();
    // The floor of the next patrol point, drawn among the real floors of the world.
    int DrawFloor() const;
};

// Looks around the search point, one short walk after another, until the search time passes.
class SearchState : public EnemyState {
public:
    static constexpr const char* NAME = "SearchState";
    // Each search step moves the point by up to this distance.
    static constexpr float WANDER_RADIUS = 3.0f;
    // Search points stay within this distance of where the search started.
    static constexpr float MAX_WANDER = 6.0f;
    using EnemyState::EnemyState;
    // Seconds since the search began.
    float searchTime = 0.0f;
    void OnEnter() override;
    void OnLogic() override;
    void Search();

private:
    TargetPoint origin_;
};

// Follows the chased survivor's true position until chaseRetentionTime passes without sight.
class ChaseState : public EnemyState {
public:
    static constexpr const char* NAME = "ChaseState";
    using EnemyState::EnemyState;
    float chaseTime = 0.0f;
    Ref<player::PlayerCharacter> chasingPlayer;
    TargetPoint chasePoint;
    void OnEnter() override;
    void OnLogic() override;
};

// One swing; re-entered against a door until it breaks, back to the chase after a player.
class AttackState : public EnemyState {
public:
    static constexpr const char* NAME = "AttackState";
    AttackState(Enemy& enemy, EnemySensor& sensor) : EnemyState(enemy, sensor, true) {}
    void OnEnter() override;
    void OnLogic() override;
};

}  // namespace hf::ai
