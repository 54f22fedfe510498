#include "engine/pathfinding/GridGraph.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pathfinding/GridTestUtil.h"

namespace hf {
namespace {

using test::DrawGrid;
using test::Find;
using test::ReferenceCost;

constexpr float SQRT2 = 1.41421356f;

// Every step of the path joins neighbours over walkable nodes, and no diagonal step passes
// a blocked straight neighbour unless corners may be cut.
void ExpectValidSteps(const GridGraph& g, const Path& path, bool cutCorners) {
    ASSERT_FALSE(path.nodes.empty());
    for (size_t i = 0; i < path.nodes.size(); ++i) {
        int x = path.nodes[i] % g.Width(), z = path.nodes[i] / g.Width();
        ASSERT_TRUE(g.IsWalkable(x, z)) << "step " << i;
        if (i == 0)
            continue;
        int px = path.nodes[i - 1] % g.Width(), pz = path.nodes[i - 1] / g.Width();
        int dx = x - px, dz = z - pz;
        ASSERT_TRUE(std::abs(dx) <= 1 && std::abs(dz) <= 1 && (dx || dz)) << "step " << i;
        if (dx && dz && !cutCorners) {
            ASSERT_TRUE(g.IsWalkable(px + dx, pz) && g.IsWalkable(px, pz + dz))
                << "diagonal step " << i << " cuts a corner at (" << px << "," << pz << ")";
        }
    }
}

// A grid of a table: random obstacles, or a maze.
struct GridKind {
    const char* name;
    int w, d;
    double density;  // random obstacles; < 0: a maze with corridors of -density nodes
    double loops;    // mazes: share of the other walls opened
};

// Lays out `kind` on a unit grid; random obstacles draw from rng, mazes from the seed.
void BuildKind(GridGraph& g, const GridKind& kind, unsigned seed, std::mt19937& rng) {
    test::UnitGrid(g, kind.w, kind.d);
    if (kind.density < 0) {
        test::CarveMaze(g, static_cast<int>(-kind.density), seed, kind.loops);
        return;
    }
    std::bernoulli_distribution blocked(kind.density);
    for (int z = 0; z < kind.d; ++z)
        for (int x = 0; x < kind.w; ++x)
            g.SetWalkable(x, z, !blocked(rng));
}

// Searches between two connected nodes until the hierarchy answers (it is built a slice per
// search); fails when it never does.
void BuildHierarchy(GridGraph& g) {
    // Two walkable nodes side by side.
    int a = -1, b = -1;
    for (int i = 0; i + 1 < g.NodeCount() && b < 0; ++i) {
        const int x = i % g.Width(), z = i / g.Width();
        if (x + 1 < g.Width() && g.IsWalkable(x, z) && g.IsWalkable(x + 1, z)) {
            a = i;
            b = i + 1;
        }
    }
    ASSERT_GE(b, 0) << "no two connected nodes";
    Path path;
    for (int guard = 0; guard < 100000 && !g.HierarchyReady(); ++guard)
        g.FindPath(a, b, path);
    ASSERT_TRUE(g.HierarchyReady());
}

TEST(GridGraph, FloorGridLiesOnThe2DPlaneAroundItsCentre) {
    // A floor 5 wide and 7 high gets 5 + 8 by 7 + 10 nodes of 0.4 units (halves round to even).
    const int floorW = 5, floorH = 7;
    const int w = floorW + static_cast<int>(std::nearbyint(1.5 * floorW));
    const int d = floorH + static_cast<int>(std::nearbyint(1.5 * floorH));
    ASSERT_EQ(w, 13);
    ASSERT_EQ(d, 17);

    GridGraph g;
    g.name = "Floor 1";
    g.center = {10.0f, -4.0f, 0.0f};
    g.rotation = GridGraph::ROTATION_2D;
    g.SetDimensions(w, d, 0.4f);
    g.collision.collisionCheck = false;
    g.Scan(nullptr);
    EXPECT_EQ(g.Width(), 13);
    EXPECT_EQ(g.Depth(), 17);
    EXPECT_EQ(g.NodeCount(), 13 * 17);

    struct Case {
        int x, z;
        float wx, wy;
    };
    // Node x runs along world x and node z along world y, centred on the grid's centre.
    const Case cases[] = {
        {0, 0, 10.0f - 2.4f, -4.0f - 3.2f},
        {12, 16, 10.0f + 2.4f, -4.0f + 3.2f},
        {6, 8, 10.0f, -4.0f},
        {12, 0, 10.0f + 2.4f, -4.0f - 3.2f},
    };
    for (const Case& c : cases) {
        Vec3 p = g.NodePosition(c.x, c.z);
        EXPECT_NEAR(p.x, c.wx, 1e-4f) << c.x << "," << c.z;
        EXPECT_NEAR(p.y, c.wy, 1e-4f) << c.x << "," << c.z;
        EXPECT_NEAR(p.z, 0.0f, 1e-6f);
        GridGraph::Nearest n = g.GetNearest({c.wx + 0.1f, c.wy - 0.1f, 0.0f});
        EXPECT_EQ(n.index, c.z * 13 + c.x);
    }
}

TEST(GridGraph, FindsTheCheapestWayOnRandomGrids) {
    // Corner cutting off runs the jump-point search, on runs plain A*; plain A* without
    // corner cutting is checked too, so both searches must match the reference.
    // Small grids search with jump points alone unless told otherwise; the hierarchy's rows
    // lower the size it needs to zero.
    struct Mode {
        bool cut, jump, hierarchy;
    };
    for (Mode mode : {Mode{false, true, false}, Mode{false, true, true}, Mode{false, false, false},
                      Mode{true, true, false}}) {
        const bool cut = mode.cut;
        for (int seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " cut " << cut << " jump "
                                            << mode.jump << " hierarchy " << mode.hierarchy);
            std::mt19937 rng(seed);
            // Sizes past 64 nodes so that rows and columns span several 64-bit words.
            const int w = 30 + seed * 20, d = 25 + seed * 10;
            GridGraph g;
            g.SetDimensions(w, d, 1.0f);
            g.collision.collisionCheck = false;
            g.cutCorners = cut;
            g.useJumpPoints = mode.jump;
            if (mode.hierarchy)
                g.hierarchyMinNodes = 0;
            g.Scan(nullptr);
            std::bernoulli_distribution blocked(0.1 + 0.04 * seed);
            for (int z = 0; z < d; ++z)
                for (int x = 0; x < w; ++x)
                    g.SetWalkable(x, z, !blocked(rng));

            if (mode.hierarchy)
                BuildHierarchy(g);

            std::uniform_int_distribution<int> node(0, w * d - 1);
            int found = 0;
            Path path;
            for (int q = 0; q < 40; ++q) {
                int a = node(rng), b = node(rng);
                if (!g.IsWalkable(a % w, a / w) || !g.IsWalkable(b % w, b / w))
                    continue;
                double expected = ReferenceCost(g, a, b, cut);
                bool ok = g.FindPath(a, b, path);
                ASSERT_EQ(ok, std::isfinite(expected)) << a << " -> " << b;
                if (!ok) {
                    EXPECT_EQ(path.status, Path::Status::Unreachable);
                    continue;
                }
                ++found;
                EXPECT_NEAR(path.cost, expected, 1e-3) << a << " -> " << b;
                EXPECT_EQ(path.nodes.front(), a);
                EXPECT_EQ(path.nodes.back(), b);
                ExpectValidSteps(g, path, cut);
                EXPECT_NEAR(path.length, path.cost, 1e-3);
            }
            EXPECT_GT(found, 5);  // the table must exercise real searches
        }
    }
}

// Grids of many kinds (open ground, random obstacles, mazes with and without loops, where the
// search skips the dead ends), searched before and after a run of box updates that close and
// open ways: every way found is as cheap as the reference's, and every way the reference finds
// is found.
TEST(GridGraph, StaysOptimalWhileBoxUpdatesCloseAndOpenWays) {
    const GridKind cases[] = {
        {"open ground", 40, 30, 0.0, 0},      {"random 20%", 70, 60, 0.20, 0},
        {"random 35%", 90, 50, 0.35, 0},      {"maze", 61, 41, -1, 0},
        {"maze with loops", 61, 61, -1, 0.1}, {"wide maze", 61, 61, -2, 0},
    };
    for (const GridKind& c : cases) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            GridGraph g;
            std::mt19937 rng(seed * 7919u);
            BuildKind(g, c, seed, rng);
            std::uniform_int_distribution<int> node(0, c.w * c.d - 1);
            Path path;
            int found = 0;
            auto check = [&](int queries) {
                for (int q = 0; q < queries; ++q) {
                    const int a = node(rng), b = node(rng);
                    if (!g.IsWalkable(a % c.w, a / c.w) || !g.IsWalkable(b % c.w, b / c.w))
                        continue;
                    const double expected = ReferenceCost(g, a, b);
                    const bool ok = g.FindPath(a, b, path);
                    ASSERT_EQ(ok, std::isfinite(expected)) << a << " -> " << b;
                    if (!ok)
                        continue;
                    ++found;
                    ASSERT_NEAR(path.cost, expected, 1e-3) << a << " -> " << b;
                    ASSERT_EQ(path.nodes.front(), a);
                    ASSERT_EQ(path.nodes.back(), b);
                    ASSERT_EQ(path.nodes.size(), path.vectorPath.size());
                    ExpectValidSteps(g, path, false);
                }
            };
            check(30);
            // Boxes of 1 to 3 by 1 to 3 nodes, closed or opened (which may open walls).
            std::uniform_int_distribution<int> side(1, 3);
            for (int u = 0; u < 40; ++u) {
                const int bw = side(rng), bd = side(rng);
                const int x = std::uniform_int_distribution<int>(0, c.w - bw)(rng);
                const int z = std::uniform_int_distribution<int>(0, c.d - bd)(rng);
                GraphUpdate update;
                update.bounds =
                    Bounds2::FromMinMax({x - 0.1f, z - 0.1f}, {x + bw - 0.9f, z + bd - 0.9f});
                update.updatePhysics = false;
                update.modifyWalkability = true;
                update.setWalkability = u % 2 == 1;
                ASSERT_EQ(g.Update(update, nullptr), bw * bd);
                check(6);
            }
            EXPECT_GT(found, 20);  // the table must exercise real searches
        }
    }
}

// Doors of one to three nodes placed once, some across corridors and some beside walls so
// that diagonals pass them, then the hierarchy built: closing and opening them again and again
// keeps it (no rebuilding), and every way it gives costs what the reference's does in each
// state of the doors, or there is none where the reference finds none.
TEST(GridGraph, HierarchyStaysExactWhileItsDoorsCloseAndOpen) {
    const GridKind cases[] = {
        {"open ground", 40, 30, 0.0, 0},
        {"random 25%", 60, 50, 0.25, 0},
        {"maze with loops", 61, 61, -1, 0.15},
        {"wide maze", 61, 61, -2, 0.05},
    };
    for (const GridKind& c : cases) {
        int none = 0;  // pairs without a way, over the seeds
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            GridGraph g;
            g.hierarchyMinNodes = 0;
            std::mt19937 rng(seed * 104729u);
            BuildKind(g, c, seed, rng);
            std::vector<int> open;
            for (int i = 0; i < c.w * c.d; ++i)
                if (g.IsWalkable(i % c.w, i / c.w))
                    open.push_back(i);
            ASSERT_GT(open.size(), 100u);
            auto anyOpen = [&] {
                return open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(rng)];
            };
            // Doors over walkable nodes, each a box one node deep and one to three wide.
            std::vector<GraphUpdate> doors;
            for (int i = 0; i < 14; ++i) {
                const int n = anyOpen(), x = n % c.w, z = n / c.w;
                const int width = std::uniform_int_distribution<int>(1, 3)(rng);
                const bool alongX = i % 2 == 0;
                const float x1 = alongX ? static_cast<float>(std::min(x + width - 1, c.w - 1))
                                        : static_cast<float>(x);
                const float z1 = alongX ? static_cast<float>(z)
                                        : static_cast<float>(std::min(z + width - 1, c.d - 1));
                GraphUpdate door;
                door.bounds = Bounds2::FromMinMax({x - 0.1f, z - 0.1f}, {x1 + 0.1f, z1 + 0.1f});
                door.updatePhysics = false;
                door.modifyWalkability = true;
                door.setWalkability = true;
                g.Update(door, nullptr);
                doors.push_back(door);
            }
            BuildHierarchy(g);
            Path path;

            int found = 0;
            std::bernoulli_distribution closes(0.5);
            for (int round = 0; round < 25; ++round) {
                for (GraphUpdate& door : doors) {
                    door.setWalkability = !closes(rng);
                    g.Update(door, nullptr);
                }
                ASSERT_TRUE(g.HierarchyReady()) << "a door's update rebuilt the hierarchy";
                for (int q = 0; q < 10; ++q) {
                    const int a = anyOpen(), b = anyOpen();
                    if (!g.IsWalkable(a % c.w, a / c.w) || !g.IsWalkable(b % c.w, b / c.w))
                        continue;
                    const double expected = ReferenceCost(g, a, b);
                    const bool ok = g.FindPath(a, b, path);
                    ASSERT_EQ(ok, std::isfinite(expected)) << a << " -> " << b;
                    if (!ok) {
                        EXPECT_EQ(path.status, Path::Status::Unreachable);
                        ++none;
                        continue;
                    }
                    ++found;
                    ASSERT_NEAR(path.cost, expected, 1e-3) << a << " -> " << b;
                    ASSERT_EQ(path.nodes.front(), a);
                    ASSERT_EQ(path.nodes.back(), b);
                    ASSERT_EQ(path.nodes.size(), path.vectorPath.size());
                    ExpectValidSteps(g, path, false);
                }
            }
            EXPECT_GT(found, 100);  // the table must exercise real searches
        }
        if (c.density < 0) {
            EXPECT_GT(none, 0) << c.name;  // closed doors in a maze cut some ways
        }
    }
}

// Over open ground the hierarchy's ways turn no more than the jump-point search's: one
// diagonal stretch and one straight one, whichever equally cheap moves the hierarchy joined.
TEST(GridGraph, HierarchyWaysOverOpenGroundTurnOnce) {
    GridGraph g;
    test::UnitGrid(g, 60, 40);
    g.hierarchyMinNodes = 0;
    BuildHierarchy(g);
    const struct {
        int ax, az, bx, bz;
    } trips[] = {
        {0, 0, 50, 13}, {55, 38, 3, 30}, {10, 2, 14, 39}, {40, 35, 20, 0}, {5, 20, 59, 21}};
    for (const auto& trip : trips) {
        SCOPED_TRACE(testing::Message()
                     << trip.ax << "," << trip.az << " -> " << trip.bx << "," << trip.bz);
        Path path;
        ASSERT_TRUE(g.FindPath(trip.az * 60 + trip.ax, trip.bz * 60 + trip.bx, path));
        ASSERT_TRUE(g.HierarchyReady());
        const int dx = std::abs(trip.bx - trip.ax), dz = std::abs(trip.bz - trip.az);
        EXPECT_NEAR(path.cost, std::abs(dx - dz) + SQRT2 * std::min(dx, dz), 1e-3);
        int turns = 0;
        for (std::size_t i = 2; i < path.nodes.size(); ++i) {
            if (path.nodes[i] - path.nodes[i - 1] != path.nodes[i - 1] - path.nodes[i - 2])
                ++turns;
        }
        EXPECT_LE(turns, 1);
    }
}

// A winding corridor without loops (every way is the corridor's) that doors then change: a
// wall opened joins two arms into a loop, a door closed cuts the corridor in two. After each
// change every pair of nodes gets the reference's cost, or no way where there is none.
TEST(GridGraph, CorridorsJoinedIntoLoopsAndCutInTwoKeepTheirWays) {
    const std::vector<std::string> rows = {
        "###########", "#.........#", "#########.#", "#.........#", "#.#########",
        "#.........#", "#########.#", "#.........#", "###########",
    };
    struct Change {
        int x, z;
        bool walkable;
    };
    // Each sequence starts from the plain corridor.
    const std::vector<std::vector<Change>> sequences = {
        {{3, 2, true}},                                // arms 1 and 3 joined near the left end
        {{5, 4, true}},                                // arms 3 and 5 joined in the middle
        {{7, 6, true}, {3, 2, true}},                  // two loops
        {{5, 3, false}},                               // the corridor cut in two
        {{5, 3, false}, {3, 2, true}},                 // cut, then one part joined into a loop
        {{3, 2, true}, {5, 4, true}, {4, 3, false}},   // loops, then one of them cut
        {{9, 2, false}, {9, 6, false}, {5, 4, true}},  // three parts, two of them joined again
    };
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        GridGraph g;
        DrawGrid(g, rows);
        const int w = g.Width(), n = g.NodeCount();
        Path path;
        ASSERT_TRUE(g.FindPath(Find(rows, '.'), n - w - 2, path));  // the trees are built
        for (const Change& c : sequences[i]) {
            SCOPED_TRACE(testing::Message() << "sequence " << i << ": (" << c.x << "," << c.z
                                            << ") walkable " << c.walkable);
            GraphUpdate update{
                Bounds2{{static_cast<float>(c.x), static_cast<float>(c.z)}, {0.5f, 0.5f}}, false,
                true, c.walkable};
            ASSERT_EQ(g.Update(update, nullptr), 1);
            for (int a = 0; a < n; ++a) {
                for (int b = 0; b < n; ++b) {
                    if (!g.IsWalkable(a % w, a / w) || !g.IsWalkable(b % w, b / w))
                        continue;
                    const double expected = ReferenceCost(g, a, b);
                    const bool ok = g.FindPath(a, b, path);
                    ASSERT_EQ(ok, std::isfinite(expected)) << a << " -> " << b;
                    if (ok) {
                        ASSERT_NEAR(path.cost, expected, 1e-3) << a << " -> " << b;
                    }
                }
            }
        }
    }
}

TEST(GridGraph, DiagonalsNeverCutAWallCorner) {
    struct Case {
        std::vector<std::string> rows;
        float costNoCut;
        float costCut;
    };
    const Case cases[] = {
        // One blocked straight neighbour: without corner cutting the step goes around.
        {{"S#", ".G"}, 2.0f, SQRT2},
        // Both blocked: the diagonal is never allowed, and there is no other way.
        {{"S#.", "#G."}, -1.0f, -1.0f},
        // Open ground: the diagonal is fine either way.
        {{"S.", ".G"}, SQRT2, SQRT2},
        // Around a wall's end: two diagonal steps are not allowed next to the wall's tip.
        {{"S...", "##..", "G..."}, 6.0f, 2.0f + 2 * SQRT2},
    };
    for (const Case& c : cases) {
        for (bool cut : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.rows[0] << "/" << c.rows[1] << " cut " << cut);
            GridGraph g;
            DrawGrid(g, c.rows);
            g.cutCorners = cut;
            Path path;
            float expected = cut ? c.costCut : c.costNoCut;
            bool ok = g.FindPath(Find(c.rows, 'S'), Find(c.rows, 'G'), path);
            if (expected < 0) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(path.status, Path::Status::Unreachable);
                continue;
            }
            ASSERT_TRUE(ok);
            EXPECT_NEAR(path.cost, expected, 1e-4f);
            ExpectValidSteps(g, path, cut);
        }
    }
}

TEST(GridGraph, WallBetweenTwoPointsForcesADetour) {
    const std::vector<std::string> rows = {
        "..........", "....#.....", "....#.....", "..S.#..G..",
        "....#.....", "....#.....", "..........",
    };
    GridGraph g;
    DrawGrid(g, rows);
    Path path;
    ASSERT_TRUE(g.FindPath(Find(rows, 'S'), Find(rows, 'G'), path));
    // Straight it would be 5; the wall spans z = 1..5, so the way goes round one of its ends.
    EXPECT_GT(path.cost, 5.5f);
    EXPECT_NEAR(path.cost, ReferenceCost(g, Find(rows, 'S'), Find(rows, 'G')), 1e-4);
    int crossings = 0;
    for (int n : path.nodes) {
        if (n % g.Width() != 4)
            continue;
        ++crossings;
        EXPECT_TRUE(n / g.Width() == 0 || n / g.Width() == 6) << "crosses the wall at " << n;
    }
    EXPECT_GE(crossings, 1);
    ExpectValidSteps(g, path, false);
}

TEST(GridGraph, FindPathReportsWhyThereIsNoWay) {
    const std::vector<std::string> rows = {
        "S.#.",
        "..#G",
        "###.",
        "..#X",
    };
    GridGraph g;
    DrawGrid(g, rows);
    Path path;
    struct Case {
        int from, to;
        Path::Status status;
    };
    const int s = Find(rows, 'S'), goal = Find(rows, 'G'), wall = 2, x = Find(rows, 'X');
    const Case cases[] = {
        {s, goal, Path::Status::Unreachable}, {wall, s, Path::Status::NoStartNode},
        {s, wall, Path::Status::NoEndNode},   {-1, s, Path::Status::NoStartNode},
        {s, 999, Path::Status::NoStartNode},  {goal, x, Path::Status::Found},
        {s, s, Path::Status::Found},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g.FindPath(c.from, c.to, path), c.status == Path::Status::Found);
        EXPECT_EQ(path.status, c.status) << c.from << " -> " << c.to;
    }
    ASSERT_TRUE(g.FindPath(s, s, path));
    EXPECT_EQ(path.nodes, std::vector<int>{s});
    EXPECT_EQ(path.cost, 0.0f);

    // A path through a node just opened is found; the connected areas follow the edit.
    g.SetWalkable(2, 1, true);
    EXPECT_TRUE(g.AreConnected(s, goal));
    ASSERT_TRUE(g.FindPath(s, goal, path));
    EXPECT_NEAR(path.cost, 2.0f + SQRT2, 1e-4f);
}

TEST(GridGraph, NearestWalkableNode) {
    const std::vector<std::string> rows = {
        ".....", ".###.", ".###.", ".###.", "....#",
    };
    GridGraph g;
    DrawGrid(g, rows);
    struct Case {
        Vec3 point;
        int x, z;
    };
    const Case cases[] = {
        {{0.0f, 0.0f}, 0, 0},    // on a walkable node
        {{2.0f, 2.0f}, -1, -1},  // centre of the block: four nodes tie; checked below
        {{1.2f, 2.1f}, 0, 2},    // inside the block near its left side
        {{3.0f, 3.4f}, 3, 4},    // inside the block near the bottom row
        {{-7.0f, 0.2f}, 0, 0},   // far outside, to the left
        {{4.0f, 9.0f}, 3, 4},    // outside above a blocked corner node
        {{30.0f, 1.1f}, 4, 1},   // far outside, to the right
    };
    for (const Case& c : cases) {
        GridGraph::Nearest n = g.GetNearest(c.point);
        ASSERT_TRUE(n.Valid());
        EXPECT_TRUE(g.IsWalkable(n.x, n.z));
        if (c.x >= 0) {
            EXPECT_EQ(n.x, c.x) << c.point.x << "," << c.point.y;
            EXPECT_EQ(n.z, c.z) << c.point.x << "," << c.point.y;
        }
        // No walkable node is closer than the one returned.
        for (int z = 0; z < g.Depth(); ++z) {
            for (int x = 0; x < g.Width(); ++x) {
                if (g.IsWalkable(x, z)) {
                    EXPECT_LE(n.distance, Distance(g.NodePosition(x, z), c.point) + 1e-4f);
                }
            }
        }
    }
    EXPECT_EQ(g.GetNearest({2.0f, 2.0f}, /*walkableOnly=*/false).index, 2 * 5 + 2);

    GridGraph blocked;
    DrawGrid(blocked, {"##", "##"});
    EXPECT_FALSE(blocked.GetNearest({0, 0}).Valid());
    GridGraph unscanned;
    EXPECT_FALSE(unscanned.GetNearest({0, 0}).Valid());
}

TEST(GridGraph, ScanTestsEachNodeWithTheCircleAgainstTheMask) {
    test::BoxWorld world;
    world.Add(Rect{1.9f, -10.0f, 0.2f, 20.0f}, /*layer=*/1u << 3);   // a thin wall at x = 2
    world.Add(Rect{-10.0f, 1.95f, 20.0f, 0.1f}, /*layer=*/1u << 5);  // on a layer not masked
    GridGraph g;
    g.SetDimensions(5, 5, 1.0f);
    g.center = {2.0f, 2.0f, 0.0f};
    g.collision.mask = 1u << 3;
    struct Case {
        float diameter;
        int blockedColumns;  // columns around x = 2 that the wall blocks
    };
    // With node size 1 the wall's faces are 0.1 from x = 2 and 0.9 from x = 1 and x = 3.
    const Case cases[] = {{0.1f, 1}, {1.7f, 1}, {1.9f, 3}};
    for (const Case& c : cases) {
        g.collision.diameter = c.diameter;
        g.Scan(&world);
        int blocked = 0;
        for (int x = 0; x < 5; ++x) {
            bool column = !g.IsWalkable(x, 0);
            for (int z = 0; z < 5; ++z)
                EXPECT_EQ(!g.IsWalkable(x, z), column) << x << "," << z;
            blocked += column;
        }
        EXPECT_EQ(blocked, c.blockedColumns) << "diameter " << c.diameter;
        EXPECT_FALSE(g.IsWalkable(2, 2));
    }
    g.collision.collisionCheck = false;
    g.Scan(&world);
    EXPECT_TRUE(g.IsWalkable(2, 2));
}

TEST(GridGraph, UpdateCoversNodesInsideTheBoxAndThinBoxes) {
    struct Case {
        Bounds2 box;
        int x0, z0, x1, z1;  // nodes expected inside; x0 < 0 for none
    };
    const Case cases[] = {
        {Bounds2{{2.0f, 2.0f}, {2.0f, 2.0f}}, 1, 1, 3, 3},    // edges included
        {Bounds2{{2.0f, 2.0f}, {1.2f, 0.2f}}, 2, 2, 2, 2},    // thinner than the spacing
        {Bounds2{{2.4f, 1.0f}, {0.1f, 3.0f}}, 2, 0, 2, 2},    // thin in x, three rows tall
        {Bounds2{{-3.0f, 2.0f}, {1.0f, 1.0f}}, -1, 0, 0, 0},  // outside the grid
        {Bounds2{{5.0f, 5.0f}, {3.0f, 3.0f}}, 4, 4, 5, 5},    // clipped at the corner
    };
    for (const Case& c : cases) {
        GridGraph g;
        g.SetDimensions(6, 6, 1.0f);
        g.center = {2.5f, 2.5f, 0.0f};
        g.collision.collisionCheck = false;
        g.Scan(nullptr);
        GraphUpdate update;
        update.bounds = c.box;
        update.updatePhysics = false;
        update.modifyWalkability = true;
        update.setWalkability = false;
        int touched = g.Update(update, nullptr);
        int expected = c.x0 < 0 ? 0 : (c.x1 - c.x0 + 1) * (c.z1 - c.z0 + 1);
        EXPECT_EQ(touched, expected) << c.box.center.x << "," << c.box.center.y;
        for (int z = 0; z < 6; ++z) {
            for (int x = 0; x < 6; ++x) {
                bool in = c.x0 >= 0 && x >= c.x0 && x <= c.x1 && z >= c.z0 && z <= c.z1;
                EXPECT_EQ(g.IsWalkable(x, z), !in) << x << "," << z;
            }
        }
    }
}

TEST(GridGraph, TurnedGridPlacesLooksUpAndUpdatesNodesInWorldSpace) {
    // Turning the 2D orientation's first angle turns the grid in the x-y plane: -45 gives 45
    // degrees counter-clockwise.
    GridGraph g;
    g.rotation = {-45.0f, 270.0f, 90.0f};
    g.SetDimensions(10, 10, 1.0f);
    g.collision.collisionCheck = false;
    g.Scan(nullptr);
    const float h = std::sqrt(0.5f);
    Vec3 p = g.NodePosition(5, 5);  // (0.5, 0.5) from the centre, turned by 45 degrees
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2 * 0.5f * h, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
    for (int x : {0, 3, 9})
        for (int z : {0, 7, 9})
            EXPECT_EQ(g.GetNearest(g.NodePosition(x, z) + Vec3{0.2f, -0.1f, 0}).index, z * 10 + x);

    // A world box selects exactly the nodes whose centres lie inside it.
    const Bounds2 box{{1.0f, -0.5f}, {3.0f, 2.5f}};
    GraphUpdate update{box, false, true, false};
    int touched = g.Update(update, nullptr);
    int inside = 0;
    for (int z = 0; z < 10; ++z) {
        for (int x = 0; x < 10; ++x) {
            bool in = box.Contains(g.NodePosition(x, z).XY());
            inside += in;
            EXPECT_EQ(g.IsWalkable(x, z), !in) << x << "," << z;
        }
    }
    EXPECT_EQ(touched, inside);
    EXPECT_GT(inside, 3);
}

TEST(GridGraph, UpdateCanRedoTheObstacleTestAlone) {
    test::BoxWorld world;
    GridGraph g;
    g.SetDimensions(6, 3, 1.0f);
    g.center = {2.5f, 1.0f, 0.0f};
    g.collision.diameter = 0.5f;
    g.Scan(&world);
    Path path;
    ASSERT_TRUE(g.FindPath(0 + 1 * 6, 5 + 1 * 6, path));
    EXPECT_NEAR(path.cost, 5.0f, 1e-4f);

    // A crate arrives after the scan; only the nodes of the updated box see it.
    world.Add(Rect{2.6f, -1.0f, 0.8f, 5.0f});
    GraphUpdate update;
    update.bounds = Bounds2{{3.0f, 1.0f}, {0.5f, 4.0f}};
    update.updatePhysics = true;
    update.modifyWalkability = false;
    EXPECT_EQ(g.Update(update, &world), 3);
    for (int z = 0; z < 3; ++z)
        EXPECT_FALSE(g.IsWalkable(3, z));
    EXPECT_FALSE(g.FindPath(0 + 1 * 6, 5 + 1 * 6, path));
    EXPECT_EQ(path.status, Path::Status::Unreachable);

    world.boxes.clear();
    EXPECT_EQ(g.Update(update, &world), 3);
    EXPECT_TRUE(g.FindPath(0 + 1 * 6, 5 + 1 * 6, path));
}

TEST(GridGraph, RejectsBadSettings) {
    GridGraph g;
    EXPECT_THROW(g.SetDimensions(0, 5, 1.0f), std::invalid_argument);
    EXPECT_THROW(g.SetDimensions(5, -1, 1.0f), std::invalid_argument);
    EXPECT_THROW(g.SetDimensions(5, 5, 0.0f), std::invalid_argument);
    EXPECT_THROW(g.SetDimensions(5, 5, NAN), std::invalid_argument);
    EXPECT_THROW(g.SetDimensions(5000, 5, 1.0f), std::invalid_argument);
    g.collision.heightCheck = true;
    EXPECT_THROW(g.Scan(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace hf
