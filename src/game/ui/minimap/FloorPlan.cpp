/*
 * Paints a floor's rectangles into a square image on the CPU. RenderFloorPlan derives one scale
 * from the floor's longer side and passes each rectangle to Raster::Fill; later fills land over
 * earlier ones, so the order of the calls decides what stays visible. PlanPixel uses the same
 * scale and centre, so a point placed with it lines up with the drawn plan.
 */
#include "game/ui/minimap/FloorPlan.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace hf::ui::minimap {

namespace {

// Draw order of the parts: what a player must read (walls, doors, the exit) goes last.
constexpr std::array<PlanPart, 5> PART_ORDER = {PlanPart::Obstacle, PlanPart::Stairs,
                                                PlanPart::Wall, PlanPart::Door, PlanPart::Exit};

// Borrows the image, so it must not outlive it; Fill is const but still writes pixels through the
// reference.
struct Raster {
    Image& image;
    // World units of the square the image covers, and pixels per unit.
    float span;
    float ppu;

    // Fills a turned rectangle; stairs get steps (every other pixel row of their own frame).
    void Fill(const PlanRect& r, Rgba8 color, bool steps) const {
        // Half a pixel is the smallest half size. At 4 pixels per unit minHalf is 0.125, so a wall
        // 0.1 units thick is drawn 0.25 units thick; without this it could slip between pixel
        // centres and vanish.
        const float minHalf = 0.5f / ppu;
        const float hw = std::max(std::abs(r.size.x) * 0.5f, minHalf);
        const float hh = std::max(std::abs(r.size.y) * 0.5f, minHalf);
        const float rad = r.angle * 3.14159265358979f / 180.0f;
        const float c = std::cos(rad);
        const float s = std::sin(rad);
        // Bounding box of the turned rectangle in world units.
        const float ex = std::abs(c) * hw + std::abs(s) * hh;
        const float ey = std::abs(s) * hw + std::abs(c) * hh;
        const float half = span * 0.5f;
        const int w = image.Width();
        const int h = image.Height();
        // The box is rounded outwards and clamped to the image. Rows count down from world y =
        // +half, hence the flipped sign. A rectangle wholly outside gives a first index above the
        // last, and the loops do nothing.
        const int x0 = std::max(0, static_cast<int>(std::floor((r.center.x - ex + half) * ppu)));
        const int x1 = std::min(w - 1, static_cast<int>(std::ceil((r.center.x + ex + half) * ppu)));
        const int y0 = std::max(0, static_cast<int>(std::floor((half - r.center.y - ey) * ppu)));
        const int y1 = std::min(h - 1, static_cast<int>(std::ceil((half - r.center.y + ey) * ppu)));
        const Rgba8 dark{static_cast<std::uint8_t>(color.r * 3 / 5),
                         static_cast<std::uint8_t>(color.g * 3 / 5),
                         static_cast<std::uint8_t>(color.b * 3 / 5), color.a};
        for (int py = y0; py <= y1; ++py) {
            // Each pixel is tested at its centre, relative to the rectangle's centre: with span 32
            // and 4 pixels per unit, column 0 lies at x = -15.875.
            const float wy = half - (static_cast<float>(py) + 0.5f) / ppu - r.center.y;
            for (int px = x0; px <= x1; ++px) {
                const float wx = (static_cast<float>(px) + 0.5f) / ppu - half - r.center.x;
                // Into the rectangle's own frame (turn back by its angle).
                const float lx = c * wx + s * wy;
                const float ly = -s * wx + c * wy;
                if (std::abs(lx) > hw || std::abs(ly) > hh)
                    continue;
                bool stripe = false;
                if (steps) {
                    // Steps across the stair's height: five per unit.
                    const int step = static_cast<int>(std::floor((ly + hh) * 5.0f));
                    stripe = step % 2 == 1;
                }
                image.Set(px, py, stripe ? dark : color);
            }
        }
    }
};

}  // namespace

Rgba8 PlanPalette::Of(PlanPart part) const {
    switch (part) {
        case PlanPart::Wall:
            return wall;
        case PlanPart::Door:
            return door;
        case PlanPart::Exit:
            return exit;
        case PlanPart::Stairs:
            return stairs;
        case PlanPart::Obstacle:
            return obstacle;
        // A rectangle without a part takes the tile colour.
        case PlanPart::None:
            break;
    }
    return tile;
}

float PlanPixelsPerUnit(const FloorPlan& plan, int side) {
    const float span = std::max(plan.width, plan.height);
    // A 40 by 24 floor at side 128 gives 128 / 40 = 3.2. Zero tells RenderFloorPlan that there is
    // nothing to draw.
    return span > 0.0f && side > 0 ? static_cast<float>(side) / span : 0.0f;
}

Vec2 PlanPixel(const FloorPlan& plan, Vec2 relative, int side) {
    const float ppu = PlanPixelsPerUnit(plan, side);
    const float half = static_cast<float>(side) * 0.5f;
    // On that 40 by 24 floor at side 128, the point (10, 5) lands at (64 + 32, 64 - 16) = (96,
    // 48).
    return {half + relative.x * ppu, half - relative.y * ppu};
}

Image RenderFloorPlan(const FloorPlan& plan, int side, const PlanPalette& palette) {
    const float ppu = PlanPixelsPerUnit(plan, side);
    // A positive scale proves only that the longer side is positive, so both sides are checked as
    // well.
    if (ppu <= 0.0f || plan.width <= 0.0f || plan.height <= 0.0f)
        return {};
    Image image(side, side, palette.outside);
    const Raster raster{image, std::max(plan.width, plan.height), ppu};
    // The floor's fill, then its outline one pixel inside the fill's edge.
    raster.Fill({PlanPart::None, {0, 0}, {plan.width, plan.height}, 0.0f}, palette.floor, false);
    for (const PlanRect& t : plan.tiles)
        raster.Fill(t, palette.tile, false);
    // One pass over the parts per kind makes PART_ORDER, not the order of the list, decide what
    // covers what. Parts marked None match no pass and are not drawn.
    for (PlanPart part : PART_ORDER) {
        for (const PlanRect& r : plan.parts) {
            if (r.part == part)
                raster.Fill(r, palette.Of(part), part == PlanPart::Stairs);
        }
    }
    // Each strip is one pixel thick and shifted inwards by half of that, so it stays within the
    // floor's rectangle. Being filled last, the outline also covers parts that reach the floor's
    // edge.
    const float edge = 1.0f / ppu;
    const float hw = plan.width * 0.5f;
    const float hh = plan.height * 0.5f;
    const std::array<PlanRect, 4> outline = {
        PlanRect{PlanPart::None, {0, hh - edge * 0.5f}, {plan.width, edge}, 0.0f},
        PlanRect{PlanPart::None, {0, -hh + edge * 0.5f}, {plan.width, edge}, 0.0f},
        PlanRect{PlanPart::None, {-hw + edge * 0.5f, 0}, {edge, plan.height}, 0.0f},
        PlanRect{PlanPart::None, {hw - edge * 0.5f, 0}, {edge, plan.height}, 0.0f}};
    for (const PlanRect& r : outline)
        raster.Fill(r, palette.border, false);
    return image;
}

}  // namespace hf::ui::minimap
