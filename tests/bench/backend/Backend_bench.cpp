// Server-side costs behind the load test: reading the map list from SQLite, checking an
// uploaded 1 MB payload, and one password hash at the default cost.
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include "server/backend/Crypto.h"
#include "server/backend/MapPayload.h"
#include "server/backend/Storage.h"

namespace {

// Times three backend calls on input prepared before the timed loop: listing maps from a throwaway
// database, checking a large encoded payload, and hashing a password. Base64 encodes that payload;
// libsodium's length includes a terminating zero, so the last byte is cut off.
std::string Base64(const std::string& text) {
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

void BM_StorageListMaps(benchmark::State& state) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/hf-bench-XXXXXX";
    std::filesystem::path dir = ::mkdtemp(pattern);
    {
        // Lives in an inner block so that the database is closed before its folder is removed.
        auto storage = hf::backend::OpenStorage("sqlite:" + (dir / "backend.db").string());
        auto author = *storage->CreateUser("author", "a@x", "hash", 1);
        for (int i = 0; i < state.range(0); ++i) {
            hf::backend::MapRecord map;
            map.id = hf::backend::RandomHex(12);
            map.authorId = author;
            map.mapName = "Map " + std::to_string(i);
            map.description = "a map for the benchmark";
            map.data = "e30=";
            map.updatedAt = i;
            storage->InsertMap(map, std::numeric_limits<std::int64_t>::max());
        }
        for (auto _ : state)
            benchmark::DoNotOptimize(storage->ListMaps(std::nullopt));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StorageListMaps)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CheckMapPayload(benchmark::State& state) {
    std::string props;
    // Base64 turns 3 bytes into 4, so 750,000 bytes become about 1,000,000 characters.
    while (props.size() < 750'000) {
        props += R"({"objectName": "Crate", "id": 1, "position": {"x": 1.5, "y": 2.5, "z": 0.0}},)";
    }
    // Drops the comma after the last object, which JSON does not allow.
    props.pop_back();
    std::string payload = Base64(R"({"worldData": [{"props": [)" + props +
                                 R"(]}], "playerSpawnPoints": [], "enemySpawnPoints": []})");
    for (auto _ : state)
        benchmark::DoNotOptimize(hf::backend::CheckMapPayload(payload));
    // Throughput counts the encoded size, not the JSON inside.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_CheckMapPayload)->Unit(benchmark::kMillisecond);

void BM_PasswordHashDefaultCost(benchmark::State& state) {
    // Left at its defaults, so the benchmark follows them if they change.
    hf::backend::PasswordCost cost;
    for (auto _ : state)
        benchmark::DoNotOptimize(hf::backend::HashPassword("correct horse battery", cost));
}
BENCHMARK(BM_PasswordHashDefaultCost)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
