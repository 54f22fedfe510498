// Loading a large map: five floors of 80 x 80 with 3,000 objects, from the map text to a
// scanned world, on the engine's fixed frame clock (the fixed waits cost no wall time here).
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/core/Application.h"
#include "engine/core/Coroutine.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/pathfinding/PathfindingSystem.h"

#include "game/mapdata/MapRecords.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"
#include "game/world/WorldScene.h"

#include "bench/common/BenchMain.h"

namespace {

using namespace hf;
using namespace hf::world;

// The library is filled on the first call and held by a static pointer that is never deleted, so
// repeated calls share one instance. The benchmark calls this before its timed loop, which keeps
// template loading out of the measurement.
TemplateLibrary& Templates() {
    static TemplateLibrary* lib = [] {
        auto* l = new TemplateLibrary();
        LoadWorldTemplates(*l);
        return l;
    }();
    return *lib;
}

// Five 80 x 80 floors side by side, 600 objects each: tiles, walls, furniture, lights, doors,
// generators, decals, stairs.
std::string BigMapText() {
    mapdata::World w;
    w.mapInfo.mapName = "Benchmark";
    w.mapInfo.mapID = "bench";
    int id = 1;
    const char* kinds[] = {"Wall",      "Wall",         "Wall",      "Crate",
                           "Chair",     "Wooden Table", "Bookshelf", "Door",
                           "Generator", "Blood Decal",  "Barrel",    "Locker"};
    for (int f = 0; f < 5; ++f) {
        mapdata::Floor fl;
        fl.index = f;
        fl.width = 80;
        fl.height = 80;
        // Floors are 80 wide and their positions lie 100 apart, which leaves a gap of 20 between
        // neighbours.
        fl.position = {f * 100.0f, 0};
        for (int i = 0; i < 600; ++i) {
            mapdata::Entity e;
            e.id = id++;
            // 7 shares no factor with 78, so x takes 78 different offsets (-39 to 38), while 13
            // divides 78, so y takes six (-39, -26, up to 26). The pair repeats every 78 objects.
            const float x = fl.position.x - 39 + static_cast<float>((i * 7) % 78);
            const float y = -39 + static_cast<float>((i * 13) % 78);
            e.position = {x, y, 0};
            e.scale = {1, 1, 1};
            // The first 16 entities are 20 x 20 tiles in a 4 x 4 grid with offsets -30, -10, 10
            // and 30, which together cover the 80 x 80 floor.
            if (i < 16) {
                e.objectName = "Floor Tile";
                e.resID = "wood_dark";
                e.scale = {20, 20, 0};
                e.position = {fl.position.x - 30 + (i % 4) * 20.0f, -30 + (i / 4) * 20.0f, 0};
            } else if (i == 16) {
                // The index is the same on every floor, so the stairs share one offset: 112 % 78 -
                // 39 = -5 and 208 % 78 - 39 = 13.
                e.objectName = f < 4 ? "Stairs Up" : "Stairs Down";
            } else if (i % 25 == 0) {
                e.objectName = "Ceiling Lamp";
                auto l = std::make_unique<mapdata::LightData>();
                l->lightSpriteID = "soft";
                e.objectData = std::move(l);
            } else {
                // 12 is even, so each slot of the table keeps one angle: slot 7, the door, always
                // gets 90 degrees.
                e.objectName = kinds[i % 12];
                e.angle = (i % 2) ? 90.0f : 0.0f;
            }
            fl.props.push_back(std::move(e));
        }
        w.worldData.push_back(std::move(fl));
    }
    mapdata::PlayerSpawnPoint p;
    p.position = {1, 1, 0};
    w.playerSpawnPoints.push_back(p);
    return mapdata::World::Write(w);
}

void BM_LoadFiveFloorsThreeThousandObjects(benchmark::State& state) {
    RegisterWorldComponents();
    TemplateLibrary& lib = Templates();
    const std::string text = BigMapText();
    double longestFrame = 0, longestSlice = 0, frames = 0, objects = 0;
    for (auto _ : state) {
        Application app;
        RegisterWorldScene(app);
        PathfindingSystem paths;
        GameObject& go = GameObject::Create("World Loader");
        auto& manager = go.AddComponent<WorldManager>();
        // The callback is empty, so calls made through it create nothing.
        manager.net.instantiate = [](const std::string&, Vec3, float, int,
                                     const protocol::ValueList&) {};
        auto& loader = go.AddComponent<WorldLoader>();
        loader.templates = &lib;
        loader.pathfinding = &paths;
        loader.worldManager = manager;
        bool done = false;
        // Parsing happens inside the loop and counts towards the measured time; only writing the
        // text is left out.
        auto world = std::make_shared<const mapdata::World>(mapdata::World::Read(text));
        // The lambda captures nothing on purpose of lifetime: its parameters are kept in the
        // coroutine's frame, whereas captures would die with the temporary lambda at the end of
        // this statement. The flag is a reference, set once LoadWorld has completed.
        loader.StartCoroutine(
            [](WorldLoader& l, std::shared_ptr<const mapdata::World> w, bool& flag) -> Task<void> {
                co_await l.LoadWorld(std::move(w));
                flag = true;
            }(loader, world, done));
        int n = 0;
        while (!done && n < 100000) {
            const auto t0 = std::chrono::steady_clock::now();
            app.RunFrame();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            longestFrame = std::max(longestFrame, ms);
            ++n;
        }
        // SkipWithError does not leave the loop body, so the lines below still run after a load
        // that hit the frame cap.
        if (!done)
            state.SkipWithError("the load did not finish");
        frames = n;
        // Objects of the built world (every template object, children included).
        objects = static_cast<double>(app.AllObjects().size());
        longestSlice = std::max(longestSlice, loader.LongestBuildSlice() * 1000.0);
        benchmark::DoNotOptimize(paths.GraphCount());
    }
    // The two "longest" values are maxima over all iterations; frames and scene_objects come from
    // the last one.
    state.counters["longest_frame_ms"] = longestFrame;
    state.counters["longest_build_slice_ms"] = longestSlice;
    state.counters["frames"] = frames;
    state.counters["scene_objects"] = objects;
}
BENCHMARK(BM_LoadFiveFloorsThreeThousandObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

HF_BENCHMARK_MAIN()
