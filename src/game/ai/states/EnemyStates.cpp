#include "game/ai/states/EnemyStates.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/pathfinding/PathfindingSystem.h"

#include "game/ai/Enemy.h"
#include "game/ai/EnemyData.h"
#include "game/ai/EnemySensors.h"
#include "game/core/TaskManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"
#include "game/world/WorldManager.h"

namespace hf::ai {

namespace {

// point moved onto the nearest walkable node of floor's graph (unchanged without graphs).
Vec2 OntoWalkable(Vec2 point, int floor) {
    PathfindingSystem* ps = PathfindingSystem::Active();
    if (ps == nullptr || ps->GraphCount() == 0)
        return point;
    const int g = Enemy::GraphIndexOfFloor(floor);
    if (g < 0 || g >= ps->GraphCount())
        return point;
    const PathfindingSystem::NearestNode n =
        ps->GetNearest(Vec3(point), 1u << static_cast<unsigned>(g));
    if (!n.Valid())
        return point;
    return ps->Graph(n.graphIndex).NodePosition(n.node.index).XY();
}

bool Alive(const player::PlayerCharacter* p) {
    return p != nullptr && !p->destroyed() && !p->isDead() && !p->isEnd();
}

}  // namespace

void EnemyState::Announce(AIStates s) {
    Enemy* e = enemyComponent.Get();
    if (e == nullptr)
        return;
    if (core::TaskManager* tm = e->taskManager.Get())
        tm->StopAllTaskQueues();
    e->RPCSetState(s);
}

// ---- patrol ----

void PatrolState::OnEnter() {
    Announce(AIStates::Patrol);
    Patrol();
}

int PatrolState::DrawFloor() const {
    const Enemy* e = enemyComponent.Get();
    const int here = e ? e->floorIndex() : 0;
    world::WorldManager* wm = world::WorldManager::instance;
    if (wm == nullptr || wm->floors.empty())
        return here;
    // Among the real floors (hidden ones and gaps left out) that the stairs reach from here.
    std::vector<int> floors;
    for (const world::Floor& f : wm->floors) {
        if (f.index == here || Enemy::NextFloorToward(here, f.index))
            floors.push_back(f.index);
    }
    if (floors.empty())
        return here;
    return floors[static_cast<std::size_t>(Random::Range(0, static_cast<int>(floors.size())))];
}

namespace {
// Where the monster last made headway on its way to a patrol point, and when.
struct Headway {
    bool started = false;
    Vec2 at;
    float since = 0.0f;
};
}  // namespace

void PatrolState::Patrol() {
    Enemy* e = enemyComponent.Get();
    if (e == nullptr || e->taskManager.Get() == nullptr)
        return;
    const int floor = DrawFloor();
    Vec2 centre = e->Position();
    if (world::WorldManager* wm = world::WorldManager::instance) {
        for (const world::Floor& f : wm->floors) {
            if (f.index == floor)
                centre = f.center();
        }
    }
    const Vec2 target = OntoWalkable(centre + Random::InsideUnitCircle() * PATROL_RADIUS, floor);
    Ref<Enemy> self(*e);
    e->taskManager->WaitFor(START_DELAY)
        .Then([self, target, floor] {
            if (Enemy* en = self.Get())
                en->SetDestination(target, floor);
        })
        .ThenWaitFor(ARRIVAL_CHECK_DELAY)
        .ThenWaitUntil([self, headway = std::make_shared<Headway>()](float onStep) {
            Enemy* en = self.Get();
            if (en == nullptr || en->reachedDestination())
                return true;
            // Waiting for a point it cannot reach would leave it standing for the rest of the
            // match; time held still (a blow, a stun) does not count.
            if (!headway->started || !en->canMove() ||
                (en->Position() - headway->at).SqrLength() >= HEADWAY * HEADWAY) {
                headway->started = true;
                headway->at = en->Position();
                headway->since = onStep;
            }
            return onStep - headway->since >= STUCK_SECONDS;
        })
        .ThenWaitFor(e->Data().patrolPointPauseTime)
        .Then([this] { Patrol(); });
}

// ---- search ----

void SearchState::OnEnter() {
    Announce(AIStates::Search);
    searchTime = 0.0f;
    Enemy* e = enemyComponent.Get();
    if (e != nullptr)
        origin_ = e->searchPoint.value_or(TargetPoint{e->Position(), e->floorIndex()});
    Search();
}

void SearchState::Search() {
    Enemy* e = enemyComponent.Get();
    if (e == nullptr)
        return;
    if (searchTime >= e->Data().searchTime) {
        fsm->RequestStateChange(PatrolState::NAME, true);
        return;
    }
    if (!e->searchPoint)
        e->searchPoint = TargetPoint{e->Position(), e->floorIndex()};
    TargetPoint p = *e->searchPoint;
    // The point wanders a little on every step, but stays near where the search began and
    // on walkable ground of its floor.
    Vec2 next = p.position + Random::InsideUnitCircle() * WANDER_RADIUS;
    if (p.floor == origin_.floor) {
        const Vec2 off = next - origin_.position;
        const float len2 = off.SqrLength();
        if (len2 > MAX_WANDER * MAX_WANDER)
            next = origin_.position + off * (MAX_WANDER / std::sqrt(len2));
    }
    p.position = OntoWalkable(next, p.floor);
    e->searchPoint = p;
    const float pause = Random::Range(0.8f, 1.2f) * e->Data().patrolPointPauseTime;
    e->SetDestination(p);
    if (core::TaskManager* tm = e->taskManager.Get())
        tm->WaitFor(pause).Then([this] { Search(); });
}

void SearchState::OnLogic() {
    Enemy* e = enemyComponent.Get();
    if (e == nullptr)
        return;
    // The search lasts searchTime from its start, however many steps it takes.
    searchTime += Time::Main().deltaTime;
    if (searchTime >= e->Data().searchTime) {
        e->searchPoint.reset();
        searchTime = 0.0f;
    }
}

// ---- chase ----

void ChaseState::OnEnter() {
    Enemy* e = enemyComponent.Get();
    chasingPlayer = e ? e->targetPlayer : Ref<player::PlayerCharacter>();
    Announce(AIStates::Chase);
    chaseTime = 0.0f;
    if (player::PlayerCharacter* p = chasingPlayer.Get())
        chasePoint = {p->transform().position().XY(), p->floorIndex};
}

void ChaseState::OnLogic() {
    Enemy* e = enemyComponent.Get();
    player::PlayerCharacter* p = chasingPlayer.Get();
    if (e == nullptr || p == nullptr)
        return;
    chaseTime += Time::Main().deltaTime;
    if (chaseTime >= e->Data().chaseRetentionTime) {
        e->searchPoint = chasePoint;
        chasingPlayer.Reset();
        return;
    }
    const GameObject* m = p->mainTransform.Get();
    const Vec2 at = (m ? m->transform().position() : p->transform().position()).XY();
    const bool hidden = p->mHideID >= 0 && !(sensor && sensor->SawHide(*p));
    if (!hidden && e->CanSeePlayer(at))
        chaseTime = 0.0f;
    // A hidden survivor is followed to the last place the monster knew, not into hiding.
    if (!hidden)
        chasePoint = {at, p->floorIndex};
    // A locked door in the way is walked up to and battered.
    if (EnemySensor* s = sensor.Get(); s && dynamic_cast<props::Door*>(s->targetComponent()))
        return;
    e->SetDestination(chasePoint);
}

// ---- attack ----

void AttackState::OnEnter() {
    Enemy* e = enemyComponent.Get();
    if (e == nullptr)
        return;
    if (core::TaskManager* tm = e->taskManager.Get())
        tm->StopAllTaskQueues();
    e->Attack(sensor ? sensor->targetable() : nullptr);
}

void AttackState::OnLogic() {
    Enemy* e = enemyComponent.Get();
    EnemySensor* s = sensor.Get();
    if (e == nullptr || s == nullptr)
        return;
    if (!e->UpdateCombat())
        return;
    if (s->IsValidTarget()) {
        Component* t = s->targetComponent();
        if (auto* p = dynamic_cast<player::PlayerCharacter*>(t)) {
            s->SetTargetable(nullptr);
            s->SetChasingPlayer(p);
            fsm->RequestStateChange(ChaseState::NAME, true);
            return;
        }
        if (dynamic_cast<props::Door*>(t) != nullptr) {
            if (s->CanAttack()) {
                fsm->RequestStateChange(AttackState::NAME, true);
                return;
            }
        }
    }
    // Nothing left to strike here: search where it stands (or go on after the chased player).
    s->SetTargetable(nullptr);
    if (Alive(s->chasingPlayer())) {
        fsm->RequestStateChange(ChaseState::NAME, true);
        return;
    }
    e->searchPoint = TargetPoint{e->Position(), e->floorIndex()};
    Log::Info(fmt::format("ATTACK TO SEARCH: {} {}", e->floorIndex(), e->Position().x) + " " +
              fmt::format("{}", e->Position().y));
    fsm->RequestStateChange(SearchState::NAME, true);
}

}  // namespace hf::ai
