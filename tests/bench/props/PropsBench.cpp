// Props under load: one door's path-finding update on a floor of 80 x 80 units (a 200 x 200
// grid at the world's 0.4 node spacing, obstacle test by the physics world), and the props'
// per-frame cost in a world of 200 doors (each with its enemy volume) and 50 generators.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsGridCollision.h"

#include "game/props/Door.h"
#include "game/props/DoorInteractionTrigger.h"
#include "game/props/Generator.h"

#include "bench/common/BenchMain.h"

namespace {

using namespace hf;

props::Door& MakeDoor(Vec3 at, int id) {
    GameObject& go = GameObject::Create("door");
    go.transform().SetPosition(at);
    GameObject& leaf = GameObject::Create("Leaf", &go.transform());
    leaf.AddComponent<BoxCollider2D>().SetSize({1.0f, 0.25f});
    GameObject& zone = GameObject::Create("Enemy Zone", &go.transform());
    auto& box = zone.AddComponent<BoxCollider2D>();
    box.SetSize({1.0f, 1.4f});
    box.SetIsTrigger(true);
    props::Door& d = go.AddComponent<props::Door>();
    d.leaf = leaf;
    d.SetID(id);
    zone.AddComponent<props::DoorInteractionTrigger>();
    return d;
}

// Opening and closing one door of an 80 x 80 floor: each is one update of the grid nodes
// inside the door's box (obstacle test redone, then the walkability set).
void BM_DoorGridUpdate(benchmark::State& state) {
    Application app;
    PathfindingSystem ps;
    PhysicsGridCollision tester(Physics2D::Of(app));
    ps.SetCollisionTester(&tester);
    GridGraph& g = ps.AddGridGraph();
    g.center = {0, 0, 0};
    g.collision.diameter = 0.3f;
    g.SetDimensions(200, 200, 0.4f);
    // Walls around the doorway, so the obstacle test has something to find.
    for (float x : {-3.0f, 3.0f}) {
        GameObject& w = GameObject::Create("wall");
        w.transform().SetPosition({x, 0, 0});
        w.AddComponent<BoxCollider2D>().SetSize({5.0f, 0.3f});
    }
    props::Door& d = MakeDoor({0.25f, 0.1f, 0}, 1);
    app.RunFrame();
    ps.Scan();
    d.Initialize();
    GraphUpdate probe;
    probe.bounds = d.bounds;
    probe.modifyWalkability = true;
    const int nodes = g.Update(probe, &tester);
    if (nodes == 0)
        state.SkipWithError("the door's box holds no grid node");
    state.counters["nodes"] = nodes;
    bool open = false;
    for (auto _ : state) {
        open = !open;
        d.interactPosition = {0, 1};
        if (open)
            d.Open(nullptr);
        else
            d.Close(nullptr);
        benchmark::DoNotOptimize(g.IsWalkable(100, 100));
    }
    if (d.isOpen() != open)
        state.SkipWithError("the door did not follow");
}
BENCHMARK(BM_DoorGridUpdate)->Unit(benchmark::kMicrosecond);

// One frame of a world whose props are 200 doors and 50 generators (the frame's fixed cost
// of the application included; see BM_EmptyFrame).
void BM_PropsFrame(benchmark::State& state) {
    Application app;
    const bool withProps = state.range(0) != 0;
    if (withProps) {
        for (int i = 0; i < 200; ++i)
            MakeDoor({static_cast<float>(i % 20) * 4.0f, static_cast<float>(i / 20) * 4.0f, 0},
                     i + 1);
        for (int i = 0; i < 50; ++i) {
            GameObject& go = GameObject::Create("generator");
            go.transform().SetPosition({static_cast<float>(i) * 3.0f, -10.0f, 0});
            go.AddComponent<BoxCollider2D>().SetSize({1.2f, 0.9f});
            go.AddComponent<props::Generator>().SetID(1000 + i);
        }
    }
    app.RunFrame(1.0f / 60.0f);
    for (auto _ : state)
        app.RunFrame(1.0f / 60.0f);
}
BENCHMARK(BM_PropsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

HF_BENCHMARK_MAIN()
