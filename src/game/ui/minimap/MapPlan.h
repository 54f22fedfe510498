// Plans of a map file's floors without building the world: the template files say which
// objects are floor tiles and which parts (MinimapObject planPart / planSize on a template's
// root) they draw. The map thumbnails of the map tool and of the game's map list come from here.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/render/Image.h"

#include "game/mapdata/MapRecords.h"
#include "game/ui/minimap/FloorPlan.h"

namespace hf::ui::minimap {

// What the plan draws for one template.
struct PlanTemplate {
    // A floor tile: drawn over the entity's scale (its size).
    bool tile = false;
    PlanPart part = PlanPart::None;
    // Size of the part times the template root's scale.
    Vec2 size;
};

class PlanCatalogue {
public:
    // lower-case template name -> what it draws; templates that draw nothing are left out.
    std::map<std::string, PlanTemplate, std::less<>> templates;

    // The template named `name` ignoring case, or null.
    const PlanTemplate* Find(std::string_view name) const;
    // Reads every *.json template file of `folder`; unreadable or malformed files are skipped.
    static PlanCatalogue Load(const std::filesystem::path& folder);
    // The installed templates (read once).
    static const PlanCatalogue& Installed();
};

// The plan of one floor record: its tiles and marked parts (entity position minus the floor's
// centre, the entity's angle).
FloorPlan PlanOfFloor(const mapdata::Floor& floor, const PlanCatalogue& catalogue);

// The ground floor of a map: the floor with index 0, else the first; null when the map has none.
const mapdata::Floor* GroundFloor(const mapdata::World& world);

// A square thumbnail of side pixels of the map's ground floor; empty when the map has no floor.
Image RenderThumbnail(const mapdata::World& world, const PlanCatalogue& catalogue, int side);

}  // namespace hf::ui::minimap
