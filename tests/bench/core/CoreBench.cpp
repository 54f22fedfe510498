// Frame cost of many components, template instantiation and destruction, and allocations of a
// warmed-up task-queue chain.
#include <benchmark/benchmark.h>

#include "engine/core/Application.h"
#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"

#include "game/core/TaskManager.h"

#include "AllocationCounter.h"
#include "bench/common/BenchMain.h"

namespace hf {
namespace {

struct Empty : Component {
    void Update() override {}
};

// 10,000 active components with an empty Update; one frame of the whole loop at 60 Hz with the
// default fixed step (so some frames also run a fixed step over all of them).
void BM_FrameWithEmptyUpdates(benchmark::State& state) {
    Application app(ApplicationOptions{.headless = true, .fixedFrameTime = 1.0f / 60.0f});
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
        GameObject::Create("E").AddComponent<Empty>();
    app.RunFrame();  // Start
    for (auto _ : state)
        app.RunFrame();
    state.counters["components"] = count;
}
BENCHMARK(BM_FrameWithEmptyUpdates)->Arg(10000)->Unit(benchmark::kMicrosecond);

struct Part : Component {
    int hp = 0;
    float speed = 0;
    std::string label;
    Vec3 offset;
    Ref<GameObject> target;
};
struct Light : Component {
    Color color;
    float radius = 0;
};

// A template of 10 objects and 15 components: a root with 9 children, one Part on every
// object and a Light on five of them, with field values and a reference.
void RegisterBenchTemplate(TemplateLibrary& lib) {
    Reflect<Part>("BenchPart")
        .Field("hp", &Part::hp)
        .Field("speed", &Part::speed)
        .Field("label", &Part::label)
        .Field("offset", &Part::offset)
        .Field("target", &Part::target)
        .Register();
    const ComponentType& light = Reflect<Light>("BenchLight")
                                     .Field("color", &Light::color)
                                     .Field("radius", &Light::radius)
                                     .Register();
    const ComponentType* part = TypeRegistry::Instance().Find("BenchPart");
    auto makePart = [part](int i) {
        TemplateComponent c{part, true, {}};
        c.fields.push_back({part->FindField("hp"), FieldValue{100 + i}, {}});
        c.fields.push_back({part->FindField("speed"), FieldValue{1.5f}, {}});
        c.fields.push_back({part->FindField("label"), FieldValue{std::string("part")}, {}});
        c.fields.push_back({part->FindField("offset"), FieldValue{Vec3{1, 2, 0}}, {}});
        return c;
    };
    ObjectTemplate t;
    t.name = "Bench";
    t.root.name = "Root";
    t.root.components.push_back(makePart(0));
    t.root.components.back().fields.push_back(
        {part->FindField("target"), FieldValue{}, std::string("Child3")});
    for (int i = 1; i < 10; ++i) {
        TemplateNode n;
        n.name = "Child" + std::to_string(i);
        n.position = {static_cast<float>(i), 0, 0};
        n.components.push_back(makePart(i));
        if (i <= 5) {
            TemplateComponent l{&light, true, {}};
            l.fields.push_back({light.FindField("color"), FieldValue{Color{1, 0.5f, 0, 1}}, {}});
            l.fields.push_back({light.FindField("radius"), FieldValue{3.0f}, {}});
            n.components.push_back(l);
        }
        t.root.children.push_back(n);
    }
    lib.RegisterTemplate(t);
}

void BM_InstantiateTemplate(benchmark::State& state) {
    Application app;
    TemplateLibrary lib;
    RegisterBenchTemplate(lib);
    std::vector<GameObject*> made;
    for (auto _ : state) {
        made.push_back(&lib.Instantiate("Bench"));
        if (made.size() == 256) {
            state.PauseTiming();
            for (GameObject* go : made)
                Destroy(*go);
            app.FlushDestroyed();
            made.clear();
            state.ResumeTiming();
        }
    }
    state.counters["objects"] = 10;
    state.counters["components"] = 15;
}
BENCHMARK(BM_InstantiateTemplate)->Unit(benchmark::kMicrosecond);

void BM_DestroyTemplate(benchmark::State& state) {
    Application app;
    TemplateLibrary lib;
    RegisterBenchTemplate(lib);
    std::vector<GameObject*> made;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 64; ++i)
            made.push_back(&lib.Instantiate("Bench"));
        state.ResumeTiming();
        for (GameObject* go : made)
            Destroy(*go);
        app.FlushDestroyed();
        made.clear();
    }
    state.SetItemsProcessed(state.iterations() * 64);
    state.counters["us_per_tree"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 64),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DestroyTemplate)->Unit(benchmark::kMicrosecond);

// A floor-like tree: one root with N children, destroyed at once (must scale linearly).
void BM_DestroyWideTree(benchmark::State& state) {
    Application app;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        GameObject& root = GameObject::Create("Floor");
        for (int i = 0; i < n; ++i)
            GameObject::Create("Tile", &root.transform()).AddComponent<Empty>();
        state.ResumeTiming();
        Destroy(root);
        app.FlushDestroyed();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_DestroyWideTree)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond)->Complexity();

// Unloading a scene of N root objects.
void BM_UnloadSceneOfRoots(benchmark::State& state) {
    Application app;
    const int n = static_cast<int>(state.range(0));
    app.scenes().RegisterScene("Many", [n](Scene&) {
        for (int i = 0; i < n; ++i)
            GameObject::Create("Root").AddComponent<Empty>();
    });
    for (auto _ : state) {
        state.PauseTiming();
        Scene& s = app.scenes().LoadScene("Many", LoadSceneMode::Additive);
        state.ResumeTiming();
        app.scenes().UnloadScene(s);
        app.FlushDestroyed();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_UnloadSceneOfRoots)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond)->Complexity();

// The patrol-style chain the enemy builds every few seconds, run to completion on a warmed-up
// manager; reports allocations per chain (must be 0).
void BM_TaskQueueChainWarm(benchmark::State& state) {
    Application app;
    auto& tm = GameObject::Create("Tasks").AddComponent<core::TaskManager>();
    int counter = 0;
    auto run = [&] {
        tm.WaitFor(0.1f)
            .Then([&counter] { ++counter; })
            .ThenWaitFor(0)
            .ThenWaitUntil([&counter](float t) { return t > 0.05f || counter < 0; })
            .Then([&counter] { ++counter; });
        while (tm.RunningCount() > 0)
            tm.Tick(0.05f);
    };
    // The first chain must allocate (a new queue and steps), or the counter itself is broken.
    const long long coldStart = AllocationCount();
    run();
    const long long cold = AllocationCount() - coldStart;
    for (int i = 0; i < 4; ++i)
        run();  // warm the caches
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = AllocationCount();
        run();
        allocations += AllocationCount() - before;
    }
    benchmark::DoNotOptimize(counter);
    state.counters["allocs_per_chain"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["allocs_first_chain"] = static_cast<double>(cold);
    if (cold == 0)
        state.SkipWithError("the allocation counter saw nothing: its replacement is not linked");
    if (allocations != 0)
        state.SkipWithError("a warmed-up task-queue chain allocated memory");
}
BENCHMARK(BM_TaskQueueChainWarm)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace hf

HF_BENCHMARK_MAIN()
