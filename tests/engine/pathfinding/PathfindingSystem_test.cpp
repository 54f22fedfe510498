#include "engine/pathfinding/PathfindingSystem.h"

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/pathfinding/GridTestUtil.h"

namespace hf {
namespace {

constexpr std::uint32_t WALLS = 1u << 2;
constexpr std::uint32_t DOORS = 1u << 4;

// A floor 8 × 4 world units at (x0, 0) with two rooms joined by a doorway at x = x0 + 4,
// y in [1.5, 2.5]; a door leaf as thick as the wall fills the doorway. Grid of 0.4-unit nodes
// covering the floor (node columns at the wall's faces x0 + 3.8 and x0 + 4.2).
struct TwoRooms {
    test::BoxWorld world;
    PathfindingSystem paths;
    Rect doorLeaf;
    Bounds2 doorBounds;

    explicit TwoRooms(float x0 = 0.0f, int floors = 1) {
        world.Add(Rect{x0 + 3.8f, 0.0f, 0.4f, 1.5f}, WALLS);
        world.Add(Rect{x0 + 3.8f, 2.5f, 0.4f, 1.5f}, WALLS);
        doorLeaf = Rect{x0 + 3.8f, 1.5f, 0.4f, 1.0f};
        world.Add(doorLeaf, DOORS);
        doorBounds = Bounds2{{x0 + 4.0f, 2.0f}, {0.4f, 1.0f}};
        paths.SetCollisionTester(&world);
        for (int i = 0; i < floors; ++i)
            AddFloor(i, x0);
        paths.Scan();
    }
    GridGraph& AddFloor(int index, float x0) {
        GridGraph& g = paths.AddGridGraph();
        g.name = "Floor " + std::to_string(index + 1);
        g.rotation = GridGraph::ROTATION_2D;
        g.center = {x0 + 4.0f, 2.0f, 0.0f};
        g.SetDimensions(20, 10, 0.4f);
        g.collision.diameter = 0.3f;
        g.collision.mask = WALLS;  // the door leaf is not an obstacle of the scan
        g.cutCorners = false;
        return g;
    }
};

TEST(PathfindingSystem, DoorBoxTurnedUnwalkableBlocksAndWalkableAgainRestores) {
    TwoRooms rooms;
    const Vec3 a{1.0f, 2.0f}, b{7.0f, 2.0f};
    Path path;
    ASSERT_TRUE(rooms.paths.FindPath(a, b, 1u, path));
    const float open = path.cost;
    EXPECT_NEAR(open, 6.0f, 0.45f);

    for (bool redo : {true, false}) {
        SCOPED_TRACE(redo ? "physics redone" : "physics kept");
        rooms.paths.UpdateGraphs(rooms.doorBounds, /*walkable=*/false, redo);
        EXPECT_FALSE(rooms.paths.FindPath(a, b, 1u, path));
        EXPECT_EQ(path.status, Path::Status::Unreachable);
        // Each room is still reachable on its own.
        EXPECT_TRUE(rooms.paths.FindPath(a, {3.0f, 0.5f}, 1u, path));

        rooms.paths.UpdateGraphs(rooms.doorBounds, /*walkable=*/true, redo);
        ASSERT_TRUE(rooms.paths.FindPath(a, b, 1u, path));
        EXPECT_FLOAT_EQ(path.cost, open);
    }

    // With the leaf on a scanned layer a closed door is still walkable when told so, as the
    // walkability given wins over the redone obstacle test.
    rooms.paths.Graph(0).collision.mask = WALLS | DOORS;
    rooms.paths.Scan();
    EXPECT_FALSE(rooms.paths.FindPath(a, b, 1u, path));
    rooms.paths.UpdateGraphs(rooms.doorBounds, /*walkable=*/true, /*redoPhysicsCheck=*/true);
    EXPECT_TRUE(rooms.paths.FindPath(a, b, 1u, path));
}

TEST(PathfindingSystem, GraphMaskKeepsTheSearchOnOneFloor) {
    // Two floors share one place in the world: floor 1 (graph 0) has its door closed,
    // floor 2 (graph 1) is open; floor 3 (graph 2) lies far away.
    TwoRooms rooms(0.0f, 2);
    GridGraph& far = rooms.AddFloor(2, 100.0f);
    far.Scan(&rooms.world);
    rooms.paths.Graph(0).Update(GraphUpdate{rooms.doorBounds, false, true, false}, nullptr);

    const Vec3 a{1.0f, 2.0f}, b{7.0f, 2.0f};
    Path path;
    struct Case {
        std::uint32_t mask;
        bool found;
        int graph;
    };
    const Case cases[] = {
        {1u << 0, false, 0},
        {1u << 1, true, 1},
        {1u << 2, true, 2},  // the nearest nodes of floor 3 (its left edge) are connected
        {0u, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask);
        EXPECT_EQ(rooms.paths.FindPath(a, b, c.mask, path), c.found);
        EXPECT_EQ(path.graphIndex, c.graph);
        if (c.mask == 0) {
            EXPECT_EQ(path.status, Path::Status::NoStartNode);
        }
        for (const Vec3& p : path.vectorPath) {
            float left = c.graph == 2 ? 100.0f : 0.0f;
            EXPECT_GE(p.x, left - 0.01f);
            EXPECT_LE(p.x, left + 8.01f);
        }
    }
    // The nearest node over all graphs is on a floor at this place, never the far one.
    EXPECT_LT(rooms.paths.GetNearest(a).graphIndex, 2);
    EXPECT_EQ(rooms.paths.GetNearest(a, 1u << 2).graphIndex, 2);
}

TEST(PathfindingSystem, PathRunsBetweenNearestWalkableNodesAndEndsAtThePoints) {
    TwoRooms rooms;
    Path path;
    struct Case {
        Vec3 start, end;
        Vec3 first, last;  // expected end points of vectorPath
    };
    const Case cases[] = {
        // Both points on walkable cells: the path starts and ends exactly there.
        {{1.03f, 2.11f}, {6.95f, 0.77f}, {1.03f, 2.11f}, {6.95f, 0.77f}},
        // The start lies inside the wall: it moves to the cell of the nearest free node.
        {{4.0f, 0.6f}, {6.0f, 3.0f}, {3.6f, 0.6f}, {6.0f, 3.0f}},
        // The end lies off the grid: it moves to the edge node's cell.
        {{1.0f, 1.0f}, {1.0f, 9.0f}, {1.0f, 1.0f}, {1.0f, 4.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y);
        ASSERT_TRUE(rooms.paths.FindPath(c.start, c.end, 1u, path));
        ASSERT_GE(path.vectorPath.size(), 2u);
        EXPECT_NEAR(path.vectorPath.front().x, c.first.x, 0.21f);
        EXPECT_NEAR(path.vectorPath.front().y, c.first.y, 0.21f);
        EXPECT_NEAR(path.vectorPath.back().x, c.last.x, 0.21f);
        EXPECT_NEAR(path.vectorPath.back().y, c.last.y, 0.21f);
        float length = 0.0f;
        for (size_t i = 1; i < path.vectorPath.size(); ++i)
            length += Distance(path.vectorPath[i - 1], path.vectorPath[i]);
        EXPECT_NEAR(path.length, length, 1e-3f);
        EXPECT_EQ(path.vectorPath.size(), path.nodes.size() > 1 ? path.nodes.size() : 2u);
    }
    // Exact on-cell points stay exact.
    ASSERT_TRUE(rooms.paths.FindPath({1.03f, 2.11f}, {6.95f, 0.77f}, 1u, path));
    EXPECT_FLOAT_EQ(path.vectorPath.front().x, 1.03f);
    EXPECT_FLOAT_EQ(path.vectorPath.back().y, 0.77f);
}

TEST(PathfindingSystem, ActiveIsTheNewestLivingSystem) {
    EXPECT_EQ(PathfindingSystem::Active(), nullptr);
    {
        PathfindingSystem first;
        EXPECT_EQ(PathfindingSystem::Active(), &first);
        auto second = std::make_unique<PathfindingSystem>();
        EXPECT_EQ(PathfindingSystem::Active(), second.get());
        second.reset();
        EXPECT_EQ(PathfindingSystem::Active(), &first);
    }
    EXPECT_EQ(PathfindingSystem::Active(), nullptr);

    PathfindingSystem paths;
    for (int i = 0; i < PathfindingSystem::MAX_GRAPHS; ++i)
        paths.AddGridGraph();
    EXPECT_THROW(paths.AddGridGraph(), std::length_error);
    EXPECT_THROW(paths.Graph(PathfindingSystem::MAX_GRAPHS), std::out_of_range);
    Path path;
    EXPECT_FALSE(paths.FindPath({0, 0}, {1, 1}, ~0u, path));  // nothing scanned
    EXPECT_EQ(path.status, Path::Status::NoStartNode);
}

}  // namespace
}  // namespace hf
