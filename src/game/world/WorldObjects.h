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

#include "game/interaction/Executable.h"
#include "game/mapdata/MapRecords.h"
#include "game/props/ExitDoor.h"
#include "game/world/WorldEntities.h"

namespace hf {
class SpriteRenderer;
}

namespace hf::world {

// How the world talks to the room: creating networked objects and asking about the room. Each
// member left empty uses the network manager (with no network manager: a one-player offline
// room); the world preview and tests set members on the world manager's instance.
struct WorldNet {
    using Instantiator =
        std::function<void(const std::string& prefab, Vec3 position, float rotation, int group,
                           const protocol::ValueList& data)>;
    // Creates a networked object owned by this peer.
    Instantiator instantiate;
    // Creates a room-owned networked object (master client only).
    Instantiator instantiateRoomObject;
    // True when this peer is the room's master client.
    std::function<bool()> isMasterClient;
    // True when the room's game option "versusMode" is on.
    std::function<bool()> versusMode;

    // Runs instantiate, or asks the room service.
    void Instantiate(const std::string& prefab, Vec3 position, float rotation, int group,
                     const protocol::ValueList& data) const;
    // Runs instantiateRoomObject, or asks the room service.
    void InstantiateRoomObject(const std::string& prefab, Vec3 position, float rotation, int group,
                               const protocol::ValueList& data) const;
    // Runs isMasterClient, or asks the room service (true offline).
    bool IsMasterClient() const;
    // Runs versusMode, or reads the joined room's game options (false without a room).
    bool VersusMode() const;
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
class EnemySpawner : public interaction::ExecutableBase {
public:
    static constexpr const char* DEFAULT_ENEMY = "Pig Killer";
    mapdata::EnemySpawnPoint spawnPointData;

    // Builds the "Spawn" action and subscribes to the match's events (not in the map editor).
    void Awake() override;
    void OnDestroy() override;

    // Spawns the enemy when this peer is the master, versus mode is off and sp is None or the
    // point's own type.
    void SpawnEnemy(mapdata::EnemySpawnPoint::SpawnType sp);
    void OnStartSession();
    void OnGeneratorCountChanged(int n);
    void OnFinishProgress();
    // The "Spawn" action: SpawnEnemy(None); always true.
    bool SpawnGeneric();

protected:
    void BuildActions() override;

private:
    SubscriptionSet subs_;
};

// The exit: opens its door when the objective is complete and lets survivors out.
class ExitPoint : public Component {
public:
    Ref<props::ExitDoor> exitDoor;

    void Awake() override;
    void OnDestroy() override;
    // Opens the exit door with no player.
    void OpenDoor();
    void OnTriggerEnter2D(Collider2D& other) override;

private:
    Subscription sub_;
};

// An area with its own ambient sound.
class AmbientZone : public Component, public interaction::IMapDataReceiver {
public:
    std::string audioName;

    // Takes an AmbientData record: the sound name and, outside the map editor, the box size.
    bool ApplyMapData(const mapdata::ObjectData& data) override;
    // The local player's detector entered: the ambience adds this zone.
    void OnTriggerEnter2D(Collider2D& other) override;
    // The local player's detector left: the ambience removes this zone.
    void OnTriggerExit2D(Collider2D& other) override;
    // A hidden zone (its floor left) is removed from the ambience.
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
