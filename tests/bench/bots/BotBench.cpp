// The bot survivor's cost: one decision step of a bot in the house while two others and the
// monster play on, and a whole headless match of three bots in the house with the match
// seconds played per wall-clock second.

#include <chrono>

#include <benchmark/benchmark.h>

#include "engine/core/Log.h"

#include "game/ai/bots/BotController.h"
#include "game/ai/bots/BotMaps.h"
#include "game/ai/bots/BotMatch.h"
#include "game/world/WorldPreview.h"

#include "bench/common/BenchMain.h"

namespace {

using hf::ai::bots::BotController;
using hf::ai::bots::BotMatchOptions;
using hf::ai::bots::BotMatchResult;

BotMatchOptions House(std::uint32_t seed) {
    BotMatchOptions o;
    o.world = hf::world::WorldPreview::FindBuiltInMap("hollowfen-house");
    o.bots = 3;
    o.seed = seed;
    return o;
}

// Think() of the first bot, 20 match seconds in (the bots spread over the house by then).
void BM_BotDecisionStep(benchmark::State& state) {
    hf::Log::SetLevel(hf::LogLevel::Off);
    BotMatchOptions o = House(1);
    o.timeLimit = 21.0f;
    bool measured = false;
    o.onFrame = [&](float t, const std::vector<BotController*>& bots) {
        if (measured || t < 20.0f || bots.empty() || bots.front() == nullptr)
            return;
        measured = true;
        for (auto _ : state)
            bots.front()->Think();
    };
    (void)hf::ai::bots::PlayBotMatch(o, hf::ai::bots::test::MatchTemplates());
    if (!measured)
        state.SkipWithError("the match ended before the bots were playing");
}
BENCHMARK(BM_BotDecisionStep)->Unit(benchmark::kMicrosecond);

// A whole match (ended by the outcome or after 600 match seconds); the counter is how many
// times faster than real time it ran.
void BM_HouseMatch(benchmark::State& state) {
    hf::Log::SetLevel(hf::LogLevel::Off);
    std::uint32_t seed = 1;
    double played = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        BotMatchOptions o = House(seed++);
        o.timeLimit = 600.0f;
        const auto start = std::chrono::steady_clock::now();
        const BotMatchResult r =
            hf::ai::bots::PlayBotMatch(o, hf::ai::bots::test::MatchTemplates());
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        played += r.matchTime;
    }
    state.counters["timesRealTime"] = wall > 0.0 ? played / wall : 0.0;
    state.counters["matchSeconds"] = benchmark::Counter(played, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HouseMatch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

HF_BENCHMARK_MAIN()
