// What the monster perceives: the players it sees (vision list and sight scans), the doors
// within reach and the blows its hit box lands. Only the controlling peer scans, chooses and
// strikes; a new controller's sensors come alive when the master changes.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

#include "game/ai/Enemy.h"
#include "game/interaction/Interfaces.h"

namespace hf {
class CircleCollider2D;
class Collider2D;
namespace player {
class PlayerCharacter;
}
}  // namespace hf

namespace hf::ai {

// Picks the player to chase and the target to strike from the vision list.
class EnemySensor : public Component {
public:
    // Seconds between sight scans.
    static constexpr float SCAN_PERIOD = 0.1f;

    Ref<Enemy> enemy;
    float scanTimer = 0.0f;

    player::PlayerCharacter* chasingPlayer() const;
    // Sets the chased player; a different value is copied to the enemy's targetPlayer.
    void SetChasingPlayer(player::PlayerCharacter* p);
    interaction::IEnemyTargetable* targetable() const;
    // Sets the thing to strike: a component that is an IEnemyTargetable (a player, a door);
    // null clears it.
    void SetTargetable(Component* t);
    // The target as a component (null when none).
    Component* targetComponent() const { return target_.Get(); }

    bool CanChasePlayer() const { return chasingPlayer() != nullptr; }
    // A player target within attack range, or a door target within reach of a blow.
    bool CanAttack() const;
    // The target exists and is not dead (a door: not broken and still shut to the monster).
    bool IsValidTarget() const;
    // The sight test result for p: chases it, and targets it when close or within reach.
    void OnSeePlayer(const VisCheckResult* vis, player::PlayerCharacter* p);
    // One scan of the vision list (the first player seen in list order wins).
    void Scan();
    // A hidden survivor counts as seen only if the monster saw them go into hiding.
    bool SawHide(const player::PlayerCharacter& p) const;

    void Update() override;

private:
    Ref<player::PlayerCharacter> chasing_;
    // A component that is an IEnemyTargetable: a PlayerCharacter or a Door.
    Ref<Component> target_;
    // Players seen (not hidden) in the last scan, and those seen going into hiding.
    std::vector<Ref<player::PlayerCharacter>> seenLastScan_;
    std::vector<Ref<player::PlayerCharacter>> sawHide_;
};

// Keeps the enemy's playerList from its trigger: the players that enter its radius on its
// floor. Started (collider enabled, new list) on the controlling peer 100 ms after its first
// frame, and again whenever this peer becomes the controller.
class EnemyVisionSensor : public Component, public interaction::ITriggerDetector {
public:
    static constexpr float START_DELAY = 0.1f;
    Ref<CircleCollider2D> sensorCollider;
    Ref<Enemy> enemyComponent;

    void Update() override;
    void OnTriggerEnter2D(Collider2D& other) override;
    void OnTriggerExit2D(Collider2D& other) override;

private:
    float sinceStart_ = 0.0f;
    bool active_ = false;
};

// Reports the nearest interactive object within interactionDistance on the monster's floor.
class EnemyInteractSensor : public Component, public interaction::ITriggerDetector {
public:
    static constexpr float START_DELAY = 0.1f;
    Ref<CircleCollider2D> sensorCollider;
    Ref<Enemy> enemyComponent;
    std::vector<Ref<interaction::InteractiveObjectBase>> nearbyObjects;

    // Passes the nearest listed object to the enemy (or clears its door when none is left).
    void RefreshNearbyList();

    void Update() override;
    void OnTriggerEnter2D(Collider2D& other) override;
    void OnTriggerExit2D(Collider2D& other) override;

private:
    float sinceStart_ = 0.0f;
    bool active_ = false;
};

// Turns contacts during a swing into hits: each target at most once per activation, players
// behind a wall not at all.
class EnemyHitbox : public Component, public interaction::ITriggerDetector {
public:
    int raycastMask = 0;
    // The attacker (found among the parents when not set).
    interaction::IAttacker* attackerComponent = nullptr;
    std::vector<interaction::IEnemyTargetable*> hitList;

    void OnTriggerEnter2D(Collider2D& other) override;
    void OnTriggerExit2D(Collider2D& /*other*/) override {}
    // Wakes the body it rides on: a resting body and a resting survivor would never meet.
    void OnEnable() override;
    void OnDisable() override { hitList.clear(); }
    // Handles one contact with the object that carries `target` at `targetPos`.
    void Touch(interaction::IEnemyTargetable& target, bool isPlayer, Vec2 targetPos);
};

void RegisterEnemySensors();

}  // namespace hf::ai
