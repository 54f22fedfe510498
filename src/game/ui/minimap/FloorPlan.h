// A floor's plan as the minimap and the map thumbnails draw it: the floor's rectangle, its floor
// tiles and the parts its templates mark (walls, doors, the exit, stairs, furniture), each a
// turned rectangle placed relative to the floor's centre, drawn into an image on the CPU. The
// minimap builds plans from the loaded world, the thumbnails from a map file; both draw here.
#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Image.h"

#include "game/world/WorldEntities.h"

namespace hf::ui::minimap {

using PlanPart = world::MinimapObject::PlanPart;

// One rectangle of a plan.
struct PlanRect {
    PlanPart part = PlanPart::None;
    // Centre relative to the floor's centre, world units, y up.
    Vec2 center;
    // Full size in world units (after the object's scale).
    Vec2 size;
    // Degrees counter-clockwise.
    float angle = 0.0f;
};

struct FloorPlan {
    // The floor's size in world units.
    float width = 0.0f;
    float height = 0.0f;
    // Floor tiles (their part is ignored), drawn over the floor's own fill.
    std::vector<PlanRect> tiles;
    // Marked parts, drawn over the tiles: obstacles, then stairs, walls, doors and the exit.
    std::vector<PlanRect> parts;
};

// The colours of a plan.
struct PlanPalette {
    // Around the floor (the square image is wider or taller than the floor).
    Rgba8 outside{0, 0, 0, 0};
    Rgba8 floor{38, 40, 46, 255};
    Rgba8 tile{92, 86, 76, 255};
    Rgba8 obstacle{58, 56, 54, 255};
    Rgba8 stairs{96, 140, 196, 255};
    Rgba8 wall{232, 224, 208, 255};
    Rgba8 door{214, 132, 58, 255};
    Rgba8 exit{88, 204, 112, 255};
    // The floor's outline.
    Rgba8 border{232, 224, 208, 255};

    Rgba8 Of(PlanPart part) const;
};

// Draws the plan into a square image of side pixels covering max(width, height) world units,
// the floor centred (the minimap's icon placement relies on this layout). Parts thinner than a
// pixel keep one pixel. An empty floor or side <= 0 gives an empty image.
Image RenderFloorPlan(const FloorPlan& plan, int side, const PlanPalette& palette = {});

// Pixels per world unit of a plan drawn at `side` pixels (0 for an empty floor).
float PlanPixelsPerUnit(const FloorPlan& plan, int side);

// The pixel (x right, y down from the top-left) where a point given relative to the floor's
// centre lands in a plan image of `side` pixels.
Vec2 PlanPixel(const FloorPlan& plan, Vec2 relative, int side);

}  // namespace hf::ui::minimap
