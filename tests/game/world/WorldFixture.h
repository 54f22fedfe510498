// A game scene with a world loader and manager, driven frame by frame on the fixed frame time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"

#include "game/core/Engine.h"
#include "game/mapdata/MapRecords.h"
#include "game/world/IActor.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"
#include "game/world/WorldScene.h"

namespace hf::world::test {

// The templates folder, loaded once per process. Files of other modules whose components are
// not linked here may fail to load; the catalogue's own templates are checked by a test.
inline TemplateLibrary& CatalogueTemplates() {
    static TemplateLibrary* lib = [] {
        auto* l = new TemplateLibrary();
        LoadWorldTemplates(*l);
        return l;
    }();
    return *lib;
}

// A map record builder for tests.
struct MapBuilder {
    mapdata::World world;
    int nextId = 1;

    MapBuilder& Floor(int index, int w, int h, float x = 0, bool hidden = false) {
        mapdata::Floor f;
        f.index = index;
        f.width = w;
        f.height = h;
        f.hiddenFloor = hidden;
        f.position = {x, 0};
        world.worldData.push_back(f);
        return *this;
    }
    // Adds an entity to the floor record at position `floor` of the list.
    mapdata::Entity& AddTo(std::size_t floor, const std::string& name, float x, float y) {
        mapdata::Entity e;
        e.objectName = name;
        e.id = nextId++;
        e.position = {x, y, 0};
        world.worldData.at(floor).props.push_back(e);
        return world.worldData.at(floor).props.back();
    }
    // Adds an entity to the last floor record.
    mapdata::Entity& Add(const std::string& name, float x, float y) {
        return AddTo(world.worldData.size() - 1, name, x, y);
    }
    MapBuilder& Spawn(float x, float y, int floor = 0) {
        mapdata::PlayerSpawnPoint p;
        p.position = {x, y, 0};
        p.floor = floor;
        world.playerSpawnPoints.push_back(p);
        return *this;
    }
    MapBuilder& Enemy(int id, mapdata::EnemySpawnPoint::SpawnType type, std::string enemy = "") {
        mapdata::EnemySpawnPoint e;
        e.id = id;
        e.spawnType = type;
        e.enemyType = std::move(enemy);
        world.enemySpawnPoints.push_back(e);
        return *this;
    }
    std::shared_ptr<const mapdata::World> Build() const {
        return std::make_shared<const mapdata::World>(world);
    }
};

// An actor whose state the test sets; records what the world asked of it.
class TestActor : public Component, public IActor {
public:
    ActorState state;
    std::vector<std::pair<int, bool>> floorRequests;
    int escapes = 0;

    ActorState GetActorState() const override { return state; }
    void RequestFloorChange(int floor, bool keepPosition) override {
        floorRequests.push_back({floor, keepPosition});
    }
    void Escape() override { ++escapes; }
};

class WorldFixture : public ::testing::Test {
protected:
    void SetUp() override {
        core::Engine::inGame = false;
        RegisterWorldComponents();
        RegisterWorldScene(app);
        subs += WorldLoader::onLoadWorldStart.Subscribe([this] { ++starts; });
        subs +=
            WorldLoader::onLoadWorldProgress.Subscribe([this](int p) { progress.push_back(p); });
        subs += WorldLoader::onLoadWorldSuccess.Subscribe(
            [this](const mapdata::World&) { ++successes; });
        subs += WorldLoader::onLoadWorldError.Subscribe(
            [this](const std::string& e) { errors.push_back(e); });

        GameObject& managerObj = GameObject::Create("World Manager");
        spawner = &managerObj.AddComponent<PlayerSpawner>();
        manager = &managerObj.AddComponent<WorldManager>();
        manager->playerSpawner = spawner;
        manager->net.instantiate = [this](const std::string& prefab, Vec3 p, float, int,
                                          const protocol::ValueList&) {
            spawnedPlayers.push_back({prefab, p});
        };
        manager->net.instantiateRoomObject = [this](const std::string& prefab, Vec3 p, float, int,
                                                    const protocol::ValueList& data) {
            roomObjects.push_back({prefab, p});
            roomObjectData.push_back(data);
        };
        manager->leaveRoom = [this] { ++leftRoom; };
        manager->pickSpawnIndex = [](std::size_t) { return std::size_t{0}; };
    }
    void TearDown() override {
        subs.Clear();
        core::Engine::inGame = false;
        core::Engine::isMapEditorActive = false;
    }

    // Adds the loader; it loads at once when joined() says a room is already joined.
    WorldLoader& MakeLoader(std::function<bool()> joined = [] { return false; }) {
        GameObject& go = GameObject::Create("World Loader");
        // Inactive until the seams are set: Awake reads them.
        go.SetActive(false);
        auto& l = go.AddComponent<WorldLoader>();
        l.templates = &CatalogueTemplates();
        l.worldManager = manager;
        l.getStats = [](std::function<void()> next) { next(); };
        l.hasSessionOptions = std::move(joined);
        l.sessionWorld = [this] { return world; };
        loader = &l;
        go.SetActive(true);
        return l;
    }

    // Runs frames until the load ends (success or error) or maxFrames passed.
    void RunUntilDone(int maxFrames = 600) {
        for (int i = 0; i < maxFrames && successes + static_cast<int>(errors.size()) == 0; ++i)
            app.RunFrame();
        app.RunFrame();
    }

    // Loads world with a fresh loader and runs it to the end.
    void LoadAndRun(std::shared_ptr<const mapdata::World> w) {
        world = std::move(w);
        MakeLoader().Load();
        RunUntilDone();
    }

    struct Created {
        std::string prefab;
        Vec3 position;
    };

    Application app;
    std::shared_ptr<const mapdata::World> world;
    WorldLoader* loader = nullptr;
    WorldManager* manager = nullptr;
    PlayerSpawner* spawner = nullptr;
    SubscriptionSet subs;
    int starts = 0;
    int successes = 0;
    int leftRoom = 0;
    std::vector<int> progress;
    std::vector<std::string> errors;
    std::vector<Created> spawnedPlayers;
    std::vector<Created> roomObjects;
    std::vector<protocol::ValueList> roomObjectData;
};

}  // namespace hf::world::test
