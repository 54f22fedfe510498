/*
 * Loads a world from start to finish and undoes a load that fails. Joining a room leads through
 * Load, the fetching of stats and LoadStat to LoadWorld, which checks the map, opens the world
 * scene, builds objects, then grids, and hands the results to the world manager. The build lists
 * carry those results between the steps, while spawnedObjects remembers what to destroy on
 * failure. Static events tell listeners about start, progress, success and error, and isLoading
 * keeps Load from starting a second run.
 */
#include "game/world/WorldLoader.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/PhysicsGridCollision.h"
#include "protocol/MapLimits.h"

#include "game/backend/StatManager.h"
#include "game/core/Engine.h"
#include "game/interaction/Executable.h"
#include "game/mapdata/MapCheck.h"
#include "game/network/NetworkManager.h"
#include "game/session/SessionOptions.h"
#include "game/world/FloorData.h"
#include "game/world/WorldManager.h"

namespace hf::world {

namespace {
// The objects of a list of handles that still exist, in order.
template <typename T>
std::vector<T*> Live(const std::vector<Ref<T>>& list) {
    // Building spans many frames, so an object may be gone by now. Dropping it closes the gap: of
    // three handles with the second dead, the third object moves to index 1.
    std::vector<T*> out;
    out.reserve(list.size());
    for (const Ref<T>& r : list) {
        if (T* t = r.Get())
            out.push_back(t);
    }
    return out;
}
}  // namespace

Event<> WorldLoader::onLoadWorldStart;
Event<const mapdata::World&> WorldLoader::onLoadWorldSuccess;
Event<int> WorldLoader::onLoadWorldProgress;
Event<const std::string&> WorldLoader::onLoadWorldError;

// Calls next once the stats are there. With neither a getStats function nor a stat manager it runs
// next at once, inside this call, so a load also works without a backend.
void WorldLoader::FetchStats(std::function<void()> next) {
    if (getStats)
        getStats(std::move(next));
    else if (backend::StatManager* stats = backend::StatManager::main)
        stats->GetStats(std::move(next));
    else
        next();
}

// The first source that applies wins: the sessionWorld function, then the session's testing world,
// then its map file. Null means there is no map, which LoadStat reports.
std::shared_ptr<const mapdata::World> WorldLoader::SessionWorld() const {
    if (sessionWorld)
        return sessionWorld();
    network::NetworkManager* nm = network::NetworkManager::Main();
    const session::SessionOptions* o = nm ? nm->sessionOptions() : nullptr;
    if (!o)
        return nullptr;
    if (o->testingWorld)
        return o->testingWorld;
    const mapdata::World* w = o->mapFileWorldData();
    // Copied, because the options hand out a bare pointer and the load runs on for many frames.
    return w ? std::make_shared<const mapdata::World>(*w) : nullptr;
}

// Empties the lists only; the objects they point to stay. LoadWorld leaves them filled on success,
// and LoadStat clears them afterwards.
void WorldLoader::ClearBuildLists() {
    floorTransforms.clear();
    portalData.clear();
    allProps.clear();
    allLights.clear();
}

void WorldLayers::Name() {
    const std::pair<int, const char*> names[] = {
        {OBSTACLE, "Obstacle"}, {DOOR, "Door"}, {TRIGGER, "Trigger"}, {ACTOR, "Actor"}};
    for (const auto& [layer, name] : names) {
        // Names a layer only if both the layer and the name are free, so names set elsewhere win.
        // If "Door" already belongs to another layer, DOOR stays unnamed.
        if (LayerMask::LayerToName(layer).empty() && LayerMask::NameToLayer(name) < 0)
            LayerMask::SetLayerName(layer, name);
    }
}

// Defined here, where PathfindingSystem and PhysicsGridCollision are complete types, as the
// unique_ptr members need to delete them.
WorldLoader::WorldLoader() = default;
WorldLoader::~WorldLoader() = default;

int WorldLoader::FloorProgress(int floorCount) {
    if (floorCount <= 0)
        return 0;
    const double share = static_cast<double>(LOADING_PROGRESS_WORLDSCENE) / floorCount;
    // Halves go to the even neighbour.
    const double lower = std::floor(share);
    // A share of 12.5 has an even lower part and gives 12, 13.5 gives 14, and 12.6 gives 13.
    const double frac = share - lower;
    long r = static_cast<long>(lower);
    if (frac > 0.5 || (frac == 0.5 && (r % 2) != 0))
        ++r;
    return static_cast<int>(r);
}

int WorldLoader::GridNodes(int units) {
    return static_cast<int>(protocol::GridNodesOf(units));
}

// Counts from one for readers: index 0 becomes "Floor 1".
std::string WorldLoader::GridName(int floorIndex) {
    return "Floor " + std::to_string(floorIndex + 1);
}

TemplateLibrary& WorldLoader::Library() const {
    return templates ? *templates : TemplateLibrary::Main();
}

void WorldLoader::Awake() {
    CleanupObjects();
    // Subscribes before asking whether a room is already joined, so a join cannot slip in between.
    // If both paths call Load, isLoading stops the second.
    joinSub_ = network::NetworkManager::onJoinRoom.Subscribe([this] { Load(); });
    bool joined = false;
    if (hasSessionOptions) {
        joined = hasSessionOptions();
    } else {
        network::NetworkManager* nm = network::NetworkManager::Main();
        joined = nm != nullptr && nm->sessionOptions() != nullptr;
    }
    if (joined)
        Load();
}

void WorldLoader::OnDestroy() {
    core::Engine::inGame = false;
    CleanupObjects();
    // The handler holds a bare this, so the subscription must not outlast the loader.
    joinSub_.Reset();
}

void WorldLoader::Load() {
    if (isLoading)
        return;
    // Set before the stats are fetched, which may take a while; a second join in that time is
    // ignored.
    isLoading = true;
    onLoadWorldStart.Invoke();
    // The stats may arrive after the loader is destroyed. The handle is then empty and the
    // callback does nothing.
    Ref<WorldLoader> self(this);
    FetchStats([self] {
        if (WorldLoader* l = self.Get())
            l->StartCoroutine(l->LoadStat());
    });
}

Task<void> WorldLoader::LoadStat() {
    std::shared_ptr<const mapdata::World> world = SessionWorld();
    if (!world) {
        // Without a map there is nothing to build: report it like any failed load.
        const std::string err = "Map data not found";
        Log::Error("LOADING WORLD: " + err);
        // Cleared before the event, so a listener may call Load again from its handler.
        isLoading = false;
        core::Engine::inGame = false;
        onLoadWorldError.Invoke(err);
        throw std::runtime_error(err);
    }
    co_await LoadWorld(world);
    // Reached only after a successful load, since LoadWorld rethrows its errors.
    ClearBuildLists();
}

// Returns the world it was given once all is built. On failure it cleans up, reports the error
// through the event and throws it on to the awaiter.
Task<std::shared_ptr<const mapdata::World>> WorldLoader::LoadWorld(
    std::shared_ptr<const mapdata::World> worldData) {
    core::Engine::inGame = false;
    isLoading = true;
    onLoadWorldProgress.Invoke(0);
    Log::Info("LOADING WORLD: START");
    ClearBuildLists();
    longestSlice_ = 0.0;

    // Keeps the original exception, so that cleanup and report come first and the awaiter still
    // gets the same one.
    std::exception_ptr error;
    try {
        // A null world gets the same error as a map without player spawn points.
        if (!worldData || worldData->playerSpawnPoints.empty())
            throw std::runtime_error(NO_SPAWNERS_ERROR);
        // Floors past the limits would take gigabytes of grids and frames of building: refuse
        // them before anything is built.
        if (std::string broken = mapdata::CheckMapLimits(*worldData); !broken.empty())
            throw std::runtime_error(INVALID_MAP_PREFIX + broken);
        Log::Info("LOADING WORLD: loaded json");
        onLoadWorldProgress.Invoke(LOADING_PROGRESS_JSON);

        // Must come before CreateObjects, which looks up "Root" and "Floors" in the loaded scenes.
        co_await LoadScene();
        Log::Info("LOADING WORLD: loaded worldscene");
        co_await WaitForSecondsRealtime(0.3f);

        co_await CreateObjects(worldData);
        Log::Info("LOADING WORLD: loaded objects");

        co_await ProcessPathfinding(worldData);
        Log::Info("LOADING WORLD: generated graphs");
        onLoadWorldProgress.Invoke(LOADING_PROGRESS_GRAPH);

        if (WorldManager* wm = worldManager.Get()) {
            wm->Initialize(Live(floorTransforms), Live(allProps), worldData->playerSpawnPoints,
                           worldData->enemySpawnPoints, Live(portalData), Live(allLights));
        }
        Log::Info("WORLD MANAGER: OK");
        onLoadWorldProgress.Invoke(LOADING_PROGRESS_WORLDMANAGER);

        co_await WaitForSecondsRealtime(0.3f);

        // Still inside the try and before spawnedObjects is emptied: if a listener throws, the
        // load counts as failed and the objects are still removed.
        onLoadWorldSuccess.Invoke(*worldData);
        Log::Info("LOADING WORLD: OK");
        isLoading = false;
        // The objects now belong to the world.
        spawnedObjects.clear();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        CleanupObjects();
        ClearBuildLists();
        RemoveWorldScene();
        std::string text = "unknown error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
        }
        Log::Error("LOADING WORLD: FAILED: " + text);
        onLoadWorldError.Invoke(text);
        isLoading = false;
        core::Engine::inGame = false;
        std::rethrow_exception(error);
    }
    // Reached only when every step has succeeded; both failure paths leave inGame false.
    core::Engine::inGame = true;
    co_return worldData;
}

Task<void> WorldLoader::LoadScene() {
    SceneManager& scenes = gameObject().application().scenes();
    // Additive, so the scenes already open stay open beside the world's.
    scenes.LoadScene(worldSceneName, LoadSceneMode::Additive);
    co_await WaitForSecondsRealtime(0.1f);
}

void WorldLoader::RemoveWorldScene() {
    SceneManager& scenes = gameObject().application().scenes();
    // A load can fail before the scene is opened, for example on a map over the limits, so there
    // may be nothing to unload.
    if (scenes.GetSceneByName(worldSceneName)) {
        Log::Info("UNLOADING WORLD SCENE");
        scenes.UnloadScene(worldSceneName);
    }
}

Task<void> WorldLoader::UnloadWorld() {
    RemoveWorldScene();
    co_return;
}

void RegisterWorldLoader() {
    // The mask is unsigned but travels as an Int, so a mask with the top bit set shows as negative
    // and turns back into the same bits: -1 stands for all 32 layers. A value of another type is
    // ignored.
    Reflect<WorldLoader>("WorldLoader")
        .Field("worldSceneName", &WorldLoader::worldSceneName)
        .Field("floorTemplate", &WorldLoader::floorTemplate)
        .Field("worldManager", &WorldLoader::worldManager)
        .Property(
            "pathfindingMask", FieldKind::Int,
            [](const WorldLoader& l) -> FieldValue { return static_cast<int>(l.pathfindingMask); },
            [](WorldLoader& l, const FieldValue& v) {
                if (auto* p = std::get_if<int>(&v))
                    l.pathfindingMask = static_cast<std::uint32_t>(*p);
            })
        .Register();
}

}  // namespace hf::world
