/*
 * Ties the physics world to pathfinding through PhysicsGridCollision, which tells whether a circle
 * at a grid node is blocked. The first test holds the bulk scan against the single-node query over
 * a mixed scene; the second hands a tester to a PathfindingSystem and follows one route as a door
 * is closed and opened. No frame is run in either, so the tester has to see the colliders as they
 * were just created.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/physics/PhysicsGridCollision.h"
#include "engine/physics/PhysicsTestSupport.h"
#include "engine/physics/PolygonCollider2D.h"

namespace hf {
namespace {

using GridCollision = test::PhysicsFixture;

TEST_F(GridCollision, BulkScanMatchesTheCircleQueryAtEveryNode) {
    // Boxes, turned boxes, circles, a concave polygon, edges and a trigger on a 10 x 8 floor.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(0, 10), y(0, 8), s(0.1f, 1.2f), a(0, 180);
    for (int i = 0; i < 25; ++i) {
        // Every third box goes on layer 4, outside the mask for layer 2 used below, so both ways
        // of testing must filter alike.
        GameObject& go = Box("Box", {x(rng), y(rng)}, {s(rng), s(rng)}, i % 3 == 0 ? 4 : 2);
        go.transform().SetRotation(i % 2 ? a(rng) : 0.0f);
    }
    for (int i = 0; i < 10; ++i) {
        GameObject& go = GameObject::Create("Circle");
        go.SetLayer(2);
        go.transform().SetPosition(Vec2{x(rng), y(rng)});
        go.AddComponent<CircleCollider2D>().SetRadius(s(rng) * 0.5f);
    }
    GameObject& poly = GameObject::Create("L");
    poly.SetLayer(2);
    poly.transform().SetPosition(Vec2{6, 1});
    poly.AddComponent<PolygonCollider2D>().SetPoints(
        {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
    GameObject& edge = GameObject::Create("Edge");
    edge.SetLayer(2);
    edge.AddComponent<EdgeCollider2D>().SetPoints({{1, 7}, {4, 6.5f}, {5, 7.5f}});
    Box("Trigger", {2, 2}, {2, 2}, 2, /*trigger=*/true);

    PhysicsGridCollision tester(physics);
    // Nodes sit at cell centres 0.4 apart: the last one, (24, 19), is at (9.8, 7.8), so 25 by 20
    // nodes cover the floor.
    GridLayout2D layout{{0.2f, 0.2f}, {0.4f, 0}, {0, 0.4f}, 25, 20};
    const float radius = 0.06f;
    const std::uint32_t mask = 1u << 2;
    std::vector<std::uint8_t> bulk(25 * 20, 7);
    tester.TestGrid(layout, 0, 0, 24, 19, radius, mask, bulk.data());
    int blocked = 0;
    for (int z = 0; z < 20; ++z) {
        for (int xx = 0; xx < 25; ++xx) {
            bool one = tester.IsBlocked(layout.NodePosition(xx, z), radius, mask);
            ASSERT_EQ(bulk[z * 25 + xx] != 0, one) << xx << "," << z;
            blocked += one;
        }
    }
    // Of the 500 nodes some must be blocked and some free; otherwise a tester that gives one
    // answer everywhere would pass.
    EXPECT_GT(blocked, 20);
    EXPECT_LT(blocked, 400);
    // Triggers never block, whatever the query switch says.
    physics.queriesHitTriggers = true;
    // A random solid box may also lie at (2, 2). Only when the trigger is the sole collider found
    // there does this demand a free node.
    EXPECT_FALSE(tester.IsBlocked({2, 2}, 0.06f, 1u << 2) &&
                 physics.OverlapCircleAll({2, 2}, 0.06f, 1u << 2).size() == 1);

    // A sub-range fills only its own entries.
    std::vector<std::uint8_t> part(25 * 20, 7);
    // Both ends of the range count, so 8 by 6 entries are written, at their places in the full
    // 25-wide array. The filler 7 in the others shows that they were left alone.
    tester.TestGrid(layout, 3, 4, 10, 9, radius, mask, part.data());
    for (int z = 0; z < 20; ++z)
        for (int xx = 0; xx < 25; ++xx) {
            bool in = xx >= 3 && xx <= 10 && z >= 4 && z <= 9;
            ASSERT_EQ(part[z * 25 + xx], in ? bulk[z * 25 + xx] : 7) << xx << "," << z;
        }
}

TEST_F(GridCollision, WallCollidersForceADetourAndADoorUpdateFollowsTheCollider) {
    // A wall across a floor at x = 4 with a doorway at y 1.5..2.5 holding a door leaf.
    Box("WallLow", {4, 0.75f}, {0.4f, 1.5f}, 2);
    Box("WallHigh", {4, 3.25f}, {0.4f, 1.5f}, 2);
    GameObject& door = Box("Door", {4, 2}, {0.4f, 1.0f}, 3);

    // Declared before paths, which is given a pointer to it, so it is destroyed after paths.
    PhysicsGridCollision tester(physics);
    PathfindingSystem paths;
    paths.SetCollisionTester(&tester);
    GridGraph& g = paths.AddGridGraph();
    g.name = "Floor 1";
    g.center = {4, 2, 0};
    g.SetDimensions(20, 10, 0.4f);
    g.collision.diameter = 0.3f;
    g.collision.mask = 1u << 2;
    paths.Scan();

    Path path;
    ASSERT_TRUE(paths.FindPath({1, 0.5f}, {7, 0.5f}, 1u, path));
    EXPECT_GT(path.cost, 6.5f) << "straight it would be 6";
    // The node columns at x = 3.8 and 4.2 fall in this range, and there the path has to be inside
    // the doorway.
    for (const Vec3& p : path.vectorPath) {
        if (p.x > 3.7f && p.x < 4.3f) {
            EXPECT_TRUE(p.y > 1.5f && p.y < 2.5f) << "crosses the wall at " << p.x << "," << p.y;
        }
    }

    // The door reports its bounds; closing it blocks the way, opening restores it.
    Bounds2 bounds = door.GetComponent<BoxCollider2D>()->bounds();
    EXPECT_NEAR(bounds.size.x, 0.4f, 1e-5f);
    EXPECT_NEAR(bounds.size.y, 1.0f, 1e-5f);
    // The door's collider stays in place throughout; the flag alone closes and opens the way, as
    // layer 3 is not in the mask yet.
    paths.UpdateGraphs(bounds, false, true);
    EXPECT_FALSE(paths.FindPath({1, 0.5f}, {7, 0.5f}, 1u, path));
    paths.UpdateGraphs(bounds, true, true);
    EXPECT_TRUE(paths.FindPath({1, 0.5f}, {7, 0.5f}, 1u, path));

    // With the door's layer scanned, its leaf blocks until the update opens it.
    g.collision.mask = (1u << 2) | (1u << 3);
    // The changed mask reaches the nodes through a new scan.
    paths.Scan();
    EXPECT_FALSE(paths.FindPath({1, 0.5f}, {7, 0.5f}, 1u, path));
    paths.UpdateGraphs(bounds, true, true);
    EXPECT_TRUE(paths.FindPath({1, 0.5f}, {7, 0.5f}, 1u, path));
}

}  // namespace
}  // namespace hf
