// Path queries on 200 × 200 grids (an 80 × 80 floor at 0.4 units per node): random obstacles
// and mazes. Besides the mean time per query, each benchmark reports the median and the 99th
// percentile of single queries (thread CPU time), nodes expanded per millisecond and heap
// allocations per query. Run single-threaded: bench_pathfinding [--benchmark_filter=...].
#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/pathfinding/GridGraph.h"
#include "engine/pathfinding/PathfindingSystem.h"

#include "AllocationCounter.h"

namespace {

using hf::GridGraph;
using hf::Path;

constexpr int SIDE = 200;

// CPU time of this thread in microseconds: single queries are timed on the CPU they ran on,
// so a busy machine that takes the core away mid-query does not inflate the percentiles.
double ThreadMicros() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

void MakeGrid(GridGraph& g) {
    g.SetDimensions(SIDE, SIDE, 0.4f);
    g.center = {40.0f, 40.0f, 0.0f};
    g.collision.collisionCheck = false;
    g.cutCorners = false;
    g.Scan(nullptr);
}

void RandomObstacles(GridGraph& g, double density, unsigned seed) {
    std::mt19937 rng(seed);
    std::bernoulli_distribution blocked(density);
    for (int z = 0; z < SIDE; ++z)
        for (int x = 0; x < SIDE; ++x)
            g.SetWalkable(x, z, !blocked(rng));
}

// A perfect maze (one way between any two cells) with corridors `corridor` nodes wide and
// walls one node thick, carved by a depth-first walk.
void Maze(GridGraph& g, int corridor, unsigned seed) {
    const int pitch = corridor + 1;
    const int cells = (SIDE - 1) / pitch;
    for (int z = 0; z < SIDE; ++z)
        for (int x = 0; x < SIDE; ++x)
            g.SetWalkable(x, z, false);
    auto carve = [&](int x0, int z0, int w, int d) {
        for (int z = z0; z < z0 + d; ++z)
            for (int x = x0; x < x0 + w; ++x)
                g.SetWalkable(x, z, true);
    };
    std::vector<char> seen(static_cast<size_t>(cells) * cells, 0);
    std::vector<int> stack{0};
    seen[0] = 1;
    carve(1, 1, corridor, corridor);
    std::mt19937 rng(seed);
    while (!stack.empty()) {
        int c = stack.back();
        int cx = c % cells, cz = c / cells;
        int options[4], n = 0;
        const int dx[4] = {1, -1, 0, 0}, dz[4] = {0, 0, 1, -1};
        for (int d = 0; d < 4; ++d) {
            int nx = cx + dx[d], nz = cz + dz[d];
            if (nx >= 0 && nz >= 0 && nx < cells && nz < cells && !seen[nz * cells + nx])
                options[n++] = d;
        }
        if (n == 0) {
            stack.pop_back();
            continue;
        }
        int d = options[std::uniform_int_distribution<int>(0, n - 1)(rng)];
        int nx = cx + dx[d], nz = cz + dz[d];
        seen[nz * cells + nx] = 1;
        stack.push_back(nz * cells + nx);
        // Carve the next cell and the wall between.
        int ax = 1 + std::min(cx, nx) * pitch, az = 1 + std::min(cz, nz) * pitch;
        if (dx[d])
            carve(ax, 1 + cz * pitch, corridor * 2 + 1, corridor);
        else
            carve(1 + cx * pitch, az, corridor, corridor * 2 + 1);
    }
}

// Random pairs of walkable, connected nodes.
std::vector<std::pair<int, int>> ReachablePairs(GridGraph& g, int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> node(0, g.NodeCount() - 1);
    std::vector<std::pair<int, int>> pairs;
    while (static_cast<int>(pairs.size()) < count) {
        int a = node(rng), b = node(rng);
        if (a != b && g.AreConnected(a, b))
            pairs.emplace_back(a, b);
    }
    return pairs;
}

void RunQueries(benchmark::State& state, GridGraph& g) {
    const auto pairs = ReachablePairs(g, 1000, 7);
    Path path;
    // Warm up: let the path's and the search's storage reach their working size. On the way,
    // compare every pair's cost with plain A* (the jump-point search must find equally short
    // ways).
    const bool jump = g.useJumpPoints;
    double maxCostDifference = 0.0;
    for (const auto& [a, b] : pairs) {
        g.useJumpPoints = false;
        g.FindPath(a, b, path);
        const float plain = path.cost;
        g.useJumpPoints = jump;
        g.FindPath(a, b, path);
        maxCostDifference = std::max(maxCostDifference, std::fabs(double(path.cost) - plain));
    }
    state.counters["max_cost_diff_vs_astar"] = maxCostDifference;

    std::vector<double> micros;
    micros.reserve(1 << 20);
    std::size_t next = 0;
    long expanded = 0;
    long scanned = 0;
    double totalMicros = 0.0;
    double cost = 0.0;
    const long allocationsBefore = hf::bench::AllocationCount();
    for (auto _ : state) {
        const auto& [a, b] = pairs[next];
        next = (next + 1) % pairs.size();
        const double t0 = ThreadMicros();
        bool found = g.FindPath(a, b, path);
        const double t1 = ThreadMicros();
        benchmark::DoNotOptimize(found);
        const double us = t1 - t0;
        if (micros.size() < micros.capacity())
            micros.push_back(us);
        totalMicros += us;
        expanded += path.nodesExpanded;
        scanned += path.nodesScanned;
        cost += path.cost;
        if (!found)
            state.SkipWithError("a reachable pair found no path");
    }
    const long allocations = hf::bench::AllocationCount() - allocationsBefore;
    std::sort(micros.begin(), micros.end());
    auto percentile = [&](double p) {
        return micros.empty() ? 0.0 : micros[static_cast<size_t>(p * (micros.size() - 1))];
    };
    state.counters["median_us"] = percentile(0.5);
    state.counters["p99_us"] = percentile(0.99);
    state.counters["nodes_per_ms"] = totalMicros > 0 ? expanded / (totalMicros / 1000.0) : 0.0;
    state.counters["expanded_per_query"] =
        static_cast<double>(expanded) / static_cast<double>(state.iterations());
    state.counters["scanned_per_query"] =
        static_cast<double>(scanned) / static_cast<double>(state.iterations());
    state.counters["mean_cost"] = cost / static_cast<double>(state.iterations());
    state.counters["allocs_per_query"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_RandomObstacles30(benchmark::State& state) {
    GridGraph g;
    MakeGrid(g);
    RandomObstacles(g, 0.30, 42);
    RunQueries(state, g);
}
BENCHMARK(BM_RandomObstacles30);

void BM_Maze(benchmark::State& state) {
    GridGraph g;
    MakeGrid(g);
    Maze(g, static_cast<int>(state.range(0)), 42);
    RunQueries(state, g);
}
// Corridors 1 node wide (the hardest case: long winding ways) and 2 nodes wide (a corridor
// one world unit wide at 0.4 units per node).
BENCHMARK(BM_Maze)->Arg(1)->Arg(2);

// The same queries as the game asks them: world points, nearest walkable nodes over a graph
// mask, end points moved onto their cells.
void BM_RandomObstacles30WorldPoints(benchmark::State& state) {
    hf::PathfindingSystem paths;
    GridGraph& g = paths.AddGridGraph();
    MakeGrid(g);
    RandomObstacles(g, 0.30, 42);
    const auto pairs = ReachablePairs(g, 1000, 7);
    std::vector<std::pair<hf::Vec3, hf::Vec3>> points;
    for (const auto& [a, b] : pairs) {
        // A little off the node centres, as agents and targets are.
        points.emplace_back(g.NodePosition(a) + hf::Vec3{0.07f, -0.05f, 0.0f},
                            g.NodePosition(b) + hf::Vec3{-0.1f, 0.12f, 0.0f});
    }
    Path path;
    for (const auto& [a, b] : points)
        paths.FindPath(a, b, 1u, path);
    std::size_t next = 0;
    const long allocationsBefore = hf::bench::AllocationCount();
    for (auto _ : state) {
        const auto& [a, b] = points[next];
        next = (next + 1) % points.size();
        if (!paths.FindPath(a, b, 1u, path))
            state.SkipWithError("a reachable pair found no path");
    }
    state.counters["allocs_per_query"] =
        static_cast<double>(hf::bench::AllocationCount() - allocationsBefore) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_RandomObstacles30WorldPoints);

// Plain A* on the same grid, for comparison with the jump-point search (same path costs).
void BM_RandomObstacles30PlainAStar(benchmark::State& state) {
    GridGraph g;
    g.useJumpPoints = false;
    MakeGrid(g);
    RandomObstacles(g, 0.30, 42);
    RunQueries(state, g);
}
BENCHMARK(BM_RandomObstacles30PlainAStar);

void BM_MazePlainAStar(benchmark::State& state) {
    GridGraph g;
    g.useJumpPoints = false;
    MakeGrid(g);
    Maze(g, static_cast<int>(state.range(0)), 42);
    RunQueries(state, g);
}
BENCHMARK(BM_MazePlainAStar)->Arg(1)->Arg(2);

// One door's box closed and opened again, then the first query after it (which rebuilds the
// connected areas the updates made stale).
void BM_DoorUpdateThenQuery(benchmark::State& state) {
    GridGraph g;
    MakeGrid(g);
    RandomObstacles(g, 0.30, 42);
    const auto pairs = ReachablePairs(g, 64, 9);
    Path path;
    hf::GraphUpdate close{hf::Bounds2{{40.0f, 40.0f}, {1.0f, 0.2f}}, false, true, false};
    hf::GraphUpdate open = close;
    open.setWalkability = true;
    std::size_t next = 0;
    for (auto _ : state) {
        g.Update(close, nullptr);
        g.Update(open, nullptr);
        const auto& [a, b] = pairs[next];
        next = (next + 1) % pairs.size();
        benchmark::DoNotOptimize(g.FindPath(a, b, path));
    }
}
BENCHMARK(BM_DoorUpdateThenQuery)->Unit(benchmark::kMicrosecond);

// Rebuilding the connected areas after an edit (done lazily, by the next search that needs it).
void BM_RelabelAreas(benchmark::State& state) {
    GridGraph g;
    MakeGrid(g);
    RandomObstacles(g, 0.30, 42);
    bool walkable = false;
    for (auto _ : state) {
        g.SetWalkable(100, 100, walkable);
        walkable = !walkable;
        benchmark::DoNotOptimize(g.AreConnected(0, 1));
    }
}
BENCHMARK(BM_RelabelAreas)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
