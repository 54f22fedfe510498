// The registry of the running world: floors, interactive objects by id, doors, lights, spawn
// points, the player lists and the shown floor.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include "game/interaction/Executable.h"
#include "game/mapdata/MapRecords.h"
#include "game/props/Door.h"
#include "game/world/WorldEntities.h"
#include "game/world/WorldObjects.h"

namespace hf::world {

class FloorData;
class LightRenderer;
class PlayerSpawner;

class WorldManager : public Component {
public:
    // The current instance; null when none exists.
    static WorldManager* instance;
    // Player characters of the scene (their root objects) and the two filtered lists; rebuilt
    // by RefreshPlayerList.
    static std::vector<Ref<GameObject>> allPlayers;
    static std::vector<Ref<GameObject>> activePlayers;
    static std::vector<Ref<GameObject>> survivorPlayers;
    // The local player's character; null before it starts.
    static Ref<GameObject> myPlayer;
    // Index of the floor the local view shows; kept until the next ChangeFloor.
    static int currentFloorIndex;
    // The shown floor changed.
    static Event<int> onFloorIndexChange;

    // The room as the world sees it; members left empty talk to the network manager.
    WorldNet net;
    // The spectator view follows the local player (set by the camera or interface): stairs
    // then move the followed view even when the local player is dead or has escaped.
    bool spectatorFollowsLocalPlayer = false;
    // Leaves the room after a failed load; empty: the network manager's LeaveRoom.
    std::function<void()> leaveRoom;
    // Chooses the survivor spawn point index among count; empty: uniform.
    std::function<std::size_t(std::size_t count)> pickSpawnIndex;

    std::vector<Ref<LightRenderer>> allLights;
    // Every executable of the world, enemy spawners included; a destroyed prop (a picked-up
    // item) reads as null.
    std::vector<Ref<interaction::ExecutableBase>> allProps;
    // The doors among allProps, same order.
    std::vector<Ref<props::Door>> doorList;
    std::vector<Floor> floors;
    std::vector<Ref<FloorData>> floorData;
    Ref<PlayerSpawner> playerSpawner;
    // Template instantiated once per enemy spawn point (an EnemySpawner on its root).
    std::string enemySpawnerTemplate = "Enemy Spawner";
    std::vector<mapdata::PlayerSpawnPoint> playerSpawnPoints;
    std::vector<mapdata::EnemySpawnPoint> enemySpawnPoints;
    std::vector<Ref<MinimapObject>> minimapIcons;
    // Objects this manager created (the enemy spawners), destroyed with it.
    std::vector<Ref<GameObject>> ownedObjects;

    // Sets instance; leaves the room when a world load fails; gives each new sound object the
    // floor of its position.
    void Awake() override;
    void OnDestroy() override;

    // Takes the built world: links the stairs, builds the runtime floors, initialises the
    // props and the match, spawns the local player and the enemy spawners.
    void Initialize(const std::vector<FloorData*>& floorsBuilt,
                    const std::vector<interaction::ExecutableBase*>& props,
                    const std::vector<mapdata::PlayerSpawnPoint>& playerSpawns,
                    const std::vector<mapdata::EnemySpawnPoint>& enemySpawns,
                    const std::vector<Portal*>& portals, const std::vector<LightRenderer*>& lights);

    // Sets each staircase's target floor: the nearest visible floor in its direction; a
    // staircase with none is deactivated.
    static void LinkPortals(const std::vector<FloorData*>& floorsBuilt,
                            const std::vector<Portal*>& portals);

    // Rebuilds the player lists from the live objects whose actor (IActor) is a player; on the
    // master client reports the alive survivors to the match.
    static void RefreshPlayerList();
    // Records the local player's character.
    static void SetMyPlayer(GameObject* player);
    // The first live object of allProps with this id, or null.
    static interaction::IExecutable* FindObject(int id);
    // The current instance's room access, or the default one (the network manager) when there
    // is no instance.
    static const WorldNet& Net();
    // Shows floor x alone and makes its ambience the base one (AmbientAudio::Play).
    static void ChangeFloor(int x);
    // Asks the local player to move to floor x (when alive and not escaped, or followed by the
    // spectator view).
    static void SetFloorIndex(int x, bool keepPosition);
    // The floorIndex of the first floor whose bounds contain position; 0 when none does.
    static int GetFloorIndex(Vec3 position);

private:
    // The completion events of the generators among allProps.
    std::vector<Event<>*> GeneratorEvents() const;

    Subscription loadErrorSub_;
    // Sets the floor of every new sound object.
    Subscription soundSub_;
};

// Registers the reflection table of WorldManager.
void RegisterWorldManager();

}  // namespace hf::world
