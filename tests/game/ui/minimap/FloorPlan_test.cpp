// The floor plan drawn on the CPU: what lands on which pixel, thin parts, turned parts, parts
// past the floor's edge, and plans of a map file's floors through the installed templates.
#include "game/ui/minimap/FloorPlan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/mapdata/MapRecords.h"
#include "game/ui/minimap/MapPlan.h"

namespace hf::ui::minimap {
namespace {

// Checks the drawing of a floor plan into a square image and the making of plans from map records.
// RenderFloorPlan fits the floor's longer side to the image, centres the shorter one, and paints
// the floor, then tiles, then parts, with a one-pixel outline. PlanPixel gives the matching pixel
// for a point relative to the floor's centre, which lets the tests ask for colours by world
// position. The later tests look up object names in the installed catalogue and follow a map
// record through PlanOfFloor to a thumbnail. The colours expected here are those of a default
// palette.
const PlanPalette COLORS;

// Takes a point relative to the floor's centre, with y pointing up while image rows count down. It
// cuts the result to whole pixels, so the point must lie inside the right and bottom limits of the
// image: a point exactly on the right edge gives x equal to the width, one past the last column.
Rgba8 PixelAt(const Image& img, const FloorPlan& plan, Vec2 rel) {
    const Vec2 p = PlanPixel(plan, rel, img.Width());
    return img.At(static_cast<int>(p.x), static_cast<int>(p.y));
}

// A 10 x 6 floor: a wall across the middle, a door at its right end, stairs at the bottom
// left, a floor tile over the left half.
FloorPlan Fixture() {
    FloorPlan plan;
    plan.width = 10;
    plan.height = 6;
    // Tiles are kept in a list of their own, beneath the parts: this one covers x -5 to 0, and the
    // wall crossing it must still show.
    plan.tiles.push_back({PlanPart::None, {-2.5f, 0}, {5, 6}, 0});
    plan.parts.push_back({PlanPart::Wall, {0, 0}, {4, 0.4f}, 0});
    plan.parts.push_back({PlanPart::Door, {2.6f, 0}, {1.2f, 0.4f}, 0});
    plan.parts.push_back({PlanPart::Stairs, {-3.5f, -1.5f}, {1.6f, 1.6f}, 0});
    // Turned by 90 degrees, the 1.0 x 0.4 part stands upright: x 4.3 to 4.7 and y 1.5 to 2.5. The
    // point (4.5, 2.4) tested below is covered only because of the turn.
    plan.parts.push_back({PlanPart::Exit, {4.5f, 2.0f}, {1.0f, 0.4f}, 90});
    return plan;
}

TEST(FloorPlan, EachPointOfTheFixtureHasTheColourOfWhatCoversIt) {
    const FloorPlan plan = Fixture();
    const Image img = RenderFloorPlan(plan, 100);
    ASSERT_EQ(img.Width(), 100);
    ASSERT_EQ(img.Height(), 100);
    struct Case {
        const char* what;
        Vec2 at;
        Rgba8 expected;
    };
    // 100 pixels for 10 units make 10 pixels per unit. The 6 units of height take 60 rows with 20
    // free rows above and below, so y = 4 lands on row 10, outside the floor.
    const std::vector<Case> cases = {
        {"wall", {-1.0f, 0.0f}, COLORS.wall},
        {"wall edge inside", {-1.0f, 0.15f}, COLORS.wall},
        {"just off the wall", {-1.0f, 0.4f}, COLORS.tile},
        {"door over the wall's end", {2.5f, 0.0f}, COLORS.door},
        {"floor right of the tile", {1.0f, 1.5f}, COLORS.floor},
        {"tile", {-2.0f, 1.5f}, COLORS.tile},
        {"exit turned upright", {4.5f, 2.4f}, COLORS.exit},
        {"beside the turned exit", {3.9f, 2.0f}, COLORS.floor},
        {"above the floor", {0.0f, 4.0f}, COLORS.outside},
        {"below the floor", {0.0f, -4.0f}, COLORS.outside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelAt(img, plan, c.at), c.expected) << c.what;
    // Stairs show steps: both their colour and its darker shade appear inside them.
    int light = 0, dark = 0;
    // The stairs span y -2.3 to -0.7 and each step of 0.1 is one pixel row, so about fifteen rows
    // are sampled, all inside the part.
    for (float y = -2.2f; y <= -0.8f; y += 0.1f) {
        const Rgba8 p = PixelAt(img, plan, {-3.5f, y});
        light += p == COLORS.stairs ? 1 : 0;
        // Neither the stairs' own colour nor black: a lower blue value that is still above zero
        // counts as the darker shade.
        dark += p != COLORS.stairs && p.b < COLORS.stairs.b && p.b > 0 ? 1 : 0;
    }
    EXPECT_GT(light, 3);
    EXPECT_GT(dark, 3);
}

TEST(FloorPlan, TheOutlineRunsAlongTheFloorsEdgesOnly) {
    const FloorPlan plan = Fixture();
    const Image img = RenderFloorPlan(plan, 100);
    // The floor spans rows 20..79 (6 of 10 units, centred) and every column.
    EXPECT_EQ(img.At(50, 20), COLORS.border);
    EXPECT_EQ(img.At(50, 79), COLORS.border);
    EXPECT_EQ(img.At(0, 40), COLORS.border);
    EXPECT_EQ(img.At(99, 40), COLORS.border);
    EXPECT_EQ(img.At(50, 19), COLORS.outside);
    EXPECT_EQ(img.At(50, 80), COLORS.outside);
    // The row just inside the top outline already has another colour, so the outline is one pixel
    // thick.
    EXPECT_NE(img.At(50, 21), COLORS.border);
}

TEST(FloorPlan, AnOddFloorIsDrawnWholeAndCentred) {
    // 7 x 5: the square covers exactly 7 units, so a wall at the left edge is not clipped.
    FloorPlan plan;
    plan.width = 7;
    plan.height = 5;
    // At 10 pixels per unit this wall covers x -3.5 to -3.1, which is columns 0 to 3; its mirror
    // image covers columns 66 to 69. Columns 3 and 66 checked below are their inner ends, away
    // from the outline.
    plan.parts.push_back({PlanPart::Wall, {-3.3f, 0}, {0.4f, 5}, 0});
    plan.parts.push_back({PlanPart::Wall, {3.3f, 0}, {0.4f, 5}, 0});
    const Image img = RenderFloorPlan(plan, 70);
    EXPECT_EQ(PixelAt(img, plan, {-3.3f, 0}), COLORS.wall);
    EXPECT_EQ(PixelAt(img, plan, {3.3f, 0}), COLORS.wall);
    EXPECT_EQ(img.At(3, 35), COLORS.wall) << "three pixels in from the left edge";
    EXPECT_EQ(img.At(66, 35), COLORS.wall) << "three pixels in from the right edge";
    // The top right corner of the floor is 35 pixels right of the middle and 25 above it: x = 35 +
    // 35 = 70 and y = 35 - 25 = 10.
    EXPECT_EQ(PlanPixel(plan, {3.5f, 2.5f}, 70).x, 70.0f);
    EXPECT_EQ(PlanPixel(plan, {3.5f, 2.5f}, 70).y, 10.0f);
}

TEST(FloorPlan, ThinPartsKeepAPixelAndPartsPastTheEdgeAreClipped) {
    // An 80 x 80 floor in 64 pixels: 0.8 pixels per unit, a 0.4 wall is half a pixel thick.
    FloorPlan plan;
    plan.width = 80;
    plan.height = 80;
    // The wall's middle falls at row 32 - 10.3 * 0.8 = 23.76 and it is 0.32 pixels thick, so it
    // misses the middle of row 23 and would vanish without a minimum thickness.
    plan.parts.push_back({PlanPart::Wall, {0, 10.3f}, {20, 0.4f}, 0});
    // Covers x 30 to 90 on a floor that ends at 40, so it must be cut at the edge and not dropped.
    plan.parts.push_back({PlanPart::Door, {60, 0}, {60, 2}, 0});      // mostly off the floor
    plan.parts.push_back({PlanPart::Wall, {-500, -500}, {3, 3}, 0});  // wholly off
    const Image img = RenderFloorPlan(plan, 64);
    // Rows 0 and 63 are the outline.
    int wall = 0;
    for (int y = 1; y < 63; ++y)
        wall += img.At(32, y) == COLORS.wall ? 1 : 0;
    EXPECT_EQ(wall, 1) << "exactly one row of wall at the centre column";
    EXPECT_EQ(img.At(32, 23), COLORS.wall);
    EXPECT_EQ(img.At(62, 32), COLORS.door) << "the part is drawn up to the edge";
    // This is the bottom left pixel inside the outline, where a part clamped to the image instead
    // of skipped would turn up.
    EXPECT_EQ(img.At(1, 62), COLORS.floor) << "a part far outside draws nothing";
}

TEST(FloorPlan, AnEmptyFloorOrSizeGivesNoImage) {
    FloorPlan empty;
    // Callers can tell that there is nothing to draw by Empty(), for a floor without extents as
    // well as for a size of zero pixels.
    EXPECT_TRUE(RenderFloorPlan(empty, 64).Empty());
    EXPECT_TRUE(RenderFloorPlan(Fixture(), 0).Empty());
}

TEST(MapPlan, TheInstalledTemplatesMarkWallsDoorsStairsTilesAndFurniture) {
    const PlanCatalogue& c = PlanCatalogue::Installed();
    struct Case {
        const char* name;
        bool tile;
        PlanPart part;
    };
    const std::vector<Case> cases = {
        {"Wall", false, PlanPart::Wall},          {"wall half", false, PlanPart::Wall},
        {"Door", false, PlanPart::Door},          {"Key Door", false, PlanPart::Door},
        {"Exit Door", false, PlanPart::Exit},     {"Stairs Up", false, PlanPart::Stairs},
        {"Stairs Down", false, PlanPart::Stairs}, {"Sofa", false, PlanPart::Obstacle},
        {"Floor Tile", true, PlanPart::None},
    };
    for (const Case& k : cases) {
        // Find returns null for a name that draws nothing, so the result has to be checked before
        // use. A tile is marked by its flag and keeps the part None.
        const PlanTemplate* t = c.Find(k.name);
        ASSERT_NE(t, nullptr) << k.name;
        EXPECT_EQ(t->tile, k.tile) << k.name;
        EXPECT_EQ(t->part, k.part) << k.name;
    }
    EXPECT_EQ(c.Find("Ceiling Lamp"), nullptr) << "a lamp draws nothing";
    EXPECT_FLOAT_EQ(c.Find("Wall")->size.x, 2.0f);
}

TEST(MapPlan, AFloorRecordPlacesItsObjectsRelativeToItsCentre) {
    mapdata::Floor f;
    f.width = 10;
    f.height = 6;
    f.index = 0;
    f.position = {100, 0};
    mapdata::Entity wall;
    wall.objectName = "Wall";
    wall.position = {101, 1, 0};
    wall.angle = 90;
    mapdata::Entity tile;
    tile.objectName = "Floor Tile";
    tile.position = {98, 0, 0};
    tile.scale = {4, 6, 1};
    mapdata::Entity unknown;
    unknown.objectName = "No Such Thing";
    // The third object has no template in the catalogue and must be skipped without disturbing the
    // other two.
    f.props = {wall, tile, unknown};
    const FloorPlan plan = PlanOfFloor(f, PlanCatalogue::Installed());
    // Positions become relative to the floor's centre at (100, 0): the wall at (101, 1) moves to
    // (1, 1) and the tile at x 98 to -2. The tile's scale of 4 comes out as a width of 4.
    ASSERT_EQ(plan.parts.size(), 1u);
    EXPECT_EQ(plan.parts[0].part, PlanPart::Wall);
    EXPECT_FLOAT_EQ(plan.parts[0].center.x, 1.0f);
    EXPECT_FLOAT_EQ(plan.parts[0].center.y, 1.0f);
    EXPECT_FLOAT_EQ(plan.parts[0].angle, 90.0f);
    ASSERT_EQ(plan.tiles.size(), 1u);
    EXPECT_FLOAT_EQ(plan.tiles[0].center.x, -2.0f);
    EXPECT_FLOAT_EQ(plan.tiles[0].size.x, 4.0f);
}

TEST(MapPlan, TheThumbnailShowsTheGroundFloorWhateverTheOrder) {
    mapdata::World w;
    // A world without floors gives an empty image.
    EXPECT_TRUE(RenderThumbnail(w, PlanCatalogue::Installed(), 32).Empty());
    mapdata::Floor upper;
    upper.index = 1;
    upper.width = 10;
    upper.height = 10;
    mapdata::Floor ground;
    ground.index = 0;
    ground.width = 10;
    ground.height = 10;
    mapdata::Entity wall;
    wall.objectName = "Wall";
    wall.position = {0, 0, 0};
    wall.angle = 90;
    ground.props = {wall};
    // The upper floor is put first on purpose: the ground floor is found by its index 0, not by
    // its place in the list.
    w.worldData = {upper, ground};
    EXPECT_EQ(GroundFloor(w), &w.worldData[1]);
    const Image img = RenderThumbnail(w, PlanCatalogue::Installed(), 40);
    ASSERT_EQ(img.Width(), 40);
    EXPECT_EQ(img.At(20, 20), COLORS.wall) << "the ground floor's wall, not the empty upper";
}

}  // namespace
}  // namespace hf::ui::minimap
