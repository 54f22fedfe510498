/*
 * Runs one networked monster: the controlling peer moves it, strikes and announces, while other
 * peers smooth their copy towards streamed values. Floor changes, states, door bashes,
 * interactions and sounds go through an RPC method that returns at once off the controller, then
 * sends the call or, without a connected view, runs the matching handler directly. SetDestination
 * stores a goal, and Move turns it into a point on the current floor, which is a staircase when
 * the goal lies elsewhere. Update does nothing until Start has run, and it hands over to
 * TakeControl when control changes between frames.
 */
#include "game/ai/Enemy.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Time.h"
#include "engine/pathfinding/PathFollower.h"
#include "engine/pathfinding/PathSeeker.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

#include "game/ai/EnemyData.h"
#include "game/ai/EnemyDoors.h"
#include "game/ai/EnemyFSMHandler.h"
#include "game/ai/EnemySensors.h"
#include "game/audio/AudioManager.h"
#include "game/audio/AudioObject.h"
#include "game/core/TaskManager.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::ai {

namespace {

// Holds raw pointers: Awake adds a monster and OnDestroy removes it, so an entry is valid between
// those two calls.
std::vector<Enemy*>& Registry() {
    static std::vector<Enemy*> all;
    return all;
}

// Matches the floor's own index field, not its place in the list. Null when there is no world or
// no such floor, so callers must check.
const world::Floor* FindFloor(int index) {
    world::WorldManager* wm = world::WorldManager::instance;
    if (wm == nullptr)
        return nullptr;
    for (const world::Floor& f : wm->floors) {
        if (f.index == index)
            return &f;
    }
    return nullptr;
}

// The floor a staircase of `from` leads to, when it is usable.
std::optional<int> StairTarget(const Ref<world::Portal>& portal) {
    world::Portal* p = portal.Get();
    // Looks at the portal's own switch, not at its parents', so stairs on a floor that is not
    // shown still count when a route is planned.
    if (p == nullptr || !p->gameObject().activeSelf())
        return std::nullopt;
    return p->targetFloor;
}

}  // namespace

const char* AIStateName(AIStates s) {
    switch (s) {
        case AIStates::Patrol:
            return "Patrol";
        case AIStates::Chase:
            return "Chase";
        case AIStates::Search:
            return "Search";
        case AIStates::Attack:
            return "Attack";
    }
    return "Unknown";
}

bool AIStateFromInt(int v, AIStates& out) {
    // The bounds repeat the enum's values 0 to 3, so a new state needs this line and AIStateName
    // changed as well. `out` is left untouched on failure.
    if (v < 0 || v > 3)
        return false;
    out = static_cast<AIStates>(v);
    return true;
}

const std::vector<Enemy*>& Enemy::All() {
    return Registry();
}

// ---- properties ----

int Enemy::floorIndex() const {
    const world::WorldEntity* we = worldEntityComponent.Get();
    return we ? we->floorIndex : 0;
}

// A monster that is stopped or has no path follower counts as arrived, so code waiting for arrival
// goes on.
bool Enemy::reachedDestination() const {
    const PathFollower* f = aiLerpComponent.Get();
    return !canMove_ || f == nullptr || f->reachedEndOfPath();
}

player::NetworkView* Enemy::view() const {
    return gameObject().GetComponent<player::NetworkView>();
}

std::int32_t Enemy::owner() const {
    const player::NetworkView* v = view();
    return v ? v->ownerActor : 0;
}

// Control follows the master client, not ownerActor. A monster without a network view is run
// locally.
bool Enemy::isMine() const {
    const player::NetworkView* v = view();
    return v == nullptr || v->IsMasterClient();
}

// Falls back to one shared default object, so callers can read the numbers without a null check.
const EnemyData& Enemy::Data() const {
    static const EnemyData defaults;
    const EnemyData* d = data.Get();
    return d ? *d : defaults;
}

Vec2 Enemy::Position() const {
    return transform().position().XY();
}

world::ActorState Enemy::GetActorState() const {
    world::ActorState a;
    a.isEnemy = true;
    a.isControlledEnemy = isMine();
    return a;
}

// ---- creation and frames ----

void Enemy::Awake() {
    Registry().push_back(this);
    if (!worldEntityComponent)
        worldEntityComponent = GetComponent<world::WorldEntity>();
    // The floor number lives in this component, so one is added when the object has none.
    if (!worldEntityComponent)
        worldEntityComponent = gameObject().AddComponent<world::WorldEntity>();
    if (!data)
        data = GetComponent<EnemyData>();
    if (!taskManager)
        taskManager = GetComponent<core::TaskManager>();
    if (!aiLerpComponent)
        aiLerpComponent = GetComponent<PathFollower>();
    if (!seekerComponent)
        seekerComponent = GetComponent<PathSeeker>();
    if (!rigidbodyComponent)
        rigidbodyComponent = GetComponent<Rigidbody2D>();
    if (!enemySensor)
        enemySensor = gameObject().GetComponentInChildren<EnemySensor>(true);
    if (!stateMachine)
        stateMachine = GetComponent<EnemyFSMHandler>();
    if (!mainTransform)
        mainTransform = gameObject();
    // Needs mainTransform to be filled in first, as it is the fallback for the eyes.
    if (!eyeTransform)
        eyeTransform = mainTransform;
    RegisterRpcs();
}

void Enemy::RegisterRpcs() {
    // Without a view nothing is bound; the RPC methods then call the handlers themselves.
    player::NetworkView* v = view();
    if (v == nullptr)
        return;
    using network::Bind;
    Bind<calls::ChangeFloor>(*v, *this, &Enemy::HandleChangeFloor);
    Bind<calls::SetState>(*v, *this, &Enemy::HandleSetState);
    Bind<calls::Bash>(*v, *this, &Enemy::HandleBash);
    Bind<calls::Interact>(*v, *this, &Enemy::HandleInteract);
    Bind<calls::PlaySound>(*v, *this, &Enemy::HandlePlaySound);
    // The callback keeps a Ref and tests it on each call, so a stream arriving after the monster
    // is gone does nothing.
    Ref<Enemy> self(*this);
    v->observer = [self](net::StateStream& s) {
        if (Enemy* e = self.Get())
            e->OnSerializeView(s);
    };
}

void Enemy::Start() {
    // 1. The floor from the instantiation data.
    int floor = floorIndex();
    // The first instantiation value counts as the floor only when it holds an int32; otherwise the
    // floor already set on the entity stays.
    if (player::NetworkView* v = view(); v && !v->instantiationData.empty()) {
        if (const auto* f = std::get_if<std::int32_t>(&v->instantiationData[0]))
            floor = *f;
    }
    if (world::WorldEntity* we = worldEntityComponent.Get())
        we->floorIndex = floor;
    // 2.
    SetHitboxReference();
    // 3. Movement stands still.
    currentVelocity_ = 0.0f;
    currentTarget_ = {Position(), floor};
    actualTarget_ = {Position(), floor};
    targetPosition = Position();
    targetRotation = mainTransform ? mainTransform->transform().rotation() : 0.0f;
    StopMoving();
    // 4. Floor changes of this monster set its path graph.
    if (world::WorldEntity* we = worldEntityComponent.Get()) {
        Ref<Enemy> self(*this);
        floorSub_ = we->onFloorIndexChange.Subscribe([self](int x) {
            if (Enemy* e = self.Get())
                e->OnFloorChanged(x);
        });
    }
    // The floor was assigned directly, before the subscription existed, so the change handler is
    // called by hand to set the seeker's graph for the starting floor.
    OnFloorChanged(floor);
    // Hearing: every new sound that reaches the monster.
    {
        Ref<Enemy> self(*this);
        hearSub_ = audio::AudioObject::onCreate.Subscribe([self](audio::AudioObject& a) {
            if (Enemy* e = self.Get())
                e->Hear(a);
        });
    }
    // 5. The mind.
    playerList.reset();
    // Recorded here so that the first Update does not take the starting role for a change of
    // control.
    wasMine_ = isMine();
    SetBodyMode(wasMine_);
    // Not limited to the controller: TakeControl later calls TakeOver on this same machine when a
    // copy becomes the controller.
    if (EnemyFSMHandler* h = stateMachine.Get(); h && enemySensor)
        h->InitializeFSM(*this, *enemySensor);
    started_ = true;
    // 6. Every peer runs the floor change of the starting floor.
    if (isMine())
        RPCChangeFloor(floor);
}

// Undoes what Awake and Start set up. The registry entry has to go, since All() hands out raw
// pointers that would otherwise dangle.
void Enemy::OnDestroy() {
    floorSub_.Reset();
    hearSub_.Reset();
    auto& all = Registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// On a copy the body is kinematic and the follower is off, so neither physics forces nor path
// following pull against the position that Smooth sets.
void Enemy::SetBodyMode(bool mine) {
    if (Rigidbody2D* rb = rigidbodyComponent.Get())
        rb->SetBodyType(mine ? Rigidbody2D::BodyType::Dynamic : Rigidbody2D::BodyType::Kinematic);
    if (PathFollower* f = aiLerpComponent.Get())
        f->SetEnabled(mine);
}

void Enemy::Update() {
    if (!started_)
        return;
    const bool mine = isMine();
    // Control is polled rather than announced, so a change is noticed on the next frame.
    if (mine != wasMine_) {
        wasMine_ = mine;
        TakeControl(mine);
    }
    const float dt = Time::Main().deltaTime;
    if (!mine)
        Smooth(dt);
    // Move returns at once on a copy, so Smooth and Move never both act in the same frame.
    Move();
}

void Enemy::TakeControl(bool mine) {
    SetBodyMode(mine);
    if (!mine)
        return;
    // Go on from the mirrored image: where the copy stands now, the state last announced,
    // the survivor the old controller chased.
    Log::Info(fmt::format("ENEMY: TAKING OVER IN {}", AIStateName(currentState_)));
    const Vec2 here = Position();
    // A copy's stored goal may be long out of date, so both targets start at the present spot
    // until the state machine sets a new one.
    currentTarget_ = actualTarget_ = {here, floorIndex()};
    if (PathFollower* f = aiLerpComponent.Get())
        f->Teleport(Vec3(here), true);
    // A strike the old controller had begun is not resumed; its timer and flag are cleared.
    currentFrame_ = 0.0f;
    isAttacking_ = false;
    player::PlayerCharacter* chased = nullptr;
    // 0 means nobody was being chased, the same value OnSerializeView sends for an empty target.
    if (targetChasedActor != 0) {
        const player::NetworkView* v = view();
        for (player::PlayerCharacter* p :
             player::PlayerCharacter::AllCharacters(v ? v->client : nullptr)) {
            if (p->owner() == targetChasedActor)
                chased = p;
        }
    }
    // `chased` is null when there was no chase or the character is no longer found, even if the
    // state is Chase.
    if (EnemyFSMHandler* h = stateMachine.Get())
        h->TakeOver(currentState_, chased);
}

void Enemy::Smooth(float dt) {
    const Vec3 pos = transform().position();
    const float d = (pos.XY() - targetPosition).SqrLength();
    // Gaps between minLerp and maxLerp are closed gradually; smaller ones are finished exactly and
    // larger ones, such as a floor change, are jumped. At 60 frames a second the factor is 8 / 60,
    // so about 13% of the remaining gap goes each frame.
    if (d >= minLerp * minLerp && d <= maxLerp * maxLerp)
        transform().SetPosition(Lerp(pos, Vec3(targetPosition), dt * 8.0f));
    else
        transform().SetPosition(Vec3(targetPosition));
    // Rotation and velocity are taken over as received; only position and frame are blended.
    transform().SetLocalRotation(targetRotation);
    currentFrame_ = Lerp(currentFrame_, targetFrame, dt * 8.0f);
    currentVelocity_ = targetVelocity;
}

// Returns the neighbouring floor to enter first, `from` itself when already there, or nothing when
// no usable stairs connect the two. With floors 0, 1 and 2 in a row, going from 0 to 2 queues (1,
// first 1), then (2, first 1), so the answer is 1.
std::optional<int> Enemy::NextFloorToward(int from, int to) {
    if (from == to)
        return from;
    world::WorldManager* wm = world::WorldManager::instance;
    if (wm == nullptr)
        return std::nullopt;
    // Breadth first over the linked stairs: the first step of a shortest way.
    std::deque<std::pair<int, int>> open;  // floor, first step
    std::vector<int> seen{from};
    // A floor is marked when queued, not when visited, so it enters the queue at most once and the
    // search ends even if stairs form a loop.
    auto push = [&](int floor, int first) {
        if (std::find(seen.begin(), seen.end(), floor) != seen.end())
            return;
        seen.push_back(floor);
        open.emplace_back(floor, first);
    };
    auto expand = [&](int floor, std::optional<int> first) {
        const world::Floor* f = FindFloor(floor);
        if (f == nullptr)
            return;
        for (const Ref<world::Portal>* portal : {&f->portalUpstairs, &f->portalDownstairs}) {
            // Floors next to the start have no first step yet and become their own; later floors
            // inherit the one they were reached through. Stairs to a floor the world does not list
            // are skipped.
            if (std::optional<int> t = StairTarget(*portal); t && FindFloor(*t) != nullptr)
                push(*t, first.value_or(*t));
        }
    };
    expand(from, std::nullopt);
    while (!open.empty()) {
        const auto [floor, first] = open.front();
        open.pop_front();
        if (floor == to)
            return first;
        expand(floor, first);
    }
    return std::nullopt;
}

// Meant for a `next` found by NextFloorToward, which is one staircase away; the upstairs portal
// wins if both lead there.
world::Portal* Enemy::PortalToward(int from, int next) {
    const world::Floor* f = FindFloor(from);
    if (f == nullptr)
        return nullptr;
    for (const Ref<world::Portal>* portal : {&f->portalUpstairs, &f->portalDownstairs}) {
        if (std::optional<int> t = StairTarget(*portal); t && *t == next)
            return portal->Get();
    }
    return nullptr;
}

// Graphs are matched by name because their order need not follow the floor numbers. Without a
// match the floor number itself is returned, so callers check the range before using it.
int Enemy::GraphIndexOfFloor(int x) {
    if (PathfindingSystem* ps = PathfindingSystem::Active()) {
        const std::string name = world::WorldLoader::GridName(x);
        for (int i = 0; i < ps->GraphCount(); ++i) {
            if (ps->Graph(i).name == name)
                return i;
        }
    }
    return x;
}

void Enemy::Move() {
    if (!isMine() || !canMove_)
        return;
    PathFollower* follower = aiLerpComponent.Get();
    const EnemyData& d = Data();
    float speed = d.movementSpeed;
    // A searching monster hurries while the point is far off and creeps once it is near. Without a
    // follower the distance reads as 0.
    if (currentState_ == AIStates::Search) {
        const float left = follower ? follower->remainingDistance() : 0.0f;
        speed *= left >= SEARCH_SPRINT_DISTANCE ? d.sprintMultiplier : d.sneakMultiplier;
    } else if (currentState_ == AIStates::Chase) {
        speed *= d.sprintMultiplier;
    }
    const int floor = floorIndex();
    if (floor == actualTarget_.floor) {
        currentTarget_ = actualTarget_;
    } else {
        // The next staircase on the way over the linked stairs.
        world::Portal* portal = nullptr;
        if (std::optional<int> next = NextFloorToward(floor, actualTarget_.floor))
            portal = PortalToward(floor, *next);
        if (portal == nullptr) {
            // No way to that floor: stay where it is.
            currentTarget_ = {Position(), floor};
        } else {
            currentTarget_ = {portal->transform().position().XY(), floor};
            // A staircase on a floor not shown here has no live trigger: take it on arrival.
            if ((Position() - currentTarget_.position).SqrLength() <= PORTAL_REACH * PORTAL_REACH)
                RequestFloorChange(portal->targetFloor, false);
        }
    }
    if (follower != nullptr) {
        follower->speed = speed;
        // Sets the destination only when it differs or was lost, so a steady goal is not handed to
        // the follower again every frame.
        if (follower->destination().XY() != currentTarget_.position || !follower->HasDestination())
            follower->SetDestination(Vec3(currentTarget_.position));
        // A moving-or-not flag of 1 or 0 rather than a speed; it is streamed to the copies in this
        // form.
        currentVelocity_ = follower->remainingDistance() >= 0.1f ? 1.0f : 0.0f;
    }
}

// Halts the follower but keeps the goal; SetDestination is the counterpart that releases it. The
// canMove_ test means isStopped is only written when the state flips.
void Enemy::StopMoving() {
    if (canMove_) {
        if (PathFollower* f = aiLerpComponent.Get())
            f->isStopped = true;
        canMove_ = false;
    }
}

// Only stores the goal and lets the monster walk; the follower gets its target in the next Move.
void Enemy::SetDestination(Vec2 position, int floor) {
    actualTarget_ = {position, floor};
    if (!canMove_) {
        if (PathFollower* f = aiLerpComponent.Get())
            f->isStopped = false;
        canMove_ = true;
    }
}

void Enemy::RequestFloorChange(int floor, bool /*keepPosition*/) {
    // Move can call this every frame while the monster stands at the stairs. floorRequested_
    // remembers the floor already asked for, so the call is not sent again before
    // HandleChangeFloor clears it.
    if (!isMine() || floor == floorIndex() || floorRequested_ == floor)
        return;
    // Only a staircase on the way to the destination is taken; stepping off the stairs onto
    // the next floor's stairs back does not send the monster back.
    const std::optional<int> next = NextFloorToward(floorIndex(), actualTarget_.floor);
    // On floor 1 with a goal on floor 2, `next` is 2, so a request for floor 0 is dropped. With
    // the goal on the current floor, `next` is that floor and no staircase is taken.
    if (!next || *next != floor)
        return;
    floorRequested_ = floor;
    RPCChangeFloor(floor);
}

// ---- floors ----

void Enemy::RPCChangeFloor(int floor) {
    if (!isMine())
        return;
    if (player::NetworkView* v = view(); v && v->client)
        network::Send<calls::ChangeFloor>(*v, floor);
    else
        HandleChangeFloor(floor);
}

void Enemy::HandleChangeFloor(int x) {
    // An unknown floor is refused only when a world with floors exists; without one, any number is
    // accepted.
    if (FindFloor(x) == nullptr && world::WorldManager::instance != nullptr &&
        !world::WorldManager::instance->floors.empty()) {
        Log::Warning(fmt::format("ENEMY: NO FLOOR {}", x));
        return;
    }
    floorRequested_ = -1;
    if (isMine()) {
        const world::Floor* from = FindFloor(floorIndex());
        const world::Floor* to = FindFloor(x);
        if (from != nullptr && to != nullptr && x != floorIndex()) {
            // Keeps the monster's place relative to the floor's centre: at (3, 2) on a floor
            // centred on (0, 0), it arrives at (103, 2) on one centred on (100, 0).
            const Vec2 offset = Position() - from->center();
            const Vec2 at = to->center() + offset;
            transform().SetPosition(Vec3(at));
            // The follower's old destination lies on the floor just left, so it is moved along and
            // told to stay here until Move gives it a new target.
            if (PathFollower* f = aiLerpComponent.Get()) {
                f->Teleport(Vec3(at), true);
                f->SetDestination(Vec3(at));
            }
            targetPosition = at;
        }
    }
    // Comes last, because the steps above still need floorIndex() to name the old floor. Copies do
    // only this part and get their position from the stream.
    if (world::WorldEntity* we = worldEntityComponent.Get())
        we->SetFloorNo(x);
}

void Enemy::OnFloorChanged(int x) {
    Log::Info(fmt::format("ENEMY FLOOR: {}", x));
    if (PathSeeker* s = seekerComponent.Get()) {
        const int g = GraphIndexOfFloor(x);
        // One bit per graph: index 3 gives 1 << 3 = 8, so paths are searched on that floor alone.
        // Outside 0 to 31 the shift would be undefined, and the mask becomes 0.
        s->graphMask = g >= 0 && g < 32 ? (1u << static_cast<unsigned>(g)) : 0u;
    }
    // The vision list holds players of the old floor; it refills from the trigger.
    if (playerList)
        playerList->clear();
}

// ---- state ----

void Enemy::RPCSetState(AIStates state) {
    // Only the controller announces: a copy's machine reacting to a sound must not flip the
    // controller's state.
    if (!isMine())
        return;
    // currentState_ is written by HandleSetState, not here, so callers must not count on it having
    // changed when this returns.
    if (player::NetworkView* v = view(); v && v->client)
        network::Send<calls::SetState>(*v, static_cast<int>(state));
    else
        HandleSetState(static_cast<int>(state));
}

void Enemy::HandleSetState(int state) {
    AIStates s{};
    // A number from the network is checked before it becomes an enum; an unknown one leaves the
    // state alone and notifies nobody.
    if (!AIStateFromInt(state, s)) {
        Log::Warning(fmt::format("ENEMY: UNKNOWN STATE {}", state));
        return;
    }
    // Copies store the state too, which is what TakeControl continues from. It is set before the
    // event so that listeners read the new value.
    currentState_ = s;
    onStateChanged.Invoke(s);
    if (isMine())
        Log::Info(fmt::format("CURRENT STATE: {}", AIStateName(s)));
}

// ---- combat ----

void Enemy::SetHitboxReference() {
    if (EnemyHitbox* h = gameObject().GetComponentInChildren<EnemyHitbox>(true))
        h->attackerComponent = this;
}

void Enemy::Attack(interaction::IEnemyTargetable* target) {
    if (!isMine())
        return;
    // It turns to what it strikes, so the blow lands where the target stands.
    if (auto* c = dynamic_cast<Component*>(target)) {
        const Vec2 d = c->transform().position().XY() - Position();
        // Zero degrees faces up: a target straight above gives 0, one to the right gives atan2(-1,
        // 0) = -90. When both stand on the same spot there is no direction, so the heading is
        // kept.
        if (d.SqrLength() > 1e-6f)
            transform().SetRotation(std::atan2(-d.x, d.y) * 180.0f / 3.14159265358979f);
    }
    currentFrame_ = 0.0f;
    isAttacking_ = true;
    RPCPlaySound(Data().audioAttack, transform().position(), true, false);
    StopMoving();
    // The follower has its own switch besides canMove_. A SetDestination during the strike turns
    // canMove_ back on, but the monster stays put until DoneAttack releases this one.
    if (PathFollower* f = aiLerpComponent.Get())
        f->canMove = false;
    currentVelocity_ = 0.0f;
    RPCSetState(AIStates::Attack);
    onAttackStart.Invoke();
    Log::Info("ATTACK: start");
}

// True means no strike is in progress, which includes copies and the frame on which a strike ends.
bool Enemy::UpdateCombat() {
    if (!isMine() || !isAttacking_)
        return true;
    currentFrame_ += Time::Main().deltaTime;
    // attackSpeed works as a duration, so a larger value is slower: with 1.5 the strike ends on
    // the first frame where the summed frame times reach 1.5.
    if (currentFrame_ >= Data().attackSpeed) {
        DoneAttack();
        return true;
    }
    return false;
}

// Leaves canMove_ alone, so a monster halted by Attack walks again only once SetDestination has
// been called.
void Enemy::DoneAttack() {
    isAttacking_ = false;
    currentFrame_ = 0.0f;
    if (PathFollower* f = aiLerpComponent.Get())
        f->canMove = true;
    onAttackEnd.Invoke();
    // The target may have become invalid during the strike; dropping it frees the sensor for
    // another.
    if (EnemySensor* s = enemySensor.Get(); s && !s->IsValidTarget())
        s->SetTargetable(nullptr);
    Log::Info("ATTACK: end");
}

void Enemy::CheckDamage(interaction::IEnemyTargetable& target) {
    // The target is sorted by its real type; one that is neither a door nor a player takes no
    // damage here.
    if (auto* door = dynamic_cast<props::Door*>(&target)) {
        Log::Info("BASH DOOR");
        RpcBashDoor(door->ID());
        if (DoorIsDestroyed(*door) && currentDoor.Get() == door)
            currentDoor.Reset();
        return;
    }
    if (auto* p = dynamic_cast<player::PlayerCharacter*>(&target)) {
        // A hidden survivor is struck only when the monster saw them hide.
        if (p->mHideID >= 0) {
            const EnemySensor* s = enemySensor.Get();
            if (s == nullptr || !s->SawHide(*p))
                return;
        }
        p->ApplyDamage(Data().maxDamage);
    }
}

// Samples points along the line and reports a wall if the nearest cell to one of them is not
// walkable. Without a usable, scanned grid the answer is no wall.
bool Enemy::GridWallBetween(Vec2 a, Vec2 b) const {
    PathfindingSystem* ps = PathfindingSystem::Active();
    if (ps == nullptr)
        return false;
    const int graph = GraphIndexOfFloor(floorIndex());
    if (graph < 0 || graph >= ps->GraphCount())
        return false;
    const GridGraph& grid = ps->Graph(graph);
    if (!grid.IsScanned() || grid.nodeSize() <= 0.0f)
        return false;
    // Half a node apart: no wall cell is stepped over. The two ends stand where someone is.
    const float length = std::sqrt((b - a).SqrLength());
    // With nodes of size 1 and a length of 3 there are 6 steps, so points 0.5 to 2.5 are tested.
    // Below one full node, steps is 0 or 1 and the loop is skipped, which also avoids dividing by
    // zero.
    const int steps = static_cast<int>(length / (grid.nodeSize() * 0.5f));
    for (int i = 1; i < steps; ++i) {
        const Vec2 p = a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps));
        const GridGraph::Nearest n = grid.GetNearest(Vec3(p.x, p.y, 0.0f), false);
        if (n.Valid() && !grid.IsWalkable(n.x, n.z))
            return true;
    }
    return false;
}

bool Enemy::WallBetween(Vec2 a, Vec2 b) const {
    // A floor not shown on this machine is switched off with its walls: the controller of a
    // monster there looks along the floor's path-finding grid instead, where the walls are the
    // cells nobody walks.
    if (const world::Floor* f = FindFloor(floorIndex()); f != nullptr) {
        if (const GameObject* go = f->floorTransform.Get();
            go != nullptr && !go->activeInHierarchy())
            return GridWallBetween(a, b);
    }
    // An empty mask switches the physics test off, so nothing blocks the view.
    if (raycastMask == 0)
        return false;
    Physics2D* physics = Physics2D::Find(gameObject().application());
    if (physics == nullptr)
        return false;
    // All hits are examined, not just the first, because a hit that does not block may stand in
    // front of one that does.
    for (const RaycastHit2D& hit :
         physics->LinecastAll(a, b, static_cast<std::uint32_t>(raycastMask))) {
        if (hit.collider == nullptr)
            continue;
        // The monster's own parts and what it may strike do not block.
        if (hit.collider->transform().IsChildOf(transform()))
            continue;
        // Doors can be struck as well, yet they hide what is behind them, so only targets that are
        // not doors are passed over.
        if (hit.collider->gameObject().GetComponentInParent<interaction::IEnemyTargetable>() !=
                nullptr &&
            dynamic_cast<props::Door*>(
                hit.collider->gameObject().GetComponentInParent<interaction::IEnemyTargetable>()) ==
                nullptr)
            continue;
        return true;
    }
    return false;
}

std::optional<VisCheckResult> Enemy::CanSeePlayer(Vec2 position, bool fromStats, float maxDistance,
                                                  float minDistance, float angle) {
    // With fromStats the three numbers passed in are ignored and replaced by those from Data().
    if (fromStats) {
        maxDistance = Data().visionDistance;
        minDistance = Data().minRange;
        angle = Data().visionAngle;
    }
    const Transform& eye = eyeTransform ? eyeTransform->transform() : transform();
    const Vec2 e = eye.position().XY();
    const Vec2 d = position - e;
    const float s = d.SqrLength();
    // Distances are compared squared, so no root is needed; a player exactly at maxDistance is not
    // seen.
    if (s >= maxDistance * maxDistance)
        return std::nullopt;
    if (s <= minDistance * minDistance) {
        // Close: no angle needed, but a wall still hides the player.
        if (WallBetween(e, position))
            return std::nullopt;
        return VisCheckResult(true, 0.0f, s);
    }
    const Vec2 up = eye.up();
    const float len = std::sqrt(s) * std::sqrt(up.SqrLength());
    // Rounding can push the quotient slightly past 1, where acos gives NaN, hence the clamp. A
    // zero length has no direction and counts as straight ahead.
    const float cosA = len > 0.0f ? std::clamp(d.Dot(up) / len, -1.0f, 1.0f) : 1.0f;
    const float a = std::acos(cosA) * 180.0f / 3.14159265358979f;
    // `angle` is the width of the whole cone: 90 allows 45 degrees to either side of the eye's up
    // direction.
    if (a > angle * 0.5f)
        return std::nullopt;
    if (WallBetween(e, position))
        return std::nullopt;
    // The last value is the squared distance, as in the close case above.
    return VisCheckResult(false, a, s);
}

// ---- hearing ----

void Enemy::Hear(const audio::AudioObject& sound) {
    if (!sound.audible)
        return;
    // A monster busy with a survivor is not drawn away by noise.
    if (currentState_ == AIStates::Chase || currentState_ == AIStates::Attack)
        return;
    // A sound with a negative floorIndex has its floor worked out from its position.
    const Vec2 at = sound.Position();
    // Floors lie side by side: only sounds of the monster's own floor count.
    const int floor =
        sound.floorIndex >= 0 ? sound.floorIndex : world::WorldManager::GetFloorIndex(Vec3(at));
    if (floor != floorIndex())
        return;
    // The two ranges add up: a sound of radius 5 and a hearingRange of 3 carry 8 units.
    const float reach = sound.radius + hearingRange;
    if ((at - Position()).SqrLength() > reach * reach)
        return;
    // Replaces any earlier point, so the latest sound heard wins.
    searchPoint = TargetPoint{at, floor};
}

// ---- doors ----

void Enemy::RefreshInteractNearby(interaction::InteractiveObjectBase* i) {
    // Cleared first, so a null or an object that is not a usable door leaves no door remembered.
    currentDoor.Reset();
    auto* door = dynamic_cast<props::Door*>(i);
    if (door == nullptr || !door->interactable() || DoorIsDestroyed(*door))
        return;
    if (DoorIsExit(*door) || DoorRequiresItem(*door))
        return;
    currentDoor = *door;
    // A locked door becomes something to strike, but only if the sensor has no target yet, so it
    // never displaces a survivor. A closed one is opened, and an open one is just remembered.
    if (DoorIsLocked(*door)) {
        if (EnemySensor* s = enemySensor.Get(); s && s->targetComponent() == nullptr)
            s->SetTargetable(door);
    } else if (!DoorIsOpen(*door)) {
        RpcInteract(door->ID(), "Open Door");
    }
}

void Enemy::RpcBashDoor(int id) {
    if (!isMine())
        return;
    if (player::NetworkView* v = view(); v && v->client)
        network::Send<calls::Bash>(*v, id);
    else
        HandleBash(id);
}

void Enemy::HandleBash(int id) {
    // The id travels instead of a pointer, so each peer looks up its own door; an unknown id or
    // another kind of object is ignored.
    interaction::IExecutable* obj = world::WorldManager::FindObject(id);
    auto* door = dynamic_cast<props::Door*>(obj);
    if (door == nullptr)
        return;
    if (auto* t = dynamic_cast<interaction::IEnemyTargetable*>(door))
        t->ApplyDamage(1);
}

void Enemy::RpcInteract(int id, const std::string& action) {
    if (!isMine())
        return;
    // The controller's position is sent along, because a copy's smoothed position may lag behind
    // it.
    if (player::NetworkView* v = view(); v && v->client)
        network::Send<calls::Interact>(*v, id, Position(), action);
    else
        HandleInteract(id, Position(), action);
}

void Enemy::HandleInteract(int id, Vec2 position, const std::string& action) {
    // The same refusal as the player's relayed actions: a non-interactable prop runs only the
    // actions the rules themselves send to it.
    interaction::IExecutable* obj = world::WorldManager::FindObject(id);
    if (obj != nullptr && obj->AcceptsRelayedAction(action))
        obj->InvokeInteraction(position, action, nullptr);
}

// ---- sound ----

void Enemy::RPCPlaySound(const std::string& name, Vec3 position, bool is3D, bool playRadius) {
    if (!isMine())
        return;
    if (player::NetworkView* v = view(); v && v->client)
        network::Send<calls::PlaySound>(*v, name, position, is3D, playRadius);
    else
        HandlePlaySound(name, position, is3D, playRadius);
}

void Enemy::HandlePlaySound(const std::string& name, Vec3 position, bool is3D, bool playRadius) {
    audio::AudioManager::Play(name, position.XY(), is3D, playRadius);
}

// ---- streamed state ----

void Enemy::OnSerializeView(net::StateStream& stream) {
    if (stream.IsWriting()) {
        const Vec3 p = transform().position();
        // The reading half below takes these values in the same order and with the same types, so
        // both must be changed together.
        stream.SendNext(protocol::Vec2{p.x, p.y});
        stream.SendNext(transform().localRotation());
        stream.SendNext(currentFrame_);
        stream.SendNext(currentVelocity_);
        const player::PlayerCharacter* chased = targetPlayer.Get();
        stream.SendNext(static_cast<std::int32_t>(chased ? chased->owner() : 0));
        return;
    }
    // Read into locals first, so a stream that ends early leaves the previous targets whole
    // instead of half updated.
    protocol::Vec2 pos;
    float rot = 0.0f;
    float frame = 0.0f;
    float vel = 0.0f;
    if (!stream.ReceiveNext(pos) || !stream.ReceiveNext(rot) || !stream.ReceiveNext(frame) ||
        !stream.ReceiveNext(vel))
        return;
    targetPosition = {pos.x, pos.y};
    targetRotation = rot;
    targetFrame = frame;
    targetVelocity = vel;
    std::int32_t chased = 0;
    // Read separately: if this last value is missing, the movement still applies and the former
    // actor is kept.
    if (stream.ReceiveNext(chased))
        targetChasedActor = chased;
}

void RegisterEnemy() {
    // Awake looks up only references that are still empty, so the ones set through these names
    // beforehand are kept.
    Reflect<Enemy>("Enemy")
        .Field("mainTransform", &Enemy::mainTransform)
        .Field("data", &Enemy::data)
        .Field("worldEntityComponent", &Enemy::worldEntityComponent)
        .Field("taskManager", &Enemy::taskManager)
        .Field("enemySensor", &Enemy::enemySensor)
        .Field("stateMachine", &Enemy::stateMachine)
        .Field("eyeTransform", &Enemy::eyeTransform)
        .Field("aiLerpComponent", &Enemy::aiLerpComponent)
        .Field("seekerComponent", &Enemy::seekerComponent)
        .Field("rigidbodyComponent", &Enemy::rigidbodyComponent)
        .Field("colliderComponent", &Enemy::colliderComponent)
        .Field("raycastMask", &Enemy::raycastMask)
        .Field("hearingRange", &Enemy::hearingRange)
        .Register();
}

}  // namespace hf::ai
