/*
 * Builds and runs the monster's behaviour machine out of four states: patrol, search, chase and
 * attack. InitializeFSM must run first, as Update and TakeOver do nothing until the machine has
 * started. The transition conditions read what the sensor and the monster hold, above all
 * searchPoint, which leads from patrol into search and, once empty, back again. TakeOver puts the
 * machine into the state that fits a hunt already under way.
 */
#include "game/ai/EnemyFSMHandler.h"

#include "engine/core/Reflection.h"

#include "game/ai/Enemy.h"
#include "game/ai/EnemySensors.h"
#include "game/player/PlayerCharacter.h"

namespace hf::ai {

void EnemyFSMHandler::InitializeFSM(Enemy& e, EnemySensor& s) {
    enemy = e;
    sensor = s;
    patrol_ = std::make_unique<PatrolState>(e, s);
    search_ = std::make_unique<SearchState>(e, s);
    chase_ = std::make_unique<ChaseState>(e, s);
    attack_ = std::make_unique<AttackState>(e, s);
    fsm_ = std::make_unique<StateMachine>();
    fsm_->AddState(PatrolState::NAME, *patrol_);
    fsm_->AddState(SearchState::NAME, *search_);
    fsm_->AddState(ChaseState::NAME, *chase_);
    fsm_->AddState(AttackState::NAME, *attack_);
    // The conditions capture this unguarded, which holds because the handler owns the machine that
    // calls them.
    fsm_->AddTransition(PatrolState::NAME, ChaseState::NAME, [this] { return PatrolToChase(); });
    fsm_->AddTransition(PatrolState::NAME, AttackState::NAME, [this] { return PatrolToAttack(); });
    fsm_->AddTransition(SearchState::NAME, ChaseState::NAME, [this] { return SearchToChase(); });
    fsm_->AddTransition(SearchState::NAME, AttackState::NAME, [this] { return SearchToAttack(); });
    fsm_->AddTransition(SearchState::NAME, PatrolState::NAME, [this] { return SearchToPatrol(); });
    fsm_->AddTransition(ChaseState::NAME, AttackState::NAME, [this] { return ChaseToAttack(); });
    fsm_->AddTransition(PatrolState::NAME, SearchState::NAME, [this] { return PatrolToSearch(); });
    fsm_->AddTransition(ChaseState::NAME, SearchState::NAME, [this] { return ChaseToSearch(); });
    fsm_->SetStartState(PatrolState::NAME);
    fsm_->Start();
}

bool EnemyFSMHandler::PatrolToChase() const {
    const EnemySensor* s = sensor.Get();
    return s != nullptr && s->CanChasePlayer();
}

bool EnemyFSMHandler::PatrolToAttack() const {
    const EnemySensor* s = sensor.Get();
    return s != nullptr && s->CanAttack();
}

bool EnemyFSMHandler::PatrolToSearch() const {
    const Enemy* e = enemy.Get();
    return e != nullptr && e->searchPoint.has_value();
}

// The exact opposite of PatrolToSearch, so the two can't both hold and flip the machine back and
// forth. A lost enemy also counts as nothing to search.
bool EnemyFSMHandler::SearchToPatrol() const {
    const Enemy* e = enemy.Get();
    return e == nullptr || !e->searchPoint.has_value();
}

// Losing sight alone doesn't end the chase here; the player has to be gone, dead or at the end.
bool EnemyFSMHandler::ChaseToSearch() const {
    const player::PlayerCharacter* p = chase_ ? chase_->chasingPlayer.Get() : nullptr;
    return p == nullptr || p->destroyed() || p->isDead() || p->isEnd();
}

void EnemyFSMHandler::TakeOver(AIStates mirrored, player::PlayerCharacter* chased) {
    if (!fsm_ || !fsm_->IsStarted())
        return;
    Enemy* e = enemy.Get();
    EnemySensor* s = sensor.Get();
    if (e == nullptr || s == nullptr)
        return;
    const bool hunting = mirrored == AIStates::Chase || mirrored == AIStates::Attack;
    // A mirrored attack resumes as a chase, not in mid-swing. The sensor gets its player before
    // the state is requested, so the chase has someone to follow.
    if (hunting && chased != nullptr && !chased->IsDead()) {
        s->SetChasingPlayer(chased);
        fsm_->RequestStateChange(ChaseState::NAME, true);
    } else if (hunting || mirrored == AIStates::Search) {
        // Reached by a search, or by a hunt whose player is missing or dead. The monster's own
        // position serves as the search point, because with none SearchToPatrol would hold and end
        // the search.
        e->searchPoint = TargetPoint{e->Position(), e->floorIndex()};
        fsm_->RequestStateChange(SearchState::NAME, true);
    } else {
        fsm_->RequestStateChange(PatrolState::NAME, true);
    }
}

void EnemyFSMHandler::Update() {
    if (fsm_ && fsm_->IsStarted())
        fsm_->Tick();
}

void RegisterEnemyFSMHandler() {
    Reflect<EnemyFSMHandler>("EnemyFSMHandler")
        .Field("enemy", &EnemyFSMHandler::enemy)
        .Field("sensor", &EnemyFSMHandler::sensor)
        .Register();
}

}  // namespace hf::ai
