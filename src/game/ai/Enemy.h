// The monster: a room object driven by the master client (the local peer offline). The
// controlling copy walks paths to its destination, takes the stairs toward other floors, opens
// and batters doors, strikes and streams its state; every other copy glides after that state
// and follows the calls. What it wants comes from its behaviour machine (EnemyFSMHandler) and
// what it perceives from its sensors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/net/StateStream.h"

#include "game/ai/AIStates.h"
#include "game/ai/EnemyCalls.h"
#include "game/interaction/Executable.h"
#include "game/interaction/Interfaces.h"
#include "game/world/IActor.h"

namespace hf {
class Collider2D;
class PathFollower;
class PathSeeker;
class Rigidbody2D;
namespace audio {
class AudioObject;
}
namespace core {
class TaskManager;
}
namespace props {
class Door;
}
namespace world {
class Portal;
class WorldEntity;
}  // namespace world
namespace player {
class NetworkView;
class PlayerCharacter;
}  // namespace player
}  // namespace hf

namespace hf::ai {

class EnemyData;
class EnemySensor;
class EnemyFSMHandler;

// The answer of a successful sight test.
struct VisCheckResult {
    VisCheckResult(bool close_, float angle, float distance)
        : close(close_), visAngle(angle), visDistance(distance) {}
    // Within the close range (no angle needed).
    bool close = false;
    // Degrees between the facing and the direction to the player; 0 when close.
    float visAngle = 0.0f;
    // Squared distance from the eye to the player.
    float visDistance = 0.0f;
};

class Enemy : public Component, public interaction::IAttacker, public world::IActor {
public:
    // Smoothing band of remote copies (world units).
    static constexpr float minLerp = 0.08f;  // NOLINT(readability-identifier-naming)
    static constexpr float maxLerp = 1.0f;   // NOLINT(readability-identifier-naming)
    // Remaining path length from which a search walks fast rather than sneaks.
    static constexpr float SEARCH_SPRINT_DISTANCE = 4.0f;
    // Distance at which a stairs portal on the way counts as reached.
    static constexpr float PORTAL_REACH = 0.45f;
    // How far past the attack range a door's centre may be and still be struck (the door's
    // centre sits inside its frame).
    static constexpr float DOOR_REACH = 0.6f;

    // ---- template references ----
    Ref<GameObject> mainTransform;
    Ref<EnemyData> data;
    Ref<world::WorldEntity> worldEntityComponent;
    Ref<core::TaskManager> taskManager;
    Ref<EnemySensor> enemySensor;
    Ref<EnemyFSMHandler> stateMachine;
    Ref<GameObject> eyeTransform;
    Ref<PathFollower> aiLerpComponent;
    Ref<PathSeeker> seekerComponent;
    Ref<Rigidbody2D> rigidbodyComponent;
    Ref<Collider2D> colliderComponent;
    // Layers that block sight and blows (walls, closed doors).
    int raycastMask = 0;
    // Hearing reaches a sound from this far beyond its own radius.
    float hearingRange = 0.0f;

    // ---- events ----
    // Every peer, when "_SetState" arrives.
    Event<AIStates> onStateChanged;
    // The controlling peer, when an attack starts and ends.
    Event<> onAttackStart;
    Event<> onAttackEnd;

    // ---- streamed state of remote copies ----
    Vec2 targetPosition;
    float targetRotation = 0.0f;
    float targetFrame = 0.0f;
    float targetVelocity = 0.0f;
    // Actor number of the survivor the controller chases (0: none), so that a new controller
    // goes on with the same hunt.
    int targetChasedActor = 0;

    // ---- perception results ----
    // Players inside the vision radius on this floor; exists once the vision sensor started.
    std::optional<std::vector<Ref<player::PlayerCharacter>>> playerList;
    // Where to search; unset when there is nothing to search.
    std::optional<TargetPoint> searchPoint;
    // The player the sensor chases (kept equal to the sensor's chasingPlayer).
    Ref<player::PlayerCharacter> targetPlayer;
    // The door next to the monster that it may open or batter.
    Ref<props::Door> currentDoor;

    // ---- properties ----
    float currentFrame() const { return currentFrame_; }
    float currentVelocity() const { return currentVelocity_; }
    AIStates currentState() const { return currentState_; }
    bool isAttacking() const { return isAttacking_; }
    bool canMove() const { return canMove_; }
    const TargetPoint& currentTarget() const { return currentTarget_; }
    const TargetPoint& actualTarget() const { return actualTarget_; }
    // The floor the monster stands on.
    int floorIndex() const;
    // canMove is clear or the path follower reached the end of its path.
    bool reachedDestination() const;
    // The owner of the network view (0: a room object).
    std::int32_t owner() const;
    // This peer controls the monster: the master client, or offline.
    bool isMine() const override;
    const EnemyData& Data() const;
    player::NetworkView* view() const;
    // The position of the body on the plane.
    Vec2 Position() const;

    // ---- interfaces ----
    void SetHitboxReference() override;
    void CheckDamage(interaction::IEnemyTargetable& target) override;
    world::ActorState GetActorState() const override;
    // Stairs: the controller changes floor when this staircase is on its way.
    void RequestFloorChange(int floor, bool keepPosition) override;
    void Escape() override {}

    // Sets the destination; releases the path follower when movement was stopped.
    void SetDestination(Vec2 position, int floor);
    void SetDestination(const TargetPoint& p) { SetDestination(p.position, p.floor); }
    // Starts an attack (controller only).
    void Attack(interaction::IEnemyTargetable* target = nullptr);
    // Advances the running attack by the frame time; false while it runs and is not done.
    bool UpdateCombat();
    void DoneAttack();
    // Chooses currentDoor among the nearby objects: opens a closed door, targets a locked one.
    void RefreshInteractNearby(interaction::InteractiveObjectBase* i);
    // The sight test: nullopt when the point is not seen. With fromStats the distances and the
    // angle come from the data.
    std::optional<VisCheckResult> CanSeePlayer(Vec2 position, bool fromStats, float maxDistance,
                                               float minDistance, float angle);
    std::optional<VisCheckResult> CanSeePlayer(Vec2 position) {
        return CanSeePlayer(position, true, 0, 0, 0);
    }
    // A sound reached the monster (any peer): it becomes the search point unless chasing or
    // attacking. Sounds of other floors, inaudible ones and those out of reach are ignored.
    void Hear(const audio::AudioObject& sound);
    // True when a wall (anything on raycastMask that is not a target) lies between a and b.
    bool WallBetween(Vec2 a, Vec2 b) const;
    // The same along the floor's path-finding grid (unwalkable cells are walls).
    bool GridWallBetween(Vec2 a, Vec2 b) const;

    // ---- remote calls (senders do nothing on a copy this peer does not control) ----
    void RPCSetState(AIStates state);
    void RPCChangeFloor(int floor);
    void RpcBashDoor(int id);
    void RpcInteract(int id, const std::string& action);
    void RPCPlaySound(const std::string& name, Vec3 position, bool is3D, bool playRadius);
    void HandleChangeFloor(int floor);
    void HandleSetState(int state);
    void HandleBash(int id);
    void HandleInteract(int id, Vec2 position, const std::string& action);
    void HandlePlaySound(const std::string& name, Vec3 position, bool is3D, bool playRadius);
    // Writes (controller) or reads (others) position, facing, currentFrame, currentVelocity
    // and the chased survivor's actor.
    void OnSerializeView(net::StateStream& stream);

    // ---- frame ----
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The floor after `from` on the shortest way over linked stairs to `to`; nullopt when no
    // staircase leads there. `from` when equal.
    static std::optional<int> NextFloorToward(int from, int to);
    // The staircase of floor `from` that leads to floor `next`, or null.
    static world::Portal* PortalToward(int from, int next);
    // The index of floor x's grid graph (its position among the built floors).
    static int GraphIndexOfFloor(int x);

    // Every live monster of this application, in creation order.
    static const std::vector<Enemy*>& All();

private:
    void RegisterRpcs();
    void StopMoving();
    void Smooth(float dt);
    void Move();
    void OnFloorChanged(int x);
    // This peer became (or stopped being) the controller.
    void TakeControl(bool mine);
    void SetBodyMode(bool mine);

    float currentFrame_ = 0.0f;
    float currentVelocity_ = 0.0f;
    AIStates currentState_ = AIStates::Patrol;
    bool isAttacking_ = false;
    bool canMove_ = true;
    TargetPoint currentTarget_;
    TargetPoint actualTarget_;
    bool started_ = false;
    bool wasMine_ = false;
    // The floor a floor change was asked for and has not come back yet; -1 when none.
    int floorRequested_ = -1;
    Subscription floorSub_;
    Subscription hearSub_;
};

void RegisterEnemy();

}  // namespace hf::ai
