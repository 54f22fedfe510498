// The registry of the running world: floors, interactive objects by id, doors, lights, spawn
// points, the player lists and the shown floor.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include "game/mapdata/MapRecords.h"
#include "game/world/Interactive.h"
#include "game/world/WorldObjects.h"

namespace hf::interaction {
class IExecutable;
}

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
    // Every player character of the scene (installed by the player module; none by default).
    static std::function<std::vector<GameObject*>()> findPlayers;
    // True while the map editor runs (installed by the editor; false by default).
    static std::function<bool()> isMapEditorActive;
    // The spectator view follows the local player (installed by the camera module).
    static std::function<bool()> spectatorFollowsLocalPlayer;
    // Leaves the room after a failed load (default: the network manager's LeaveRoom).
    static std::function<void()> leaveRoom;

    std::vector<Ref<LightRenderer>> allLights;
    // Every interactive object of the world, enemy spawners included (owned by their objects).
    std::vector<IExecutable*> allProps;
    // Executables of the interaction framework in the world (set by the loader before
    // Initialize; owned by their objects).
    std::vector<interaction::IExecutable*> frameworkProps;
    // The doors among allProps, same order.
    std::vector<Ref<Door>> doorList;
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

    // Sets instance; leaves the room when a world load fails.
    void Awake() override;
    void OnDestroy() override;

    // Takes the built world: links the stairs, builds the runtime floors, initialises the
    // props and the match, spawns the local player and the enemy spawners.
    void Initialize(const std::vector<FloorData*>& floorsBuilt,
                    const std::vector<IExecutable*>& props,
                    const std::vector<mapdata::PlayerSpawnPoint>& playerSpawns,
                    const std::vector<mapdata::EnemySpawnPoint>& enemySpawns,
                    const std::vector<Portal*>& portals, const std::vector<LightRenderer*>& lights);

    // Sets each staircase's target floor: the nearest visible floor in its direction; a
    // staircase with none is deactivated.
    static void LinkPortals(const std::vector<FloorData*>& floorsBuilt,
                            const std::vector<Portal*>& portals);

    // Rebuilds the player lists; on the master client reports the alive survivors to the match.
    static void RefreshPlayerList();
    // Records the local player's character.
    static void SetMyPlayer(GameObject* player);
    // The first object of allProps with this id, or null.
    static IExecutable* FindObject(int id);
    // Shows floor x alone and starts its ambient sound.
    static void ChangeFloor(int x);
    // Asks the local player to move to floor x (when alive and not escaped, or followed by the
    // spectator view).
    static void SetFloorIndex(int x, bool keepPosition);
    // The floorIndex of the first floor whose bounds contain position; 0 when none does.
    static int GetFloorIndex(Vec3 position);

    // Chooses the survivor spawn point index (uniform); replaceable for tests.
    static std::function<std::size_t(std::size_t count)> pickSpawnIndex;

private:
    Subscription loadErrorSub_;
};

// Registers the reflection table of WorldManager.
void RegisterWorldManager();

}  // namespace hf::world
