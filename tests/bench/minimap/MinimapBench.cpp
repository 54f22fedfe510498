// Floor plans of a large map: every plan texture of a five-floor 80 x 80 map (512 pixels a
// side, as the minimap draws them at load), and one 128-pixel thumbnail of its ground floor
// from the map records and the installed templates.
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/mapdata/MapRecords.h"
#include "game/ui/minimap/FloorPlan.h"
#include "game/ui/minimap/MapPlan.h"

#include "bench/common/BenchMain.h"

namespace {

using namespace hf;
using namespace hf::ui::minimap;

constexpr int SIDE = 80;
constexpr int FLOORS = 5;

// Rooms of 8 x 8 units: tiles, walls on their edges with a door in each, furniture inside,
// stairs in some rooms.
mapdata::Floor BigFloor(int index, std::mt19937& rng) {
    mapdata::Floor f;
    f.index = index;
    f.width = SIDE;
    f.height = SIDE;
    f.position = {static_cast<float>(index) * (SIDE + 20), 0};
    std::uniform_real_distribution<float> jitter(-2.5f, 2.5f);
    const char* furniture[] = {"Sofa", "Chair", "Crate", "Wooden Table", "Bookshelf", "Barrel"};
    auto add = [&f](const char* name, float x, float y, float angle, Vec2 scale = {1, 1}) {
        mapdata::Entity e;
        e.objectName = name;
        e.position = {f.position.x + x, f.position.y + y, 0};
        e.angle = angle;
        e.scale = {scale.x, scale.y, 1};
        f.props.push_back(e);
    };
    for (int rx = 0; rx < SIDE / 8; ++rx) {
        for (int ry = 0; ry < SIDE / 8; ++ry) {
            const float half = static_cast<float>(SIDE) * 0.5f;
            const float cx = static_cast<float>(rx * 8) - half + 4.0f;
            const float cy = static_cast<float>(ry * 8) - half + 4.0f;
            add("Floor Tile", cx, cy, 0, {8, 8});
            for (int i = 0; i < 3; ++i) {
                add("Wall", cx - 3 + static_cast<float>(i) * 2, cy + 4, 0);
                add("Wall", cx + 4, cy - 3 + static_cast<float>(i) * 2, 90);
            }
            add("Door", cx + 3, cy + 4, 0);
            for (int i = 0; i < 4; ++i)
                add(furniture[(rx + ry + i) % 6], cx + jitter(rng), cy + jitter(rng),
                    jitter(rng) * 36.0f);
            if ((rx * 7 + ry) % 13 == 0)
                add("Stairs Up", cx, cy, 0);
        }
    }
    return f;
}

mapdata::World BigMap() {
    std::mt19937 rng(18);
    mapdata::World w;
    for (int i = 0; i < FLOORS; ++i)
        w.worldData.push_back(BigFloor(i, rng));
    return w;
}

void AllPlansOfAFiveFloorMap(benchmark::State& state) {
    const mapdata::World w = BigMap();
    std::vector<FloorPlan> plans;
    for (const mapdata::Floor& f : w.worldData)
        plans.push_back(PlanOfFloor(f, PlanCatalogue::Installed()));
    for (auto _ : state) {
        for (const FloorPlan& p : plans) {
            Image img = RenderFloorPlan(p, 512);
            benchmark::DoNotOptimize(img.Pixels().data());
        }
    }
    state.counters["parts"] = static_cast<double>(plans[0].parts.size() * FLOORS);
}
BENCHMARK(AllPlansOfAFiveFloorMap)->Unit(benchmark::kMillisecond);

void ThumbnailOfTheGroundFloor(benchmark::State& state) {
    const mapdata::World w = BigMap();
    const PlanCatalogue& catalogue = PlanCatalogue::Installed();
    for (auto _ : state) {
        Image img = RenderThumbnail(w, catalogue, 128);
        benchmark::DoNotOptimize(img.Pixels().data());
    }
}
BENCHMARK(ThumbnailOfTheGroundFloor)->Unit(benchmark::kMillisecond);

}  // namespace

HF_BENCHMARK_MAIN()
