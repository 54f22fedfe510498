// Grids against physics: scanning five 200 × 200 grids (five 80 × 80 floors full of
// colliders, 0.4 units per node, a 0.12-unit test circle) and updating one door's box.
#include <benchmark/benchmark.h>

#include "engine/core/Application.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsGridCollision.h"

#include "bench/common/BenchMain.h"
#include "bench/physics/FloorScene.h"

namespace {

using namespace hf;

// Builds the whole world in its constructor, so each benchmark sets one up before its timed loop.
// Members initialise in declaration order, and that order matters: physics is obtained from app,
// and tester is built on physics. One benchmark times full scans; the other scans once untimed,
// then times small updates on the scanned grids.
struct FiveFloors {
    Application app{ApplicationOptions{.headless = true}};
    Physics2D& physics = Physics2D::Of(app);
    PhysicsGridCollision tester{physics};
    PathfindingSystem paths;
    int colliders = 0;

    FiveFloors() {
        paths.SetCollisionTester(&tester);
        for (int f = 0; f < 5; ++f) {
            // Floors are 80 units wide but start 100 apart, so neighbours stay clear of each
            // other; index 2 starts at x = 200.
            Vec2 origin{f * 100.0f, 0.0f};
            colliders += bench::BuildFloor(origin, 11 + f);
            GridGraph& g = paths.AddGridGraph();
            g.name = "Floor " + std::to_string(f + 1);
            g.rotation = GridGraph::ROTATION_2D;
            // 200 nodes × 0.4 units is 80, so an offset of 40 centres the grid on its floor.
            g.center = {origin.x + 40.0f, origin.y + 40.0f, 0.0f};
            g.SetDimensions(200, 200, 0.4f);
            // Measured in nodes: 0.3 × 0.4 units gives the 0.12-unit circle.
            g.collision.diameter = 0.3f;
            g.collision.mask = (1u << bench::WALL_LAYER) | (1u << bench::PROP_LAYER);
            g.cutCorners = false;
        }
        physics.SyncTransforms();
    }
};

void BM_ScanFiveGrids(benchmark::State& state) {
    FiveFloors world;
    for (auto _ : state)
        world.paths.Scan();
    // Counted after the timed loop, so it adds nothing to the scan time.
    int blocked = 0;
    for (int f = 0; f < 5; ++f) {
        const GridGraph& g = world.paths.Graph(f);
        for (int z = 0; z < g.Depth(); ++z)
            for (int x = 0; x < g.Width(); ++x)
                blocked += !g.IsWalkable(x, z);
    }
    state.counters["colliders"] = world.colliders;
    state.counters["blocked_nodes"] = blocked;
}
BENCHMARK(BM_ScanFiveGrids)->Unit(benchmark::kMillisecond);

void BM_DoorUpdate(benchmark::State& state) {
    FiveFloors world;
    world.paths.Scan();
    // A door leaf in the doorway of the wall at x = 8 on the third floor.
    const Bounds2 door{{200.0f + 8.0f, 4.0f}, {0.3f, 1.2f}};
    // Flips after each update, so blocking and unblocking alternate and the reported time averages
    // the two.
    bool walkable = false;
    for (auto _ : state) {
        world.paths.UpdateGraphs(door, walkable, /*redoPhysicsCheck=*/true);
        walkable = !walkable;
    }
}
BENCHMARK(BM_DoorUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

HF_BENCHMARK_MAIN()
