// One physics step of a match: 8 players (dynamic bodies driven by velocity), 8 monsters
// (kinematic bodies moved along their paths by hand, each with a sensing trigger) and a floor
// of about 2,000 static colliders, with the door triggers that players walk through.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/core/Application.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

#include "bench/common/BenchMain.h"
#include "bench/physics/FloorScene.h"

namespace {

using namespace hf;

void BM_StepPlayersMonstersAndStaticFloor(benchmark::State& state) {
    Application app(
        ApplicationOptions{.headless = true, .fixedFrameTime = 0.02f, .fixedDeltaTime = 0.02f});
    Physics2D& physics = Physics2D::Of(app);
    int statics = bench::BuildFloor({0, 0}, 3);
    // Door triggers in every doorway of one row of rooms.
    for (int i = 0; i < 10; ++i) {
        GameObject& door = GameObject::Create("DoorTrigger");
        door.transform().SetPosition(Vec2{i * 8.0f + 4.0f, 8.0f});
        auto& box = door.AddComponent<BoxCollider2D>();
        box.SetSize({1.2f, 1.0f});
        box.SetIsTrigger(true);
        ++statics;
    }
    std::vector<Rigidbody2D*> players, monsters;
    for (int i = 0; i < 8; ++i) {
        GameObject& p = GameObject::Create("Player");
        p.transform().SetPosition(Vec2{4.0f + i * 8.0f, 4.0f});
        p.AddComponent<CircleCollider2D>().SetRadius(0.3f);
        auto& rb = p.AddComponent<Rigidbody2D>();
        rb.SetFreezeRotation(true);
        players.push_back(&rb);

        GameObject& m = GameObject::Create("Monster");
        m.transform().SetPosition(Vec2{4.0f + i * 8.0f, 12.0f});
        m.AddComponent<CircleCollider2D>().SetRadius(0.4f);
        auto& sense = GameObject::Create("Sense", &m.transform()).AddComponent<CircleCollider2D>();
        sense.SetRadius(2.0f);
        sense.SetIsTrigger(true);
        auto& mrb = m.AddComponent<Rigidbody2D>();
        mrb.SetBodyType(Rigidbody2D::BodyType::Kinematic);
        monsters.push_back(&mrb);
    }
    physics.SyncTransforms();
    int step = 0;
    for (auto _ : state) {
        float t = step * 0.02f;
        for (std::size_t i = 0; i < players.size(); ++i) {
            // Walk up and down through the doorway above each player's room.
            players[i]->SetVelocity({0.0f, 3.0f * std::sin(t + static_cast<float>(i))});
        }
        for (std::size_t i = 0; i < monsters.size(); ++i) {
            // A path follower moves the monster's transform each frame.
            Transform& tr = monsters[i]->transform();
            tr.SetPosition(Vec2{4.0f + i * 8.0f + std::sin(t) * 2.0f, 12.0f + std::cos(t) * 2.0f});
        }
        physics.Step(0.02f);
        ++step;
    }
    state.counters["static_colliders"] = statics;
    state.counters["colliders"] = physics.ColliderCount();
    state.counters["trigger_pairs"] = physics.TriggerPairCount();
}
BENCHMARK(BM_StepPlayersMonstersAndStaticFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

HF_BENCHMARK_MAIN()
