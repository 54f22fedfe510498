// Reading, writing and hashing a large map: five floors, 9,225 entities, about 5.7 MB of plain
// text. Memory while reading is measured with a counting operator new in this executable.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PackedMap.h"

#include "bench/mapdata/BigMap.h"

namespace {

// Bytes in use as the callers asked for them, without the headers. Atomic because operator new can
// be called from several threads.
std::atomic<std::size_t> gCurrent{0};
// The highest gCurrent since BM_ReadPlain last reset it.
std::atomic<std::size_t> gPeak{0};
// Room in front of each block for its size. One full maximum alignment, and not just
// sizeof(std::size_t), keeps the returned pointer as well aligned as malloc's own.
constexpr std::size_t HEADER = alignof(std::max_align_t);

void* CountedAlloc(std::size_t size) {
    void* raw = std::malloc(size + HEADER);
    if (!raw)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(raw) = size;
    // fetch_add returns the old value, so the size is added again to get the total including this
    // block.
    std::size_t now = gCurrent.fetch_add(size) + size;
    std::size_t peak = gPeak.load();
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has stored one at least as high.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(raw) + HEADER;
}

// Takes only pointers from CountedAlloc: it steps back over the header to find the size and the
// address malloc gave.
void CountedFree(void* p) noexcept {
    if (!p)
        return;
    void* raw = static_cast<char*>(p) - HEADER;
    gCurrent.fetch_sub(*static_cast<std::size_t*>(raw));
    std::free(raw);
}

}  // namespace

// These replacements belong together. A block from CountedAlloc freed by the default delete would
// pass free() an address that malloc never returned.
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
// The size passed in isn't needed, as the header holds it.
void operator delete(void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedFree(p);
}

namespace {

using namespace hf::mapdata;

using bench::MakeBigWorld;

// Built on the first call and kept; the benchmarks call it before their loops, so building isn't
// timed.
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
        // What is already in use, the text included, is subtracted below. With 10 MB before and a
        // peak of 40 MB, reading took 30 MB. The World is freed at the end of each iteration,
        // before the next base is taken.
        std::size_t base = gCurrent.load();
        gPeak.store(base);
        World w = World::Read(text);
        benchmark::DoNotOptimize(w);
        worstExtra = std::max(worstExtra, gPeak.load() - base);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(worstExtra) / 1e6;
    // Peak extra memory per byte of text: 11.4 MB for a 5.7 MB file would give 2.
    state.counters["peak_x_file"] = static_cast<double>(worstExtra) / text.size();
}
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond);

void BM_WritePlain(benchmark::State& state) {
    // Reading is done once up front, so the loop times only the writing.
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
    // Packed from the same map as the plain text, so the two reading times can be compared.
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
