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

#include "game/backend/StatManager.h"
#include "game/core/Engine.h"
#include "game/network/NetworkManager.h"
#include "game/session/SessionOptions.h"
#include "game/world/WorldManager.h"

namespace hf::world {

Event<> WorldLoader::onLoadWorldStart;
Event<const mapdata::World&> WorldLoader::onLoadWorldSuccess;
Event<int> WorldLoader::onLoadWorldProgress;
Event<const std::string&> WorldLoader::onLoadWorldError;

std::function<void(std::function<void()>)> WorldLoader::getStats = [](std::function<void()> next) {
    if (backend::StatManager* stats = backend::StatManager::main)
        stats->GetStats(std::move(next));
    else
        next();
};
std::function<void(const std::string&)> WorldLoader::showMessage = [](const std::string& text) {
    Log::Warning("MESSAGE: " + text);
};
std::function<std::shared_ptr<const mapdata::World>()> WorldLoader::sessionWorld =
    []() -> std::shared_ptr<const mapdata::World> {
    network::NetworkManager* nm = network::NetworkManager::Main();
    const session::SessionOptions* o = nm ? nm->sessionOptions() : nullptr;
    if (!o)
        return nullptr;
    if (o->testingWorld)
        return o->testingWorld;
    const mapdata::World* w = o->mapFileWorldData();
    return w ? std::make_shared<const mapdata::World>(*w) : nullptr;
};
std::function<bool()> WorldLoader::hasSessionOptions = [] {
    network::NetworkManager* nm = network::NetworkManager::Main();
    return nm != nullptr && nm->sessionOptions() != nullptr;
};

void WorldLayers::Name() {
    const std::pair<int, const char*> names[] = {
        {OBSTACLE, "Obstacle"}, {DOOR, "Door"}, {TRIGGER, "Trigger"}, {ACTOR, "Actor"}};
    for (const auto& [layer, name] : names) {
        if (LayerMask::LayerToName(layer).empty() && LayerMask::NameToLayer(name) < 0)
            LayerMask::SetLayerName(layer, name);
    }
}

WorldLoader::WorldLoader() = default;
WorldLoader::~WorldLoader() = default;

int WorldLoader::FloorProgress(int floorCount) {
    if (floorCount <= 0)
        return 0;
    const double share = static_cast<double>(LOADING_PROGRESS_WORLDSCENE) / floorCount;
    // Halves go to the even neighbour.
    const double lower = std::floor(share);
    const double frac = share - lower;
    long r = static_cast<long>(lower);
    if (frac > 0.5 || (frac == 0.5 && (r % 2) != 0))
        ++r;
    return static_cast<int>(r);
}

int WorldLoader::GridNodes(int units) {
    const double v = 1.5 * units;
    const double lower = std::floor(v);
    long r = static_cast<long>(lower);
    const double frac = v - lower;
    if (frac > 0.5 || (frac == 0.5 && (r % 2) != 0))
        ++r;
    return units + static_cast<int>(r);
}

std::string WorldLoader::GridName(int floorIndex) {
    return "Floor " + std::to_string(floorIndex + 1);
}

TemplateLibrary& WorldLoader::Library() const {
    return templates ? *templates : TemplateLibrary::Main();
}

void WorldLoader::Awake() {
    CleanupObjects();
    joinSub_ = network::NetworkManager::onJoinRoom.Subscribe([this] { Load(); });
    if (hasSessionOptions && hasSessionOptions())
        Load();
}

void WorldLoader::OnDestroy() {
    core::Engine::inGame = false;
    CleanupObjects();
    joinSub_.Reset();
}

void WorldLoader::Load() {
    if (isLoading)
        return;
    isLoading = true;
    onLoadWorldStart.Invoke();
    Ref<WorldLoader> self(this);
    getStats([self] {
        if (WorldLoader* l = self.Get())
            l->StartCoroutine(l->LoadStat());
    });
}

Task<void> WorldLoader::LoadStat() {
    std::shared_ptr<const mapdata::World> world = sessionWorld ? sessionWorld() : nullptr;
    if (!world) {
        // Without a map there is nothing to build: report it like any failed load.
        const std::string err = "Map data not found";
        Log::Error("LOADING WORLD: " + err);
        isLoading = false;
        core::Engine::inGame = false;
        onLoadWorldError.Invoke(err);
        throw std::runtime_error(err);
    }
    co_await LoadWorld(world);
    frameworkProps.clear();
    floorTransforms.clear();
    portalData.clear();
    allProps.clear();
    allLights.clear();
}

Task<std::shared_ptr<const mapdata::World>> WorldLoader::LoadWorld(
    std::shared_ptr<const mapdata::World> worldData) {
    core::Engine::inGame = false;
    isLoading = true;
    onLoadWorldProgress.Invoke(0);
    Log::Info("LOADING WORLD: START");
    floorTransforms.clear();
    allProps.clear();
    portalData.clear();
    allLights.clear();
    frameworkProps.clear();
    longestSlice_ = 0.0;

    std::exception_ptr error;
    try {
        if (!worldData || worldData->playerSpawnPoints.empty()) {
            if (showMessage)
                showMessage(NO_SPAWNERS_MESSAGE);
            throw std::runtime_error(NO_SPAWNERS_ERROR);
        }
        Log::Info("LOADING WORLD: loaded json");
        onLoadWorldProgress.Invoke(LOADING_PROGRESS_JSON);

        co_await LoadScene();
        Log::Info("LOADING WORLD: loaded worldscene");
        co_await WaitForSecondsRealtime(0.3f);

        co_await CreateObjects(worldData);
        Log::Info("LOADING WORLD: loaded objects");

        co_await ProcessPathfinding(worldData);
        Log::Info("LOADING WORLD: generated graphs");
        onLoadWorldProgress.Invoke(LOADING_PROGRESS_GRAPH);

        if (WorldManager* wm = worldManager.Get()) {
            wm->frameworkProps = frameworkProps;
            wm->Initialize(floorTransforms, allProps, worldData->playerSpawnPoints,
                           worldData->enemySpawnPoints, portalData, allLights);
        }
        Log::Info("WORLD MANAGER: OK");
        onLoadWorldProgress.Invoke(LOADING_PROGRESS_WORLDMANAGER);

        co_await WaitForSecondsRealtime(0.3f);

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
        // The lists point into the objects just destroyed.
        floorTransforms.clear();
        portalData.clear();
        allProps.clear();
        allLights.clear();
        frameworkProps.clear();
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
    core::Engine::inGame = true;
    co_return worldData;
}

Task<void> WorldLoader::LoadScene() {
    SceneManager& scenes = gameObject().application().scenes();
    scenes.LoadScene(worldSceneName, LoadSceneMode::Additive);
    co_await WaitForSecondsRealtime(0.1f);
}

void WorldLoader::RemoveWorldScene() {
    SceneManager& scenes = gameObject().application().scenes();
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
