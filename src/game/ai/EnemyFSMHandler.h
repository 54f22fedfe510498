// Owns and ticks the monster's behaviour machine (patrol, search, chase, attack) on every peer.
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/fsm/StateMachine.h"

#include "game/ai/AIStates.h"
#include "game/ai/states/EnemyStates.h"

namespace hf::ai {

class Enemy;
class EnemySensor;

class EnemyFSMHandler : public Component {
public:
    Ref<Enemy> enemy;
    Ref<EnemySensor> sensor;

    // Builds the machine with its ordered transitions and starts it in patrol.
    void InitializeFSM(Enemy& e, EnemySensor& s);
    StateMachine* fsm() const { return fsm_.get(); }
    PatrolState* patrolState() const { return patrol_.get(); }
    SearchState* searchState() const { return search_.get(); }
    ChaseState* chaseState() const { return chase_.get(); }
    AttackState* attackState() const { return attack_.get(); }

    bool PatrolToChase() const;
    bool SearchToChase() const { return PatrolToChase(); }
    bool PatrolToAttack() const;
    bool SearchToAttack() const { return PatrolToAttack(); }
    bool ChaseToAttack() const { return PatrolToAttack(); }
    bool PatrolToSearch() const;
    bool SearchToPatrol() const;
    bool ChaseToSearch() const;

    // A new controller goes on from the mirrored state: a chase after the same survivor, a
    // search where it stands, or a patrol.
    void TakeOver(AIStates mirrored, player::PlayerCharacter* chased);

    // Ticks the machine (every peer).
    void Update() override;

private:
    std::unique_ptr<StateMachine> fsm_;
    std::unique_ptr<PatrolState> patrol_;
    std::unique_ptr<SearchState> search_;
    std::unique_ptr<ChaseState> chase_;
    std::unique_ptr<AttackState> attack_;
};

void RegisterEnemyFSMHandler();

}  // namespace hf::ai
