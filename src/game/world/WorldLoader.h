// Turns the map of the match into a running world: adds the world scene, builds every floor
// and object, builds one path-finding grid per floor and hands the result to the world manager.
// Loading runs as a coroutine over many frames and reports through four static events.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PropsList.h"

namespace hf {
class TemplateLibrary;
class PathfindingSystem;
class PhysicsGridCollision;
}  // namespace hf

namespace hf::interaction {
class ExecutableBase;
}

namespace hf::world {

class FloorData;
class LightRenderer;
class Portal;
class WorldManager;

// Layers of the world's templates.
struct WorldLayers {
    // Walls and furniture: block movement, paths and light.
    static constexpr int OBSTACLE = 8;
    // Doors: block paths while closed.
    static constexpr int DOOR = 9;
    // Trigger areas, stairs, zones.
    static constexpr int TRIGGER = 10;
    // Player characters and enemies.
    static constexpr int ACTOR = 11;
    // Gives the layers their names (idempotent).
    static void Name();
};

class WorldLoader : public Component {
public:
    static constexpr int LOADING_PROGRESS_JSON = 10;
    static constexpr int LOADING_PROGRESS_WORLDSCENE = 60;
    static constexpr int LOADING_PROGRESS_GRAPH = 20;
    static constexpr int LOADING_PROGRESS_WORLDMANAGER = 10;
    static constexpr const char* NO_SPAWNERS_MESSAGE = "Invalid map: No player spawners found!";
    static constexpr const char* NO_SPAWNERS_ERROR = "No player spawners found";
    // Start of the error of a map that breaks a size limit (the limit follows); shown as it is.
    static constexpr const char* INVALID_MAP_PREFIX = "Invalid map: ";

    // The catalogue; the installed one unless replaced.
    mapdata::PropsList propsList = mapdata::PropsList::Default();
    // Scene added on top of the game scene; must be registered with the scene manager.
    std::string worldSceneName = "WorldScene";
    // Template of a floor (FloorData on its root, the children of the floor structure).
    std::string floorTemplate = "Floor";
    // Obstacle layers of the path-finding grids.
    std::uint32_t pathfindingMask = (1u << WorldLayers::OBSTACLE) | (1u << WorldLayers::DOOR);
    Ref<WorldManager> worldManager;
    // Templates to build from (borrowed); the game's library by default.
    TemplateLibrary* templates = nullptr;
    // Path-finding service (borrowed); null uses the active one, or one owned by the loader.
    PathfindingSystem* pathfinding = nullptr;
    // Wall time CreateObjects may spend in one frame before yielding to the frame loop.
    double frameBudgetSeconds = 0.008;

    // A load begins.
    static Event<> onLoadWorldStart;
    // A load finished; carries the loaded record.
    static Event<const mapdata::World&> onLoadWorldSuccess;
    // A progress increment (not a total).
    static Event<int> onLoadWorldProgress;
    // A load failed; carries the error text (NO_SPAWNERS_ERROR for a map without survivor
    // spawns, whose dialog text is NO_SPAWNERS_MESSAGE; INVALID_MAP_PREFIX and the limit for a
    // map past the size limits, refused before anything is built).
    static Event<const std::string&> onLoadWorldError;

    // ---- seams (empty: the real services) ----
    // Fetches the player's statistics, then calls next (on success or failure). Empty: the
    // backend's StatManager::main.
    std::function<void(std::function<void()> next)> getStats;
    // The map of the current session. Empty: the play-test world of the network manager's
    // session options, else the map list's entry for the room's map; null when there is none.
    std::function<std::shared_ptr<const mapdata::World>()> sessionWorld;
    // True when a room was joined (the network manager has session options). Read on Awake:
    // set it on a loader whose object is still inactive.
    std::function<bool()> hasSessionOptions;

    // Built by the current load, in build order; emptied when the load's caller is done. A
    // destroyed object reads as null.
    std::vector<Ref<FloorData>> floorTransforms;
    std::vector<Ref<Portal>> portalData;
    std::vector<Ref<interaction::ExecutableBase>> allProps;
    std::vector<Ref<LightRenderer>> allLights;
    // A load is under way.
    bool isLoading = false;
    // Everything the current load instantiated, in creation order.
    std::vector<Ref<GameObject>> spawnedObjects;

    WorldLoader();
    ~WorldLoader() override;

    // Cleans up, subscribes Load to the room join and loads at once when a room is joined.
    void Awake() override;
    // Clears Engine::inGame, cleans up and unsubscribes.
    void OnDestroy() override;

    // Begins a load unless one is under way.
    void Load();
    // The whole pipeline; completes with the loaded record or fails with the error.
    Task<std::shared_ptr<const mapdata::World>> LoadWorld(
        std::shared_ptr<const mapdata::World> worldData);
    // Adds the world scene, then waits 100 ms.
    Task<void> LoadScene();
    // Removes the world scene if it is loaded.
    Task<void> UnloadWorld();
    // Builds every floor and object of world.
    Task<void> CreateObjects(std::shared_ptr<const mapdata::World> world);
    // Adds one grid graph per floor and scans them.
    Task<void> ProcessPathfinding(std::shared_ptr<const mapdata::World> currentWorld);
    // Instantiates the catalogue template for objectName and records it in spawnedObjects.
    GameObject& TryInstantiate(const std::string& objectName);
    // Destroys every spawned object, last first, and empties the list.
    void CleanupObjects();

    // The longest wall time one frame of CreateObjects spent in the last load (seconds).
    double LongestBuildSlice() const { return longestSlice_; }

    // Progress share of one floor: 60 / floors rounded half to even.
    static int FloorProgress(int floorCount);
    // Nodes of a grid side: n + round-half-even(1.5 n).
    static int GridNodes(int units);
    // "Floor {index + 1}".
    static std::string GridName(int floorIndex);

private:
    Task<void> LoadStat();
    // Runs getStats, or the backend's statistics fetch.
    void FetchStats(std::function<void()> next);
    // Runs sessionWorld, or reads the network manager's session options.
    std::shared_ptr<const mapdata::World> SessionWorld() const;
    // Empties the lists of the current load.
    void ClearBuildLists();
    void BuildEntity(const mapdata::Entity& e, const mapdata::Floor& f, GameObject& floorObj,
                     GameObject& portals, GameObject& interactive);
    void RemoveWorldScene();
    TemplateLibrary& Library() const;

    Subscription joinSub_;
    std::unique_ptr<PathfindingSystem> ownPathfinding_;
    std::unique_ptr<PhysicsGridCollision> gridCollision_;
    double longestSlice_ = 0.0;
};

// Registers the reflection table of WorldLoader.
void RegisterWorldLoader();

}  // namespace hf::world
