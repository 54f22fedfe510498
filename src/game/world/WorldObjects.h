// Components of the built world: stairs, the floor of an actor, floor tiles, the survivor and
// enemy spawners, the exit and ambient zones, and the runtime floor record.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "protocol/Value.h"

#include "game/mapdata/MapRecords.h"
#include "game/world/Interactive.h"

namespace hf {
class SpriteRenderer;
}

namespace hf::world {

class Portal;

// What the world needs to know of an actor that touches a staircase or the exit. The player and
// enemy modules install WorldNet::actorOf to answer it for their components.
struct ActorState {
    bool isPlayer = false;
    // A player character owned by this peer.
    bool isLocalPlayer = false;
    bool isDead = false;
    bool isEnemy = false;
    bool hasEscaped = false;
    // Hide id; -1 when not hiding.
    int hideID = -1;
    // An enemy controlled on this peer.
    bool isControlledEnemy = false;
};

// The world's ties to the room service and to the actor modules. Every hook may be replaced
// (tests, the player and enemy modules); the defaults talk to the network manager when there is
// one and behave as a one-player offline room when there is not.
struct WorldNet {
    // Creates a networked object owned by this peer.
    static std::function<void(const std::string& prefab, Vec3 position, float rotation, int group,
                              const protocol::ValueList& data)>
        instantiate;
    // Creates a room-owned networked object (master client only).
    static std::function<void(const std::string& prefab, Vec3 position, float rotation, int group,
                              const protocol::ValueList& data)>
        instantiateRoomObject;
    // True when this peer is the room's master client.
    static std::function<bool()> isMasterClient;
    // True when the room's game option "versusMode" is on.
    static std::function<bool()> versusMode;
    // The actor state of the object a collider belongs to; nullopt for anything else.
    static std::function<std::optional<ActorState>(GameObject&)> actorOf;
    // Asks the local player to change floor (RPCChangeFloor(x, keepPosition)).
    static std::function<void(int floor, bool keepPosition)> localPlayerChangeFloor;
    // Asks an enemy controlled here to change floor.
    static std::function<void(GameObject& enemy, int floor)> enemyChangeFloor;
    // The local player escapes (RpcEnd).
    static std::function<void(GameObject& player)> playerEscape;
    // Ambient zone entered / left by the local player.
    static std::function<void(class AmbientZone&)> addAmbientZone;
    static std::function<void(class AmbientZone&)> removeAmbientZone;
    // Starts a floor's ambient sound.
    static std::function<void(const std::string& ambientName)> playAmbient;

    // Puts every hook back to its default.
    static void Reset();
};

// A staircase: the floor it stands on, its direction and the floor it leads to.
class Portal : public Component {
public:
    // Floor the staircase stands on; set by the loader.
    int currentFloor = 0;
    // > 0 leads up, <= 0 leads down; set on the template.
    int nextFloorIndex = 1;
    // Floor it leads to; set at world set-up.
    int targetFloor = 0;

    void OnTriggerEnter2D(Collider2D& other) override;
};

// The floor a player or enemy stands on.
class WorldEntity : public Component {
public:
    int floorIndex = 0;
    // Raised by SetFloorNo with the new floor.
    Event<int> onFloorIndexChange;

    // Sets floorIndex and raises onFloorIndexChange(x).
    void SetFloorNo(int x);
};

// A floor tile: a sprite drawn over `size` world units.
class FloorTile : public PropsEntity {
public:
    // The renderer that shows the tile (on this object), or null.
    Ref<SpriteRenderer> spriteRenderer;

    Vec2 size() const { return size_; }
    // Sets the size and the renderer's drawn size.
    void SetSize(Vec2 s);
    // Name of the tile sprite.
    const std::string& tileSprite() const { return tileSprite_; }
    // Sets the sprite and the renderer's sprite.
    void SetTileSprite(std::string name);

    // Takes the renderer's current sprite.
    void Awake() override;

private:
    Vec2 size_{1, 1};
    std::string tileSprite_;
};

// Spawns the local player.
class PlayerSpawner : public Component {
public:
    // Name of the networked player template.
    std::string playerTemplate = "PlayerCharacter";
    // Creates the networked player at the point, identity rotation, group 0, with the data
    // [angle (float), floor (int)].
    void SpawnPlayer(const mapdata::SpawnPoint& spawnPoint);
};

// One enemy spawn point of the map: releases its enemy at the moment the map chose.
class EnemySpawner : public ExecutableBase {
public:
    static constexpr const char* DEFAULT_ENEMY = "Pig Killer";
    mapdata::EnemySpawnPoint spawnPointData;

    // Subscribes to the match's events (not in the map editor).
    void Awake() override;
    void OnDestroy() override;
    bool Invoke(const std::string& actionName) override;

    // Spawns the enemy when this peer is the master, versus mode is off and sp is None or the
    // point's own type.
    void SpawnEnemy(mapdata::EnemySpawnPoint::SpawnType sp);
    void OnStartSession();
    void OnGeneratorCountChanged(int n);
    void OnFinishProgress();
    // The "Spawn" action: SpawnEnemy(None); always true.
    bool SpawnGeneric();

private:
    SubscriptionSet subs_;
};

// The exit: opens its door when the objective is complete and lets survivors out.
class ExitPoint : public Component {
public:
    Ref<ExitDoor> exitDoor;

    void Awake() override;
    void OnDestroy() override;
    // Opens the exit door with no player.
    void OpenDoor();
    void OnTriggerEnter2D(Collider2D& other) override;

private:
    Subscription sub_;
};

// An area with its own ambient sound.
class AmbientZone : public Component {
public:
    std::string audioName;

    void OnTriggerEnter2D(Collider2D& other) override;
    void OnTriggerExit2D(Collider2D& other) override;
    void OnDisable() override;
};

// The local player's ambient-zone sensor (on the player character).
class AmbientZoneDetector : public Component {
public:
    // The character it belongs to.
    Ref<GameObject> owner;
};

// One floor of the running world.
struct Floor {
    int index = 0;
    std::string ambientName;
    Ref<GameObject> floorTransform;
    // The floor object's child "Entities", if any.
    Ref<GameObject> entityContainerTransform;
    Vec2 floorSize;
    Ref<Portal> portalUpstairs;
    Ref<Portal> portalDownstairs;
    // The floor object's current position.
    Vec2 center() const;
};

// Registers the reflection tables of the components above.
void RegisterWorldObjectComponents();

}  // namespace hf::world
