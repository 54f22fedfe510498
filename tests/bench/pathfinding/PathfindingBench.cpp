// Path queries on 200 × 200 grids (an 80 × 80 floor at 0.4 units per node): random obstacles,
// mazes with corridors one and two nodes wide, and a one-wide maze with loops. Each query
// benchmark reports the median and the 99th percentile of single queries (thread CPU time),
// nodes expanded and heap allocations per query. BM_VsTextbook times the grid's search and a
// textbook A* (TextbookAStar.h) on the same pairs, alternating query by query, and reports
// both and their ratio, beside the spread of the pairs' path costs. Pin it to one core: taskset -c
// 3 bench_pathfinding. A wrong result (a path longer than A*'s, a reachable pair without a path, an
// allocation in a warm query) stops the benchmark with an error, which fails the run.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/pathfinding/GridGraph.h"
#include "engine/pathfinding/PathfindingSystem.h"

#include "AllocationCounter.h"
#include "TextbookAStar.h"
#include "bench/common/BenchMain.h"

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
// walls one node thick, carved by a depth-first walk. With loops > 0, that share of the
// remaining inner walls between two cells is opened afterwards, so ways have alternatives.
void Maze(GridGraph& g, int corridor, unsigned seed, double loops = 0.0) {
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
    const int dx[4] = {1, -1, 0, 0}, dz[4] = {0, 0, 1, -1};
    // Carves cell (cx, cz), its neighbour in direction d and the wall between.
    auto join = [&](int cx, int cz, int d) {
        const int nx = cx + dx[d], nz = cz + dz[d];
        const int ax = 1 + std::min(cx, nx) * pitch, az = 1 + std::min(cz, nz) * pitch;
        if (dx[d])
            carve(ax, 1 + cz * pitch, corridor * 2 + 1, corridor);
        else
            carve(1 + cx * pitch, az, corridor, corridor * 2 + 1);
    };
    while (!stack.empty()) {
        int c = stack.back();
        int cx = c % cells, cz = c / cells;
        int options[4], n = 0;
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
        join(cx, cz, d);
    }
    if (loops > 0) {
        std::bernoulli_distribution open(loops);
        for (int cz = 0; cz < cells; ++cz) {
            for (int cx = 0; cx < cells; ++cx) {
                for (int d : {0, 2}) {  // the walls towards +x and +z
                    const int nx = cx + dx[d], nz = cz + dz[d];
                    if (nx < cells && nz < cells && open(rng))
                        join(cx, cz, d);
                }
            }
        }
    }
}

enum Kind { RANDOM30, MAZE1, MAZE2, MAZE1_LOOPS };
const char* const KIND_NAMES[] = {"random30", "maze1", "maze2", "maze1_loops"};

void Build(GridGraph& g, int kind) {
    MakeGrid(g);
    switch (kind) {
        case RANDOM30:
            RandomObstacles(g, 0.30, 42);
            break;
        case MAZE1:
            Maze(g, 1, 42);
            break;
        case MAZE2:
            Maze(g, 2, 42);
            break;
        default:
            Maze(g, 1, 42, 0.1);
            break;
    }
}

void ForEachKind(benchmark::internal::Benchmark* b) {
    for (int kind = RANDOM30; kind <= MAZE1_LOOPS; ++kind)
        b->Arg(kind);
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

// Sorted sample's value at fraction p.
double Percentile(const std::vector<double>& sorted, double p) {
    return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(p * (sorted.size() - 1))];
}

// True when the costs (node units) agree to float rounding over a long way.
bool SameCost(double a, double b) {
    return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(b));
}

// The grid's own search on the pairs, timed one query at a time.
void RunQueries(benchmark::State& state, GridGraph& g) {
    const auto pairs = ReachablePairs(g, 1000, 7);
    Path path;
    // Warm up: let the path's and the search's storage reach their working size. On the way,
    // compare every pair's cost with the textbook search (the grid's must be as short).
    hf::bench::TextbookAStar reference(g);
    for (const auto& [a, b] : pairs) {
        const float expected = reference.Search(a, b);
        if (!g.FindPath(a, b, path) || !SameCost(path.cost / g.nodeSize(), expected)) {
            state.SkipWithError("a path differs in cost from A*'s");
            return;
        }
    }

    std::vector<double> micros;
    micros.reserve(1 << 20);
    std::size_t next = 0;
    long expanded = 0;
    double cost = 0.0;
    const long allocationsBefore = hf::bench::AllocationCount();
    for (auto _ : state) {
        const auto& [a, b] = pairs[next];
        next = (next + 1) % pairs.size();
        const double t0 = ThreadMicros();
        bool found = g.FindPath(a, b, path);
        const double t1 = ThreadMicros();
        benchmark::DoNotOptimize(found);
        if (micros.size() < micros.capacity())
            micros.push_back(t1 - t0);
        expanded += path.nodesExpanded;
        cost += path.cost;
        if (!found) {
            state.SkipWithError("a reachable pair found no path");
            break;
        }
    }
    const long allocations = hf::bench::AllocationCount() - allocationsBefore;
    std::sort(micros.begin(), micros.end());
    const double n = static_cast<double>(state.iterations());
    state.counters["median_us"] = Percentile(micros, 0.5);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["expanded_per_query"] = static_cast<double>(expanded) / n;
    state.counters["mean_cost"] = cost / n;
    state.counters["allocs_per_query"] = static_cast<double>(allocations) / n;
    if (allocations != 0)
        state.SkipWithError("a warm query allocated memory");
}

void BM_Query(benchmark::State& state) {
    GridGraph g;
    Build(g, static_cast<int>(state.range(0)));
    state.SetLabel(KIND_NAMES[state.range(0)]);
    RunQueries(state, g);
}
BENCHMARK(BM_Query)->Apply(ForEachKind);

// Doors at 24 places spread over the random grid (boxes across the walkable runs there), every
// other one closed: the hierarchy keeps their nodes in its core, which every search crosses.
void BM_QueryWithDoors(benchmark::State& state) {
    GridGraph g;
    Build(g, RANDOM30);
    int doors = 0;
    for (int i = 0; i < 24; ++i) {
        const int x = 12 + (i % 6) * 35, z = 15 + (i / 6) * 50;
        if (!g.IsWalkable(x, z) || !g.IsWalkable(x + 1, z))
            continue;
        const hf::Vec3 a = g.NodePosition(x, z), b = g.NodePosition(x + 1, z);
        hf::GraphUpdate u;
        u.bounds = hf::Bounds2{{(a.x + b.x) * 0.5f, a.y}, {b.x - a.x + 0.2f, 0.2f}};
        u.updatePhysics = false;
        u.modifyWalkability = true;
        u.setWalkability = i % 2 == 0;
        g.Update(u, nullptr);
        ++doors;
    }
    state.counters["doors"] = doors;
    RunQueries(state, g);
    state.counters["core_nodes"] = g.Hierarchy().CoreCount();
}
BENCHMARK(BM_QueryWithDoors);

// Building the hierarchy afresh after the grid changed: the searches until it answers share
// the work (the jump-point search answers them meanwhile). Time per build, with those searches.
void BM_HierarchyBuild(benchmark::State& state) {
    GridGraph g;
    Build(g, static_cast<int>(state.range(0)));
    state.SetLabel(KIND_NAMES[state.range(0)]);
    const auto pairs = ReachablePairs(g, 64, 11);
    int x = SIDE / 2, z = SIDE / 2;
    while (!g.IsWalkable(x, z))
        ++z;
    Path path;
    std::size_t next = 0;
    long searches = 0;
    for (auto _ : state) {
        g.SetWalkable(x, z, false);
        g.SetWalkable(x, z, true);
        do {
            const auto& [a, b] = pairs[next];
            next = (next + 1) % pairs.size();
            if (!g.FindPath(a, b, path)) {
                state.SkipWithError("a reachable pair found no path");
                return;
            }
            ++searches;
        } while (!g.HierarchyReady());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["searches_to_ready"] = static_cast<double>(searches) / n;
    state.counters["nodes"] = g.Hierarchy().NodeCount();
    state.counters["edges"] = static_cast<double>(g.Hierarchy().EdgeCount());
    state.counters["moves"] = static_cast<double>(g.Hierarchy().MoveCount());
    state.counters["work"] = static_cast<double>(g.Hierarchy().WorkDone());
}
BENCHMARK(BM_HierarchyBuild)->Apply(ForEachKind)->Unit(benchmark::kMillisecond);

// The grid's own A* without jump points (the search used where corners may be cut).
void BM_QueryPlainAStar(benchmark::State& state) {
    GridGraph g;
    g.useJumpPoints = false;
    Build(g, static_cast<int>(state.range(0)));
    state.SetLabel(KIND_NAMES[state.range(0)]);
    RunQueries(state, g);
}
BENCHMARK(BM_QueryPlainAStar)->Apply(ForEachKind);

// The grid's search against the textbook A* on the same pairs, alternating query by query so
// that both meet the same machine load. speedup = textbook time / grid time, over all queries
// and at the median.
void BM_VsTextbook(benchmark::State& state) {
    GridGraph g;
    Build(g, static_cast<int>(state.range(0)));
    state.SetLabel(KIND_NAMES[state.range(0)]);
    const auto pairs = ReachablePairs(g, 1000, 7);
    hf::bench::TextbookAStar textbook(g);
    Path path;
    std::vector<double> costs;
    costs.reserve(pairs.size());
    for (const auto& [a, b] : pairs) {
        const float expected = textbook.Search(a, b);
        if (!g.FindPath(a, b, path) || !SameCost(path.cost / g.nodeSize(), expected)) {
            state.SkipWithError("a path differs in cost from A*'s");
            return;
        }
        costs.push_back(expected);
    }
    std::sort(costs.begin(), costs.end());
    std::vector<double> ours, theirs;
    ours.reserve(1 << 20);
    theirs.reserve(1 << 20);
    double oursTotal = 0.0, theirsTotal = 0.0;
    std::size_t next = 0;
    const long allocationsBefore = hf::bench::AllocationCount();
    for (auto _ : state) {
        const auto& [a, b] = pairs[next];
        next = (next + 1) % pairs.size();
        const double t0 = ThreadMicros();
        const bool found = g.FindPath(a, b, path);
        const double t1 = ThreadMicros();
        const float cost = textbook.Search(a, b);
        const double t2 = ThreadMicros();
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(cost);
        if (!found) {
            state.SkipWithError("a reachable pair found no path");
            break;
        }
        oursTotal += t1 - t0;
        theirsTotal += t2 - t1;
        if (ours.size() < ours.capacity()) {
            ours.push_back(t1 - t0);
            theirs.push_back(t2 - t1);
        }
    }
    const long allocations = hf::bench::AllocationCount() - allocationsBefore;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    state.counters["median_us"] = Percentile(ours, 0.5);
    state.counters["p99_us"] = Percentile(ours, 0.99);
    state.counters["p99_over_median"] = Percentile(ours, 0.99) / Percentile(ours, 0.5);
    // The same ratio of the ways' costs: what a search whose time grows in proportion to the
    // way's length would show.
    state.counters["cost_p99_over_median"] = Percentile(costs, 0.99) / Percentile(costs, 0.5);
    state.counters["textbook_median_us"] = Percentile(theirs, 0.5);
    state.counters["textbook_p99_us"] = Percentile(theirs, 0.99);
    state.counters["speedup"] = oursTotal > 0 ? theirsTotal / oursTotal : 0.0;
    state.counters["speedup_median"] = Percentile(theirs, 0.5) / Percentile(ours, 0.5);
    state.counters["allocs"] = static_cast<double>(allocations);
    if (allocations != 0)
        state.SkipWithError("a warm query allocated memory");
}
BENCHMARK(BM_VsTextbook)->Apply(ForEachKind)->MinTime(2.0);

// The same queries as the game asks them: world points, nearest walkable nodes over a graph
// mask, end points moved onto their cells.
void BM_WorldPoints(benchmark::State& state) {
    hf::PathfindingSystem paths;
    GridGraph& g = paths.AddGridGraph();
    Build(g, RANDOM30);
    const auto pairs = ReachablePairs(g, 1000, 7);
    std::vector<std::pair<hf::Vec3, hf::Vec3>> points;
    points.reserve(pairs.size());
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
        if (!paths.FindPath(a, b, 1u, path)) {
            state.SkipWithError("a reachable pair found no path");
            break;
        }
    }
    const long allocations = hf::bench::AllocationCount() - allocationsBefore;
    state.counters["allocs_per_query"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    if (allocations != 0)
        state.SkipWithError("a warm query allocated memory");
}
BENCHMARK(BM_WorldPoints);

// A door's box on a walkable node near the middle of the grid: as wide as the corridor it
// stands in (the walkable run through that node across the way), one node thick.
hf::GraphUpdate DoorAcross(const GridGraph& g, bool walkable) {
    int x = SIDE / 2, z = SIDE / 2;
    for (int r = 0; !g.IsWalkable(x, z); ++r) {
        x = SIDE / 2 + (r % 7) - 3;
        z = SIDE / 2 + (r / 7) % 7 - 3;
    }
    // Across a corridor that runs along z: the door spans the run of walkable nodes along x.
    int x0 = x, x1 = x;
    while (x1 - x0 < 2 && g.IsWalkable(x0 - 1, z))
        --x0;
    while (x1 - x0 < 2 && g.IsWalkable(x1 + 1, z))
        ++x1;
    const hf::Vec3 a = g.NodePosition(x0, z), b = g.NodePosition(x1, z);
    hf::GraphUpdate u;
    u.bounds = hf::Bounds2{{(a.x + b.x) * 0.5f, a.y}, {b.x - a.x + 0.2f, 0.2f}};
    u.updatePhysics = false;
    u.modifyWalkability = true;
    u.setWalkability = walkable;
    return u;
}

// One door closed and opened again: the time of the two updates.
void BM_DoorCloseOpen(benchmark::State& state) {
    GridGraph g;
    Build(g, static_cast<int>(state.range(0)));
    state.SetLabel(KIND_NAMES[state.range(0)]);
    const hf::GraphUpdate close = DoorAcross(g, false), open = DoorAcross(g, true);
    Path path;
    const auto pairs = ReachablePairs(g, 1, 3);
    if (!g.FindPath(pairs[0].first, pairs[0].second, path)) {  // what the first query prepares
        state.SkipWithError("a reachable pair found no path");
        return;
    }
    int touched = 0;
    for (auto _ : state) {
        touched = g.Update(close, nullptr);
        touched += g.Update(open, nullptr);
    }
    state.counters["nodes"] = static_cast<double>(touched) / 2.0;
}
BENCHMARK(BM_DoorCloseOpen)->Apply(ForEachKind)->Unit(benchmark::kMicrosecond);

// A door closed and opened again, then the first query after it.
void BM_DoorUpdateThenQuery(benchmark::State& state) {
    GridGraph g;
    Build(g, static_cast<int>(state.range(0)));
    state.SetLabel(KIND_NAMES[state.range(0)]);
    const auto pairs = ReachablePairs(g, 64, 9);
    const hf::GraphUpdate close = DoorAcross(g, false), open = DoorAcross(g, true);
    Path path;
    std::size_t next = 0;
    for (auto _ : state) {
        g.Update(close, nullptr);
        g.Update(open, nullptr);
        const auto& [a, b] = pairs[next];
        next = (next + 1) % pairs.size();
        if (!g.FindPath(a, b, path)) {
            state.SkipWithError("a reachable pair found no path");
            break;
        }
    }
}
BENCHMARK(BM_DoorUpdateThenQuery)->Apply(ForEachKind)->Unit(benchmark::kMicrosecond);

// The first query after a node was set directly (SetWalkable, as when a grid is built): the
// dead-end trees are rebuilt for the whole grid, and the landmarks measured again over the
// next searches (the first slice is part of this query).
void BM_QueryAfterSetWalkable(benchmark::State& state) {
    GridGraph g;
    Build(g, static_cast<int>(state.range(0)));
    state.SetLabel(KIND_NAMES[state.range(0)]);
    const auto pairs = ReachablePairs(g, 64, 5);
    Path path;
    // A walkable node near the middle, closed and opened again.
    const int x = SIDE / 2;
    int z = SIDE / 2;
    while (!g.IsWalkable(x, z))
        ++z;
    std::size_t next = 0;
    for (auto _ : state) {
        g.SetWalkable(x, z, false);
        g.SetWalkable(x, z, true);
        const auto& [a, b] = pairs[next];
        next = (next + 1) % pairs.size();
        if (!g.FindPath(a, b, path)) {
            state.SkipWithError("a reachable pair found no path");
            break;
        }
    }
}
BENCHMARK(BM_QueryAfterSetWalkable)->Apply(ForEachKind)->Unit(benchmark::kMicrosecond);

// Rebuilding the connected areas after an edit (done lazily, by the next search that needs it).
void BM_RelabelAreas(benchmark::State& state) {
    GridGraph g;
    Build(g, RANDOM30);
    bool walkable = false;
    for (auto _ : state) {
        g.SetWalkable(100, 100, walkable);
        walkable = !walkable;
        benchmark::DoNotOptimize(g.AreConnected(0, 1));
    }
}
BENCHMARK(BM_RelabelAreas)->Unit(benchmark::kMicrosecond);

}  // namespace

HF_BENCHMARK_MAIN()
