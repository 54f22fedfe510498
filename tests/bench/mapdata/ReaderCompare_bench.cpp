// The map reader beside general JSON parsers on the same large map, in one executable so that
// runs can interleave: the plain and the packed form through our reader, the plain text through
// simdjson's DOM parser and through RapidJSON's DOM parser. Built only where both are installed.
// One more run reads the same map without white space through our reader, which shows what its
// indentation costs (bytes per second count the indented text, so both runs compare directly).
#include <rapidjson/document.h>
#include <simdjson.h>
#include <string>

#include <benchmark/benchmark.h>

#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PackedMap.h"

#include "bench/mapdata/BigMap.h"

namespace {

using namespace hf::mapdata;

const std::string& PlainText() {
    static const std::string text = [] {
        World w = bench::MakeBigWorld();
        return World::Write(w);
    }();
    return text;
}

const std::string& PackedText() {
    static const std::string text = WorldRaw::Write(World::Read(PlainText()));
    return text;
}

void BM_OurPlain(benchmark::State& state) {
    const std::string& text = PlainText();
    for (auto _ : state) {
        World w = World::Read(text);
        benchmark::DoNotOptimize(w);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OurPlain)->Unit(benchmark::kMillisecond);

void BM_OurPacked(benchmark::State& state) {
    const std::string& text = PackedText();
    for (auto _ : state) {
        World w = WorldRaw::Read(text);
        benchmark::DoNotOptimize(w);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OurPacked)->Unit(benchmark::kMillisecond);

void BM_OurPlainMinified(benchmark::State& state) {
    const std::string& text = PlainText();
    std::string minified(text.size(), '\0');
    std::size_t size = 0;
    if (simdjson::minify(text.data(), text.size(), minified.data(), size) != simdjson::SUCCESS) {
        state.SkipWithError("simdjson could not minify the map");
        return;
    }
    minified.resize(size);
    for (auto _ : state) {
        World w = World::Read(minified);
        benchmark::DoNotOptimize(w);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OurPlainMinified)->Unit(benchmark::kMillisecond);

void BM_SimdjsonDom(benchmark::State& state) {
    const simdjson::padded_string text(PlainText());
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson rejected the map");
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PlainText().size()));
}
BENCHMARK(BM_SimdjsonDom)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDom(benchmark::State& state) {
    const std::string& text = PlainText();
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError()) {
            state.SkipWithError("RapidJSON rejected the map");
            break;
        }
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonDom)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
