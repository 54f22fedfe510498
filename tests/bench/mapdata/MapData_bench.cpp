// Reading, writing and hashing a large map: five floors, 10,000 entities, about 5 MB of plain
// text. Memory while reading is measured with a counting operator new in this executable.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PackedMap.h"

namespace {

std::atomic<std::size_t> gCurrent{0};
std::atomic<std::size_t> gPeak{0};
constexpr std::size_t HEADER = alignof(std::max_align_t);

void* CountedAlloc(std::size_t size) {
    void* raw = std::malloc(size + HEADER);
    if (!raw)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(raw) = size;
    std::size_t now = gCurrent.fetch_add(size) + size;
    std::size_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(raw) + HEADER;
}

void CountedFree(void* p) noexcept {
    if (!p)
        return;
    void* raw = static_cast<char*>(p) - HEADER;
    gCurrent.fetch_sub(*static_cast<std::size_t*>(raw));
    std::free(raw);
}

}  // namespace

void* operator new(std::size_t size) {
    return CountedAlloc(size);
}
void* operator new[](std::size_t size) {
    return CountedAlloc(size);
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedFree(p);
}

namespace {

using namespace hf::mapdata;

World MakeBigWorld() {
    World w;
    w.mapInfo.mapName = "Benchmark Manor";
    w.mapInfo.mapID = "bench";
    w.mapInfo.maxGenerators = 5;
    for (int f = 0; f < 5; ++f) {
        Floor& floor = w.worldData.emplace_back();
        floor.width = 80;
        floor.height = 80;
        floor.index = f;
        floor.position = {static_cast<float>(f) * 100.0f, 0.0f};
        floor.ambientName = "house";
        for (int i = 0; i < 2000; ++i) {
            Entity& e = floor.props.emplace_back();
            int id = f * 2000 + i + 1;
            e.id = id;
            e.objectName = i % 3 == 0 ? "Floor Tile" : "Wooden Crate";
            e.resID = i % 3 == 0 ? std::optional<std::string>("wood_dark") : std::nullopt;
            e.position = {static_cast<float>(i % 80) - 39.5f, static_cast<float>(i / 80) * 0.37f,
                          0.0f};
            e.scale = {1.0f, 1.0f, 0.0f};
            e.angle = static_cast<float>(i % 4) * 90.0f + 0.125f;
            switch (i % 10) {
                case 0: {
                    auto l = std::make_unique<LightData>();
                    l->lightColor = {1.0f, 0.85f, 0.6f, 1.0f};
                    l->lightSize = 6.5f;
                    l->lightSpriteID = "Round";
                    e.objectData = std::move(l);
                    break;
                }
                case 1: {
                    auto n = std::make_unique<NoteData>();
                    n->content = "Note number " + std::to_string(id) + ": they hear you breathe.";
                    e.objectData = std::move(n);
                    break;
                }
                case 2: {
                    auto t = std::make_unique<TriggerData>();
                    t->remoteData.emplace().targetID = id - 1;
                    t->remoteData->targetAction = "Open";
                    t->size = {2.0f, 3.0f};
                    e.objectData = std::move(t);
                    break;
                }
                default:
                    break;
            }
        }
    }
    for (int i = 0; i < 8; ++i)
        w.playerSpawnPoints.emplace_back().position = {1.0f * i, 2.0f, 0};
    w.enemySpawnPoints.emplace_back().enemyType = "Pig Killer";
    return w;
}

const std::string& BigText() {
    static const std::string text = [] {
        World w = MakeBigWorld();
        return World::Write(w);
    }();
    return text;
}

void BM_ReadPlain(benchmark::State& state) {
    const std::string& text = BigText();
    std::size_t worstExtra = 0;
    for (auto _ : state) {
        std::size_t base = gCurrent.load();
        gPeak.store(base);
        World w = World::Read(text);
        benchmark::DoNotOptimize(w);
        worstExtra = std::max(worstExtra, gPeak.load() - base);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(worstExtra) / 1e6;
    state.counters["peak_x_file"] = static_cast<double>(worstExtra) / text.size();
}
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond);

void BM_WritePlain(benchmark::State& state) {
    World w = World::Read(BigText());
    for (auto _ : state) {
        std::string text = World::Write(w);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigText().size()));
}
BENCHMARK(BM_WritePlain)->Unit(benchmark::kMillisecond);

void BM_Hash(benchmark::State& state) {
    const std::string& text = BigText();
    for (auto _ : state) {
        auto hash = World::CalculateHash(text);
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Hash)->Unit(benchmark::kMillisecond);

void BM_ReadPacked(benchmark::State& state) {
    World w = World::Read(BigText());
    const std::string packed = WorldRaw::Write(w);
    for (auto _ : state) {
        World back = WorldRaw::Read(packed);
        benchmark::DoNotOptimize(back);
    }
    state.counters["file_MB"] = static_cast<double>(packed.size()) / 1e6;
}
BENCHMARK(BM_ReadPacked)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
