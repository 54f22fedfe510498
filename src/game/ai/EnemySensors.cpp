/*
 * Turns physics contacts into what one monster chases, strikes and opens, with the Enemy component
 * as the shared state. The vision trigger fills the enemy's playerList, a timed scan of that list
 * sets the chased player and the thing to strike, and the interact trigger hands over the nearest
 * object. During a swing the hit box passes new contacts to the attacker's damage check. The scan
 * does nothing until the list exists, and the vision sensor creates it on gaining control.
 */
#include "game/ai/EnemySensors.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Time.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

#include "game/ai/EnemyData.h"
#include "game/ai/EnemyDoors.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"
#include "game/world/WorldObjects.h"

namespace hf::ai {

using player::PlayerCharacter;

namespace {

template <class T>
bool Contains(const std::vector<Ref<T>>& list, const T* x) {
    return std::any_of(list.begin(), list.end(), [x](const Ref<T>& r) { return r.Get() == x; });
}

// Also sweeps out entries whose object is gone. The entries that remain keep their order, which
// Scan depends on because the first visible player in the list wins.
template <class T>
void Remove(std::vector<Ref<T>>& list, const T* x) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [x](const Ref<T>& r) { return r.Get() == x || r.Get() == nullptr; }),
               list.end());
}

// The start-up of a controller-only sensor: waits `delay` seconds after its first frame, then
// follows whether this peer controls the monster. True once per change, with `active` updated.
bool ControlChanged(const Enemy& e, float delay, float& sinceStart, bool& active) {
    if (sinceStart < delay) {
        // The wait adds up frame times and is not restarted here: with a delay of 0.1 s and frames
        // of 0.04 s, three frames bring sinceStart to 0.12 and the fourth call is the first to
        // look at isMine. Later changes of control are noticed on the next call.
        sinceStart += Time::Main().deltaTime;
        return false;
    }
    const bool mine = e.isMine();
    if (mine == active)
        return false;
    // Losing control is a change too and returns true, so a caller has to check active before it
    // starts anything.
    active = mine;
    return true;
}

// Measures from mainTransform when it is set and from the component's own transform otherwise.
Vec2 PlayerPosition(const PlayerCharacter& p) {
    const GameObject* m = p.mainTransform.Get();
    return (m ? m->transform().position() : p.transform().position()).XY();
}

}  // namespace

// ---- EnemySensor ----

PlayerCharacter* EnemySensor::chasingPlayer() const {
    return chasing_.Get();
}

void EnemySensor::SetChasingPlayer(PlayerCharacter* p) {
    if (chasing_.Get() == p)
        return;
    chasing_.Reset(p);
    if (Enemy* e = enemy.Get())
        e->targetPlayer.Reset(p);
}

interaction::IEnemyTargetable* EnemySensor::targetable() const {
    return dynamic_cast<interaction::IEnemyTargetable*>(target_.Get());
}

// A component that does not implement the interface clears the target just as null does, so
// target_ holds either something that can be struck or nothing.
void EnemySensor::SetTargetable(Component* t) {
    target_.Reset(dynamic_cast<interaction::IEnemyTargetable*>(t) ? t : nullptr);
}

// Tests distance alone. Whether the target is dead, or a door no longer holds the monster back, is
// left to IsValidTarget.
bool EnemySensor::CanAttack() const {
    Component* c = target_.Get();
    const Enemy* e = enemy.Get();
    if (c == nullptr || e == nullptr)
        return false;
    const EnemyData& d = e->Data();
    const Vec3 here = transform().position();
    if (auto* p = dynamic_cast<PlayerCharacter*>(c)) {
        const GameObject* m = p->mainTransform.Get();
        const Vec3 at = m ? m->transform().position() : p->transform().position();
        const Vec3 diff = at - here;
        // Players are compared in three dimensions, doors below only in the plane. Both sides are
        // squared to save the root: with an attackRange of 1.5, a player 1.4 away gives 1.96
        // against 2.25 and can be struck.
        return diff.x * diff.x + diff.y * diff.y + diff.z * diff.z <= d.attackRange * d.attackRange;
    }
    // A door is struck only once the monster stands at it.
    const float reach = d.attackRange + Enemy::DOOR_REACH;
    return (c->transform().position().XY() - here.XY()).SqrLength() <= reach * reach;
}

bool EnemySensor::IsValidTarget() const {
    interaction::IEnemyTargetable* t = targetable();
    if (t == nullptr || t->IsDead())
        return false;
    if (auto* door = dynamic_cast<props::Door*>(target_.Get())) {
        // A door is given up once it is open, unlocked or out of the monster's reach.
        if (DoorIsDestroyed(*door) || DoorIsOpen(*door) || !DoorIsLocked(*door))
            return false;
        const Enemy* e = enemy.Get();
        const float reach = (e ? e->Data().interactionDistance : 1.0f) + Enemy::DOOR_REACH;
        if ((door->transform().position().XY() - transform().position().XY()).SqrLength() >
            reach * reach)
            return false;
    }
    return true;
}

bool EnemySensor::SawHide(const PlayerCharacter& p) const {
    return Contains(sawHide_, &p);
}

void EnemySensor::OnSeePlayer(const VisCheckResult* vis, PlayerCharacter* p) {
    if (vis == nullptr) {
        SetChasingPlayer(nullptr);
        return;
    }
    const float range = enemy ? enemy->Data().attackRange : 0.0f;
    // visDistance is compared with the squared range, so it has to be a squared distance: an
    // attackRange of 2 gives a limit of 4. A player beyond it and not close is chased while the
    // strike target stays what it was, so a door can remain the target.
    if (!vis->close && vis->visDistance > range * range) {
        SetChasingPlayer(p);
    } else {
        SetTargetable(p);
        SetChasingPlayer(p);
    }
}

// Walks the whole list even after a player was found, because seenLastScan_ must hold every player
// in the open and in sight. The next scan needs that to tell who was seen going into hiding.
void EnemySensor::Scan() {
    Enemy* e = enemy.Get();
    if (e == nullptr || !e->playerList)
        return;
    // A door target that no longer holds the monster back is dropped.
    if (dynamic_cast<props::Door*>(target_.Get()) != nullptr && !IsValidTarget())
        SetTargetable(nullptr);
    std::vector<Ref<PlayerCharacter>> seen;
    PlayerCharacter* first = nullptr;
    std::optional<VisCheckResult> firstVis;
    for (const Ref<PlayerCharacter>& ref : *e->playerList) {
        PlayerCharacter* p = ref.Get();
        if (p == nullptr || p->destroyed())
            continue;
        const bool hidden = p->mHideID >= 0;
        if (!hidden) {
            Remove(sawHide_, p);
        } else if (!SawHide(*p)) {
            // Hidden since the last scan: witnessed only when it was in sight just before.
            if (!Contains(seenLastScan_, p))
                continue;
            // A player who was in sight at the last scan and is hidden now stays a candidate in
            // later scans through this entry. One who was out of sight then is skipped until
            // coming out. Coming out removes the entry above, so the next hiding is judged anew.
            sawHide_.emplace_back(*p);
        }
        std::optional<VisCheckResult> vis = e->CanSeePlayer(PlayerPosition(*p));
        if (!vis)
            continue;
        if (!hidden)
            seen.emplace_back(*p);
        if (first == nullptr) {
            first = p;
            firstVis = vis;
        }
    }
    seenLastScan_ = std::move(seen);
    // OnSeePlayer may replace a door target with the player. The door step therefore comes after
    // it, and the walk to the door is ordered only if the door is still the target.
    if (first != nullptr)
        OnSeePlayer(&*firstVis, first);
    else
        SetChasingPlayer(nullptr);
    // A door that holds the monster back and is not yet within a blow: walk up to it.
    if (auto* door = dynamic_cast<props::Door*>(target_.Get()); door && !CanAttack())
        e->SetDestination(door->transform().position().XY(), e->floorIndex());
}

void EnemySensor::Update() {
    Enemy* e = enemy.Get();
    if (e == nullptr || !e->isMine() || !e->playerList)
        return;
    scanTimer += Time::Main().deltaTime;
    if (scanTimer >= SCAN_PERIOD) {
        // Set back to zero rather than reduced by the period, so a long frame leads to one scan
        // and not to scans in several frames running.
        scanTimer = 0.0f;
        Scan();
    }
}

// ---- EnemyVisionSensor ----

void EnemyVisionSensor::Update() {
    Enemy* e = enemyComponent.Get();
    // The controller's sensor is alive; a new controller's comes alive at once.
    if (e == nullptr || !ControlChanged(*e, START_DELAY, sinceStart_, active_))
        return;
    CircleCollider2D* c = sensorCollider.Get();
    if (active_) {
        if (c != nullptr) {
            c->SetRadius(e->Data().visionDistance);
            c->SetEnabled(true);
        }
        // The new list drops whatever an earlier spell of control left. It must be made before the
        // query below, because OnTriggerEnter2D returns at once while there is no list.
        e->playerList.emplace();
        // Players already inside the radius are listed too.
        if (Physics2D* ph = Physics2D::Find(gameObject().application()); ph && c) {
            for (Collider2D* other :
                 ph->OverlapCircleAll(c->transform().position().XY(), e->Data().visionDistance)) {
                // Going through the trigger handler applies the same filters as a real contact,
                // and a player found by several colliders is listed once.
                if (other != nullptr)
                    OnTriggerEnter2D(*other);
            }
        }
    }
}

void EnemyVisionSensor::OnTriggerEnter2D(Collider2D& other) {
    Enemy* e = enemyComponent.Get();
    if (e == nullptr || !e->playerList)
        return;
    auto* p = other.gameObject().GetComponentInParent<PlayerCharacter>();
    if (p == nullptr || p->destroyed() || p->isDead() || p->isEnd() || p->isEnemy())
        return;
    if (p->floorIndex != e->floorIndex() || Contains(*e->playerList, p))
        return;
    e->playerList->emplace_back(*p);
}

void EnemyVisionSensor::OnTriggerExit2D(Collider2D& other) {
    Enemy* e = enemyComponent.Get();
    if (e == nullptr || !e->playerList)
        return;
    auto* p = other.gameObject().GetComponentInParent<PlayerCharacter>();
    // The lookup accepts a collider anywhere below the player, but only one on the player's own
    // object may end the listing. Otherwise a child collider leaving the radius would drop a
    // player whose body is still inside.
    if (p == nullptr || &other.gameObject() != &p->gameObject())
        return;
    Remove(*e->playerList, p);
}

// ---- EnemyInteractSensor ----

void EnemyInteractSensor::Update() {
    Enemy* e = enemyComponent.Get();
    if (e == nullptr || !ControlChanged(*e, START_DELAY, sinceStart_, active_) || !active_)
        return;
    nearbyObjects.clear();
    if (CircleCollider2D* c = sensorCollider.Get()) {
        c->SetRadius(e->Data().interactionDistance);
        c->SetEnabled(true);
    }
}

void EnemyInteractSensor::OnTriggerEnter2D(Collider2D& other) {
    Enemy* e = enemyComponent.Get();
    if (e == nullptr || !e->isMine() || !active_)
        return;
    auto* obj = other.gameObject().GetComponentInParent<interaction::InteractiveObjectBase>();
    if (obj == nullptr || !obj->interactable())
        return;
    // Floors lie side by side: only objects of the monster's own floor count.
    if (obj->floorIndex != e->floorIndex())
        return;
    // An object that is already listed is not added twice, but the refresh still runs: the monster
    // may have moved, and another entry may now be the nearest.
    if (!Contains(nearbyObjects, obj))
        nearbyObjects.emplace_back(*obj);
    RefreshNearbyList();
}

void EnemyInteractSensor::OnTriggerExit2D(Collider2D& other) {
    Enemy* e = enemyComponent.Get();
    if (e == nullptr || !e->isMine() || !active_)
        return;
    auto* obj = other.gameObject().GetComponentInParent<interaction::InteractiveObjectBase>();
    if (obj == nullptr)
        return;
    Remove(nearbyObjects, obj);
    RefreshNearbyList();
}

void EnemyInteractSensor::RefreshNearbyList() {
    Enemy* e = enemyComponent.Get();
    if (e == nullptr)
        return;
    // Entries whose object is gone must go first, because the sort below dereferences each entry
    // without a check.
    nearbyObjects.erase(std::remove_if(nearbyObjects.begin(), nearbyObjects.end(),
                                       [](const auto& r) { return r.Get() == nullptr; }),
                        nearbyObjects.end());
    if (nearbyObjects.empty()) {
        e->currentDoor.Reset();
        return;
    }
    const GameObject* m = e->mainTransform.Get();
    const Vec2 from = (m ? m->transform().position() : e->transform().position()).XY();
    // Squared distances give the same order as real ones, and the stable sort leaves objects at
    // equal distance in their present order.
    std::stable_sort(nearbyObjects.begin(), nearbyObjects.end(),
                     [from](const auto& a, const auto& b) {
                         return (a->transform().position().XY() - from).SqrLength() <
                                (b->transform().position().XY() - from).SqrLength();
                     });
    e->RefreshInteractNearby(nearbyObjects.front().Get());
}

// ---- EnemyHitbox ----

void EnemyHitbox::OnEnable() {
    // Setting the body's type again wakes it (the physics engine skips sleeping pairs).
    if (auto* rb = gameObject().GetComponentInParent<Rigidbody2D>())
        rb->SetBodyType(rb->bodyType());
}

void EnemyHitbox::OnTriggerEnter2D(Collider2D& other) {
    auto* target = other.gameObject().GetComponentInParent<interaction::IEnemyTargetable>();
    if (target == nullptr)
        return;
    auto* p = dynamic_cast<PlayerCharacter*>(target);
    // Only the player's own body counts, not its sensors.
    if (p != nullptr && &other.gameObject() != &p->gameObject() &&
        other.gameObject().name() != "Hurtbox")
        return;
    const Vec2 at =
        p ? PlayerPosition(*p) : dynamic_cast<Component*>(target)->transform().position().XY();
    Touch(*target, p != nullptr, at);
}

void EnemyHitbox::Touch(interaction::IEnemyTargetable& target, bool isPlayer, Vec2 targetPos) {
    if (attackerComponent == nullptr || !attackerComponent->isMine())
        return;
    if (std::find(hitList.begin(), hitList.end(), &target) != hitList.end())
        return;
    Log::Info("HITBOX ATTACK: " + (dynamic_cast<Component*>(&target)
                                       ? dynamic_cast<Component*>(&target)->gameObject().name()
                                       : std::string("?")));
    // Listed before the wall test, so a player first touched through a wall is not tried again in
    // the same activation. OnDisable empties the list for the next one.
    hitList.push_back(&target);
    if (isPlayer) {
        // A wall between the player and the blow stops it.
        const Transform* parent = transform().parent();
        // Measured from the parent when there is one: the hit box itself may already lie beyond
        // the wall, and a line from there would miss it. The test needs an Enemy; another kind of
        // attacker goes straight to the damage check.
        const Vec2 from = (parent ? parent->position() : transform().position()).XY();
        if (auto* e = dynamic_cast<Enemy*>(attackerComponent); e && e->WallBetween(targetPos, from))
            return;
    }
    attackerComponent->CheckDamage(target);
}

void RegisterEnemySensors() {
    Reflect<EnemySensor>("EnemySensor").Field("enemy", &EnemySensor::enemy).Register();
    Reflect<EnemyVisionSensor>("EnemyVisionSensor")
        .Field("sensorCollider", &EnemyVisionSensor::sensorCollider)
        .Field("enemyComponent", &EnemyVisionSensor::enemyComponent)
        .Register();
    Reflect<EnemyInteractSensor>("EnemyInteractSensor")
        .Field("sensorCollider", &EnemyInteractSensor::sensorCollider)
        .Field("enemyComponent", &EnemyInteractSensor::enemyComponent)
        .Register();
    Reflect<EnemyHitbox>("EnemyHitbox").Field("raycastMask", &EnemyHitbox::raycastMask).Register();
}

}  // namespace hf::ai
