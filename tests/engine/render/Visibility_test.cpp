#include "engine/render/Visibility.h"

#include <cmath>

#include <gtest/gtest.h>

namespace hf {
namespace {

double Area(const std::vector<VisPoint>& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const VisPoint u = p[i], v = p[(i + 1) % p.size()];
        a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    return a * 0.5;
}

std::vector<VisSegment> Box(float x0, float y0, float x1, float y1) {
    std::vector<VisSegment> out;
    AppendPolygonEdges({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, out);
    return out;
}

TEST(Visibility, OpenSpaceIsTheWholeSquareCounterClockwise) {
    const auto poly = ComputeVisibilityPolygon({3, -2}, 2.0f, {});
    ASSERT_GE(poly.size(), 4u);
    EXPECT_NEAR(Area(poly), 16.0, 1e-2);  // positive area: counter-clockwise
    for (const VisPoint p : poly) {
        EXPECT_LE(std::fabs(p.x - 3), 2.0f + 1e-4f);
        EXPECT_LE(std::fabs(p.y + 2), 2.0f + 1e-4f);
    }
}

TEST(Visibility, NoExtentGivesNothing) {
    EXPECT_TRUE(ComputeVisibilityPolygon({0, 0}, 0.0f, {}).empty());
    EXPECT_TRUE(ComputeVisibilityPolygon({0, 0}, -1.0f, Box(1, 1, 2, 2)).empty());
}

// A wall from x = 1 to 1.5 spanning y in [-1, 1], light at the origin, square of half-size 4.
TEST(Visibility, WallHidesWhatLiesBehindIt) {
    const auto wall = Box(1.0f, -1.0f, 1.5f, 1.0f);
    const auto poly = ComputeVisibilityPolygon({0, 0}, 4.0f, wall);
    struct Case {
        VisPoint p;
        bool visible;
        const char* what;
    };
    const Case cases[] = {
        {{0.5f, 0.0f}, true, "between the light and the wall"},
        {{3.0f, 0.0f}, false, "straight behind the wall"},
        {{3.0f, 1.2f}, false, "behind the wall, inside its shadow wedge"},
        {{3.0f, 3.5f}, true, "beside the shadow wedge"},
        {{-3.0f, 0.0f}, true, "the open side"},
        {{0.0f, 3.9f}, true, "near the square's edge"},
        {{1.25f, 0.0f}, false, "inside the wall itself"},
        {{4.5f, 0.0f}, false, "outside the light's square"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointInPolygon(c.p, poly), c.visible) << c.what;
    }
    // The shadow removes area: strictly less than the open square.
    EXPECT_LT(Area(poly), 64.0 - 1.0);
}

TEST(Visibility, FarBlockersAreIgnoredAndTouchingOnesCount) {
    // Wholly outside the square: no effect.
    const auto far = ComputeVisibilityPolygon({0, 0}, 1.0f, Box(5, -1, 6, 1));
    EXPECT_NEAR(Area(far), 4.0, 1e-2);
    // A long wall crossing the square's border still blocks inside it.
    const auto crossing = ComputeVisibilityPolygon({0, 0}, 2.0f, Box(0.5f, -10.0f, 0.7f, 10.0f));
    EXPECT_FALSE(PointInPolygon({1.5f, 1.5f}, crossing));
    EXPECT_TRUE(PointInPolygon({0.3f, 1.5f}, crossing));
    // Everything right of the wall is hidden: x in [-2, 0.5] by y in [-2, 2].
    EXPECT_NEAR(Area(crossing), 10.0, 0.05);
}

TEST(Visibility, ALightInsideACasterSeesOnlyTheInside) {
    // A 1 x 1 box around the light: nothing outside it is reached.
    const auto poly = ComputeVisibilityPolygon({0.2f, 0.1f}, 3.0f, Box(-0.5f, -0.5f, 0.5f, 0.5f));
    EXPECT_NEAR(Area(poly), 1.0, 1e-2);
    EXPECT_FALSE(PointInPolygon({1.0f, 0.0f}, poly));
    // A lamp on a wall's corner lights the three open quarters around it (and the block's own
    // inside); the quarter behind the block stays dark. It used to light nothing at all.
    const auto corner = ComputeVisibilityPolygon({1.0f, 1.0f}, 2.0f, Box(1.0f, 1.0f, 2.0f, 2.0f));
    EXPECT_NEAR(Area(corner), 3 * 4.0 + 1.0, 0.05);
    EXPECT_TRUE(PointInPolygon({0.0f, 0.0f}, corner));
    EXPECT_TRUE(PointInPolygon({2.5f, 0.5f}, corner));
    EXPECT_FALSE(PointInPolygon({2.5f, 2.5f}, corner));
    // A lamp on a wall's face lights its side of the wall.
    const auto face = ComputeVisibilityPolygon({0.0f, 0.0f}, 1.0f, Box(-3.0f, 0.0f, 3.0f, 0.5f));
    EXPECT_TRUE(PointInPolygon({0.5f, -0.5f}, face));
    EXPECT_FALSE(PointInPolygon({0.5f, 0.8f}, face));
    EXPECT_GT(Area(face), 1.9);
}

TEST(Visibility, ClipKeepsOnlyTheOverlap) {
    const std::vector<VisPoint> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    const std::vector<VisPoint> clip{{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    EXPECT_NEAR(Area(ClipPolygonConvex(square, clip)), 1.0, 1e-5);
    const std::vector<VisPoint> apart{{5, 5}, {6, 5}, {6, 6}, {5, 6}};
    EXPECT_TRUE(ClipPolygonConvex(square, apart).empty());
    EXPECT_NEAR(Area(ClipPolygonConvex(clip, square)), 1.0, 1e-5);
}

}  // namespace
}  // namespace hf
