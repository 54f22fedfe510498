// Frame cost of the hunt: the whole game update with 8 survivors and 4 monsters chasing on a
// five-floor map of 80 x 80 units (path searches, perception scans and line casts included),
// and one perception scan of a monster with 8 survivors in its vision list.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"
#include "engine/pathfinding/PathFollower.h"
#include "engine/pathfinding/PathfindingComponents.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsGridCollision.h"
#include "engine/render/RenderComponents.h"

#include "game/ai/AiComponents.h"
#include "game/ai/Enemy.h"
#include "game/ai/EnemyData.h"
#include "game/ai/EnemySensors.h"
#include "game/input/InputManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"
#include "game/world/WorldScene.h"

#include "bench/common/BenchMain.h"

namespace {

using hf::Vec2;
using hf::Vec3;
using hf::ai::Enemy;
using hf::player::PlayerCharacter;

// Builds a headless world of walled floors with path grids, survivors and monsters, then times
// either whole frames or single perception scans in it. Constructing a Hunt does all the setup
// outside the timed loops, and its order matters: components are registered before templates are
// used, and walls stand before the grids are scanned. The chase benchmark then advances the world
// through Step, while the scan benchmarks arrange it once in TimeScans and leave it still.
constexpr int FLOORS = 5;
constexpr float SIZE = 80.0f;
// Wider than a floor, so neighbours never touch: floor 0 covers x from -40 to 40 and floor 1 from
// 60 to 140.
constexpr float SPACING = 100.0f;
constexpr float DT = 1.0f / 60.0f;

struct Hunt {
    // The ring has eight places, so up to eight survivors and four monsters start apart; more
    // would overlap.
    explicit Hunt(int survivors, int monsters) {
        hf::Log::SetLevel(hf::LogLevel::Warning);
        hf::RegisterPhysicsComponents();
        hf::RegisterRenderComponents();
        hf::RegisterPathfindingComponents();
        hf::RegisterAnimComponents();
        hf::world::RegisterWorldComponents();
        PlayerCharacter::RegisterComponents();
        hf::ai::RegisterAiComponents();
        // This is static and outlives a Hunt, so input left by earlier code is cleared.
        hf::core::InputManager::movement = Vec2::Zero();
        templates.LoadFile(std::string(HF_ASSETS_DIR) + "/templates/PlayerCharacter.json");
        templates.LoadFile(std::string(HF_ASSETS_DIR) + "/templates/pig_killer.json");
        // The grids get only a raw pointer to the tester; the Hunt keeps ownership.
        collision = std::make_unique<hf::PhysicsGridCollision>(hf::Physics2D::Of(app));
        paths.SetCollisionTester(collision.get());

        hf::GameObject& go = hf::GameObject::Create("World Manager");
        auto& wm = go.AddComponent<hf::world::WorldManager>();
        wm.leaveRoom = [] {};
        for (int i = 0; i < FLOORS; ++i) {
            const Vec2 c{SPACING * static_cast<float>(i), 0};
            hf::GameObject& f = hf::GameObject::Create("Floor " + std::to_string(i));
            f.transform().SetPosition(Vec3(c));
            hf::world::Floor floor;
            floor.index = i;
            floor.floorTransform = f;
            floor.floorSize = {SIZE, SIZE};
            wm.floors.push_back(floor);
            // Rooms of 10 x 10 units: walls with doorways.
            for (int k = -3; k <= 3; ++k) {
                for (int s = -4; s < 4; ++s) {
                    // The middle of a 10 unit stretch, from -35 to 35. The wall sits 3 further on
                    // and is 4 long, so the stretch from 0 to 10 is open up to 6 and walled from 6
                    // to 10. That makes 112 walls a floor.
                    const float along = static_cast<float>(s) * 10.0f + 5.0f;
                    const float across = static_cast<float>(k) * 10.0f;
                    Wall(c + Vec2(across, along + 3.0f), {0.3f, 4.0f});
                    Wall(c + Vec2(along + 3.0f, across), {4.0f, 0.3f});
                }
            }
            hf::GridGraph& g = paths.AddGridGraph();
            g.name = hf::world::WorldLoader::GridName(i);
            g.center = Vec3(c);
            g.collision.diameter = 0.3f;
            // The mask has one bit per layer, so only colliders on the layer that Wall sets can
            // block a node.
            g.collision.mask = 1u << hf::world::WorldLayers::OBSTACLE;
            // 80 / 0.4 gives 200 nodes a side, 40,000 for each floor.
            g.SetDimensions(static_cast<int>(SIZE / 0.4f), static_cast<int>(SIZE / 0.4f), 0.4f);
        }
        // The walls were placed by their transforms alone; physics must take over those positions
        // before Scan tests nodes against them.
        hf::Physics2D::Of(app).SyncTransforms();
        paths.Scan();
        for (int i = 0; i < survivors; ++i) {
            hf::GameObject& p = templates.Instantiate("PlayerCharacter", Vec3(Ring(i, 0.0f)), 0.0f);
            players.push_back(p.GetComponent<PlayerCharacter>());
        }
        for (int i = 0; i < monsters; ++i) {
            // Each monster starts 3 units below every second survivor: monster 1 uses place 2,
            // near (0, 12), and so starts near (0, 9).
            const Vec2 at = Ring(i * 2, 0.0f) + Vec2(0.0f, -3.0f);
            hf::GameObject& m = templates.Instantiate("Pig Killer", Vec3(at), 0.0f);
            Enemy* e = m.GetComponent<Enemy>();
            e->data->maxDamage = 0;  // the hunt never ends
            enemies.push_back(e);
        }
        // Half a second of game time passes here, unmeasured, so that timing does not begin with
        // the monsters' first frames.
        for (int i = 0; i < 30; ++i)
            Step();
    }
    void Wall(Vec2 at, Vec2 size) {
        hf::GameObject& w = hf::GameObject::Create("Wall");
        w.SetLayer(hf::world::WorldLayers::OBSTACLE);
        w.transform().SetPosition(Vec3(at));
        w.AddComponent<hf::BoxCollider2D>().SetSize(size);
    }
    // Survivors run round a ring in the middle rooms of floor 0.
    Vec2 Ring(int i, float t) const {
        // 0.785 is about an eighth of a full turn, which spaces eight survivors evenly. At 0.3
        // radians a second and radius 12 they move 3.6 units a second.
        const float a = static_cast<float>(i) * 0.785f + t * 0.3f;
        return {std::cos(a) * 12.0f, std::sin(a) * 12.0f};
    }
    // Survivors are placed before the frame runs, so the monsters react to this step's positions.
    void Step() {
        time += DT;
        for (std::size_t i = 0; i < players.size(); ++i)
            players[i]->transform().SetPosition(Vec3(Ring(static_cast<int>(i), time)));
        app.RunFrame(DT);
    }
    // A monster counts once, whether it is in Chase or in Attack.
    int Chasing() const {
        int n = 0;
        for (const Enemy* e : enemies)
            n += e->currentState() == hf::ai::AIStates::Chase ||
                 e->currentState() == hf::ai::AIStates::Attack;
        return n;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    hf::Application app{
        hf::ApplicationOptions{.headless = true, .fixedFrameTime = DT, .fixedDeltaTime = DT}};
    hf::TemplateLibrary templates;
    hf::PathfindingSystem paths;
    std::unique_ptr<hf::PhysicsGridCollision> collision;
    // Borrowed pointers to components of the instantiated objects; nothing here deletes them.
    std::vector<PlayerCharacter*> players;
    std::vector<Enemy*> enemies;
    float time = 0.0f;
};

void BM_GameFrameEightSurvivorsFourMonstersChasing(benchmark::State& state) {
    Hunt hunt(8, 4);
    int hunting = 0;
    for (auto _ : state) {
        hunt.Step();
        // Summed over all frames and divided by the iterations below: 1000 frames with all four
        // hunting give 4000, reported as 4.
        hunting += hunt.Chasing();
    }
    // Monsters chasing or striking, on average over the frames measured.
    state.counters["hunting"] =
        benchmark::Counter(static_cast<double>(hunting), benchmark::Counter::kAvgIterations);
    if (hunting == 0)
        state.SkipWithError("no monster hunted: the frame measured is not a chase");
}
BENCHMARK(BM_GameFrameEightSurvivorsFourMonstersChasing)->Unit(benchmark::kMicrosecond);

// Times the perception scans of one monster standing at `at`, facing up, with all eight
// survivors in its vision list; `place` (when given) first moves the i-th survivor.
void TimeScans(benchmark::State& state, Vec2 at, Vec2 (*place)(int i)) {
    Hunt hunt(8, 1);
    Enemy* e = hunt.enemies[0];
    // Starts an empty list, dropping whatever the warm-up frames may have put there.
    e->playerList.emplace();
    for (PlayerCharacter* p : hunt.players) {
        if (place != nullptr)
            p->transform().SetPosition(Vec3(place(static_cast<int>(e->playerList->size()))));
        // Added after the placing above, where the list's size serves as the survivor's index,
        // running from 0 to 7.
        e->playerList->emplace_back(*p);
    }
    e->transform().SetPosition(Vec3(at));
    e->transform().SetRotation(0.0f);
    // No frame runs after the objects are moved by hand, so physics has to be told before the
    // scans cast lines.
    hf::Physics2D::Of(hunt.app).SyncTransforms();
    hf::ai::EnemySensor& s = *e->enemySensor;
    for (auto _ : state) {
        s.Scan();
        benchmark::DoNotOptimize(s.chasingPlayer());
    }
}

// All eight listed, none in view (the worst case: every one is tested).
void BM_OnePerceptionScanEightInList(benchmark::State& state) {
    // The survivors stay on their ring, at y of 12 or less, so from y = 35 a monster facing up has
    // them all behind it.
    TimeScans(state, {35, 35}, nullptr);
}
BENCHMARK(BM_OnePerceptionScanEightInList)->Unit(benchmark::kMicrosecond);

// All eight in a row five units ahead of the monster, among the rooms' walls.
void BM_OnePerceptionScanEightSeenBehindWalls(benchmark::State& state) {
    // Spreads the row over x from -3.5 to 3.5, one unit apart and centred on the monster.
    TimeScans(state, {0, 0}, [](int i) { return Vec2(-3.5f + static_cast<float>(i), 5.0f); });
}
BENCHMARK(BM_OnePerceptionScanEightSeenBehindWalls)->Unit(benchmark::kMicrosecond);

}  // namespace

HF_BENCHMARK_MAIN()
