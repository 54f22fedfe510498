/*
 * Checks line, point, circle and box queries against a row of boxes whose faces are known, then
 * the shapes that colliders form after offset, scale and rotation. Each Corridor test gets its own
 * four boxes, so it may move a wall or flip a query switch without affecting the next. The
 * expected results follow from the box edges: a wall 0.5 wide at x = 2, for example, spans 1.75 to
 * 2.25.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/EdgeCollider2D.h"
#include "engine/physics/PhysicsTestSupport.h"
#include "engine/physics/PolygonCollider2D.h"

namespace hf {
namespace {

// Box takes the layer number, while the queries take the bit made from it; 8 and 1 << 8 are not
// interchangeable.
constexpr int WALLS = 8, GLASS = 9;
constexpr std::uint32_t WALL_MASK = 1u << WALLS, GLASS_MASK = 1u << GLASS;

// Along the x axis: a trigger at x = 0.5, glass at x = 1, wall A at x = 2, wall B at x = 4.
struct Corridor : test::PhysicsFixture {
    // The trigger shares the walls' layer, so a wall mask cannot leave it out; that is up to
    // queriesHitTriggers. The base fixture is constructed first, so the application exists by the
    // time Box runs.
    GameObject& trigger = Box("Trigger", {0.5f, 0}, {0.2f, 4}, WALLS, true);
    GameObject& glass = Box("Glass", {1, 0}, {0.2f, 4}, GLASS);
    GameObject& wallA = Box("WallA", {2, 0}, {0.5f, 4}, WALLS);
    GameObject& wallB = Box("WallB", {4, 0}, {0.5f, 4}, WALLS);

    static std::string Name(Collider2D* c) { return c ? c->gameObject().name() : "none"; }
};

TEST_F(Corridor, LinecastHitsTheFirstColliderOnTheMaskedLayers) {
    struct Case {
        const char* what;
        Vec2 from, to;
        std::uint32_t mask;
        bool hitTriggers, startInColliders;
        const char* expected;
        float x;  // hit point's x
    };
    const Case cases[] = {
        {"walls only: glass and trigger ignored",
         {-1, 0},
         {10, 0},
         WALL_MASK,
         false,
         true,
         "WallA",
         1.75f},
        {"glass only", {-1, 0}, {10, 0}, GLASS_MASK, false, true, "Glass", 0.9f},
        {"triggers count when asked", {-1, 0}, {10, 0}, WALL_MASK, true, true, "Trigger", 0.4f},
        {"nothing on the mask", {-1, 0}, {10, 0}, 0u, true, true, "none", 0},
        {"backwards", {10, 0}, {-1, 0}, WALL_MASK, false, true, "WallB", 4.25f},
        {"too short to reach", {-1, 0}, {1.5f, 0}, WALL_MASK, false, true, "none", 0},
        {"starting inside wall A", {2, 0}, {10, 0}, WALL_MASK, false, true, "WallA", 2.0f},
        {"starting inside, not reported", {2, 0}, {10, 0}, WALL_MASK, false, false, "WallB", 3.75f},
        {"above the walls", {-1, 3}, {10, 3}, WALL_MASK | GLASS_MASK, false, true, "none", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each case, so that none inherits the switches of the one before.
        physics.queriesHitTriggers = c.hitTriggers;
        physics.queriesStartInColliders = c.startInColliders;
        RaycastHit2D hit = physics.Linecast(c.from, c.to, c.mask);
        EXPECT_EQ(Name(hit.collider), c.expected);
        if (!hit)
            continue;
        EXPECT_NEAR(hit.point.x, c.x, 1e-3f);
        EXPECT_NEAR(hit.point.y, c.from.y, 1e-3f);
        float length = Distance(c.from, c.to);
        // From -1 to 10 the line is 11 long: wall A's face at 1.75 is 2.75 along it, a fraction of
        // 0.25. When the line starts inside wall A, the hit point is the start itself and both
        // values are 0.
        EXPECT_NEAR(hit.fraction, Distance(c.from, hit.point) / length, 1e-3f);
        EXPECT_NEAR(hit.distance, Distance(c.from, hit.point), 1e-3f);
        // The normal faces the start of the line.
        EXPECT_NEAR(hit.normal.x, c.to.x > c.from.x ? -1.0f : 1.0f, 1e-3f);
    }
}

TEST_F(Corridor, LinecastAllListsEveryHitNearestFirst) {
    // Three hits and not four: the trigger is on a masked layer, but queries skip triggers unless
    // told otherwise.
    std::vector<RaycastHit2D> hits = physics.LinecastAll({-1, 0}, {10, 0}, WALL_MASK | GLASS_MASK);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(Name(hits[0].collider), "Glass");
    EXPECT_EQ(Name(hits[1].collider), "WallA");
    EXPECT_EQ(Name(hits[2].collider), "WallB");
    EXPECT_LT(hits[0].fraction, hits[1].fraction);
    EXPECT_LT(hits[1].fraction, hits[2].fraction);
}

TEST_F(Corridor, OverlapQueriesRespectMaskAndTriggerSwitch) {
    auto names = [](const std::vector<Collider2D*>& cs) {
        std::vector<std::string> out;
        for (Collider2D* c : cs)
            out.push_back(c->gameObject().name());
        // Sorted, so the checks don't depend on the order in which a query lists its colliders.
        std::sort(out.begin(), out.end());
        return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(physics.OverlapPointAll({2.1f, 1.9f})), Names{"WallA"});
    EXPECT_EQ(names(physics.OverlapPointAll({2.3f, 0})), Names{});     // just outside
    EXPECT_EQ(names(physics.OverlapPointAll({0.5f, 0})), Names{});     // a trigger
    EXPECT_EQ(Name(physics.OverlapPoint({1, 0}, WALL_MASK)), "none");  // glass masked out

    // From x = 1.4 glass is 0.3 away and wall A 0.35.
    EXPECT_EQ(names(physics.OverlapCircleAll({1.4f, 0}, 0.4f)), (Names{"Glass", "WallA"}));
    EXPECT_EQ(names(physics.OverlapCircleAll({1.4f, 0}, 0.32f)), (Names{"Glass"}));
    EXPECT_EQ(names(physics.OverlapCircleAll({1.4f, 0}, 0.36f, WALL_MASK)), (Names{"WallA"}));
    EXPECT_EQ(names(physics.OverlapCircleAll({1.4f, 0}, 0.2f)), (Names{}));
    // The centre is 0.5 above the trigger's top edge, within the radius of 0.6, so the switch
    // alone decides here. Glass stays out of reach: its corner at (0.9, 2) is about 0.64 away.
    EXPECT_EQ(names(physics.OverlapCircleAll({0.5f, 2.5f}, 0.6f)), (Names{}));
    physics.queriesHitTriggers = true;
    EXPECT_EQ(names(physics.OverlapCircleAll({0.5f, 2.5f}, 0.6f)), (Names{"Trigger"}));
    // Off again, or the trigger, whose right edge is at 0.6, could turn up in the box query that
    // starts there.
    physics.queriesHitTriggers = false;
    // A box 1.2 wide and 1 high at x = 1.2 spans 0.6..1.8; turned 90 degrees it spans 0.7..1.7.
    EXPECT_EQ(names(physics.OverlapBoxAll({1.2f, 0}, {1.2f, 1})), (Names{"Glass", "WallA"}));
    EXPECT_EQ(names(physics.OverlapBoxAll({1.2f, 0}, {1.2f, 1}, 0, WALL_MASK)), (Names{"WallA"}));
    // The turned box ends at 1.7, short of wall A's face at 1.75, so an ignored angle would show.
    EXPECT_EQ(names(physics.OverlapBoxAll({1.2f, 0}, {1.2f, 1}, 90)), (Names{"Glass"}));
    EXPECT_EQ(names(physics.OverlapBoxAll({3, 0}, {3.2f, 0.2f})), (Names{"WallA", "WallB"}));
}

TEST_F(Corridor, QueriesSeeCollidersMovedAfterSync) {
    wallA.transform().SetPosition(Vec2{7, 0});
    physics.SyncTransforms();
    // No step has run: the sync alone brings the move to the queries, and wall B at x = 4 now
    // comes before wall A at 7.
    EXPECT_EQ(Name(physics.Linecast({-1, 0}, {10, 0}, WALL_MASK).collider), "WallB");
    wallA.SetLayer(GLASS);  // a layer change is seen at the next step
    Steps(1);
    EXPECT_EQ(Name(physics.Linecast({5, 0}, {10, 0}, WALL_MASK).collider), "none");
    EXPECT_EQ(Name(physics.Linecast({5, 0}, {10, 0}, GLASS_MASK).collider), "WallA");
}

using Shapes = test::PhysicsFixture;

TEST_F(Shapes, FollowOffsetRotationScaleAndOutline) {
    GameObject& boxGo = Box("Box", {10, 10}, {2, 1});
    auto& box = *boxGo.GetComponent<BoxCollider2D>();
    // The offset is scaled and turned along with the box: (1, 0) becomes (2, 0), then (0, 2),
    // which puts the centre at (10, 12).
    box.SetOffset({1, 0});
    boxGo.transform().SetRotation(90);
    boxGo.transform().SetLocalScale({2, 1, 1});
    // Local box x 0..2, y -0.5..0.5, scaled by 2 in x, then turned: x -0.5..0.5, y 0..4.
    Bounds2 b = box.bounds();
    EXPECT_NEAR(b.Min().x, 9.5f, 1e-4f);
    EXPECT_NEAR(b.Max().x, 10.5f, 1e-4f);
    EXPECT_NEAR(b.Min().y, 10.0f, 1e-4f);
    EXPECT_NEAR(b.Max().y, 14.0f, 1e-4f);
    EXPECT_TRUE(box.OverlapPoint({10, 13.9f}));
    EXPECT_FALSE(box.OverlapPoint({11, 11}));

    // An L-shaped (concave) polygon: the notch is empty.
    GameObject& l = GameObject::Create("L");
    auto& poly = l.AddComponent<PolygonCollider2D>();
    poly.SetPoints({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
    struct Probe {
        Vec2 p;
        bool inside;
    };
    // (1.5, 1.5) lies in the notch yet inside the outline's convex hull, so a shape built from the
    // hull would fail here.
    for (Probe probe : {Probe{{0.5f, 2.5f}, true}, Probe{{2.5f, 0.5f}, true}, Probe{{2, 2}, false},
                        Probe{{1.5f, 1.5f}, false}, Probe{{0.5f, 0.5f}, true}}) {
        EXPECT_EQ(physics.OverlapPoint(probe.p) == &poly, probe.inside)
            << probe.p.x << "," << probe.p.y;
    }
    Bounds2 lb = poly.bounds();
    EXPECT_EQ(lb.size, (Vec2{3, 3}));

    // An edge chain blocks lines but has no inside.
    GameObject& e = GameObject::Create("Edge");
    e.transform().SetPosition(Vec2{0, -5});
    auto& edge = e.AddComponent<EdgeCollider2D>();
    // In the world the chain runs from (-1, -5) to (1, -5) and up to (1, -3). The two lines below
    // cross one segment each, and the point lies in the corner between them.
    edge.SetPoints({{-1, 0}, {1, 0}, {1, 2}});
    EXPECT_EQ(physics.Linecast({0, -7}, {0, -3}).collider, &edge);
    EXPECT_NEAR(physics.Linecast({3, -4}, {-3, -4}).point.x, 1.0f, 1e-3f);
    EXPECT_EQ(physics.OverlapPoint({0.5f, -4.5f}), nullptr);

    // Degenerate outlines make no shape instead of failing.
    poly.SetPoints({{0, 0}, {1, 1}, {2, 2}});
    // The probes that hit these shapes earlier are repeated below and must now find nothing.
    box.SetSize({0, 1});
    edge.SetPoints({{0, 0}});
    EXPECT_EQ(physics.OverlapPoint({0.5f, 2.5f}), nullptr);
    EXPECT_EQ(physics.OverlapPoint({10, 13.9f}), nullptr);
    EXPECT_EQ(physics.Linecast({0, -7}, {0, -3}).collider, nullptr);
}

}  // namespace
}  // namespace hf
