/*
 * Turns map records into floor plans and thumbnails with the help of the template files.
 * PlanCatalogue::Load passes each parsed template through TemplateOf and files the result under
 * its lower-case name. PlanOfFloor looks up a floor's props there and emits tiles and parts, which
 * RenderThumbnail hands to RenderFloorPlan for the ground floor. A failed lookup means either an
 * unknown template or one that draws nothing; both are skipped.
 */
#include "game/ui/minimap/MapPlan.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/Assets.h"
#include "engine/core/Strings.h"

namespace hf::ui::minimap {

namespace {

using nlohmann::json;

// The enum names of MinimapObject.planPart, any case.
PlanPart PartNamed(const json& v) {
    // Numbers are accepted too, with Obstacle as the upper bound: a part added after it in the
    // enum would read as None here until the bound is moved.
    if (v.is_number_integer()) {
        const int i = v.get<int>();
        return i >= 0 && i <= static_cast<int>(PlanPart::Obstacle) ? static_cast<PlanPart>(i)
                                                                   : PlanPart::None;
    }
    if (!v.is_string())
        return PlanPart::None;
    static const std::map<std::string, PlanPart, std::less<>> partNames = {
        {"none", PlanPart::None}, {"wall", PlanPart::Wall},     {"door", PlanPart::Door},
        {"exit", PlanPart::Exit}, {"stairs", PlanPart::Stairs}, {"obstacle", PlanPart::Obstacle}};
    const auto found = partNames.find(ToLower(v.get<std::string>()));
    return found == partNames.end() ? PlanPart::None : found->second;
}

// A [x, y] or {"x", "y"} pair; fallback otherwise.
Vec2 PairOf(const json& v, Vec2 fallback) {
    // Extra array elements are ignored, so [2, 3, 1] reads as (2, 3).
    if (v.is_array() && v.size() >= 2 && v[0].is_number() && v[1].is_number())
        return {v[0].get<float>(), v[1].get<float>()};
    if (v.is_object() && v.contains("x") && v.contains("y") && v["x"].is_number() &&
        v["y"].is_number())
        return {v["x"].get<float>(), v["y"].get<float>()};
    return fallback;
}

// What a template file draws; nullopt when it draws nothing.
std::optional<PlanTemplate> TemplateOf(const json& t) {
    PlanTemplate out;
    Vec2 scale{1, 1};
    if (const auto tr = t.find("transform"); tr != t.end() && tr->is_object()) {
        if (const auto sc = tr->find("scale"); sc != tr->end())
            scale = PairOf(*sc, scale);
    }
    // The tag must match exactly, whereas the component type below is compared ignoring case.
    if (t.value("tag", "") == "Tile")
        out.tile = true;
    if (const auto comps = t.find("components"); comps != t.end() && comps->is_array()) {
        // With several MinimapObject components, a later one overrides the fields it sets and
        // leaves the others as they were.
        for (const json& c : *comps) {
            if (!c.is_object() || !EqualsIgnoreCase(c.value("type", ""), "MinimapObject"))
                continue;
            const auto fields = c.find("fields");
            if (fields == c.end() || !fields->is_object())
                continue;
            if (const auto p = fields->find("planPart"); p != fields->end())
                out.part = PartNamed(*p);
            if (const auto s = fields->find("planSize"); s != fields->end())
                out.size = PairOf(*s, {});
        }
    }
    // The absolute value keeps mirrored templates drawable: planSize [2, 0.5] with scale [-1.5, 1]
    // gives 3 by 0.5.
    out.size = {out.size.x * std::abs(scale.x), out.size.y * std::abs(scale.y)};
    const bool drawn = out.part != PlanPart::None && out.size.x > 0.0f && out.size.y > 0.0f;
    // PlanOfFloor checks only the part, not its size, so a part without an area is cleared here. A
    // tile template with such a part still counts as a tile.
    if (!drawn)
        out.part = PlanPart::None;
    if (!drawn && !out.tile)
        return std::nullopt;
    return out;
}

}  // namespace

const PlanTemplate* PlanCatalogue::Find(std::string_view name) const {
    // Load stores its keys in lower case, so the name is folded the same way. The pointer refers
    // into the map and lasts only as long as its entry.
    const auto found = templates.find(ToLower(name));
    return found == templates.end() ? nullptr : &found->second;
}

PlanCatalogue PlanCatalogue::Load(const std::filesystem::path& folder) {
    PlanCatalogue out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception, and the catalogue stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".json")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Parsing without exceptions returns a discarded value on bad input, which the object test
        // below rejects along with valid JSON of another kind.
        const json t = json::parse(in, nullptr, false);
        if (!t.is_object())
            continue;
        const std::string name = t.contains("template") && t["template"].is_string()
                                     ? t["template"].get<std::string>()
                                     : entry.path().stem().string();
        // When two files give the same name ignoring case, the one visited later wins, and
        // directory order is unspecified.
        if (std::optional<PlanTemplate> p = TemplateOf(t))
            out.templates[ToLower(name)] = *p;
    }
    return out;
}

const PlanCatalogue& PlanCatalogue::Installed() {
    // Loaded on the first call and kept for the whole run, so template files changed later are not
    // picked up.
    static const PlanCatalogue catalogue = Load(Assets::Resolve("templates"));
    return catalogue;
}

FloorPlan PlanOfFloor(const mapdata::Floor& floor, const PlanCatalogue& catalogue) {
    FloorPlan plan;
    plan.width = static_cast<float>(floor.width);
    plan.height = static_cast<float>(floor.height);
    for (const mapdata::Entity& e : floor.props) {
        const PlanTemplate* t = catalogue.Find(e.objectName.value_or(""));
        if (t == nullptr)
            continue;
        // A prop at (104, 47) on a floor centred at (100, 50) is placed at (4, -3).
        const Vec2 at{e.position.x - floor.position.x, e.position.y - floor.position.y};
        // The two checks are independent: one template can add both a tile and a part. A tile
        // takes the entity's scale as its size, while a part keeps the size worked out in
        // TemplateOf.
        if (t->tile)
            plan.tiles.push_back({PlanPart::None, at, {e.scale.x, e.scale.y}, e.angle});
        if (t->part != PlanPart::None)
            plan.parts.push_back({t->part, at, t->size, e.angle});
    }
    return plan;
}

const mapdata::Floor* GroundFloor(const mapdata::World& world) {
    if (world.worldData.empty())
        return nullptr;
    const auto ground = std::find_if(world.worldData.begin(), world.worldData.end(),
                                     [](const mapdata::Floor& f) { return f.index == 0; });
    // The result points into the world's own list, so it must not be used after that list changes
    // or is destroyed.
    return ground != world.worldData.end() ? &*ground : &world.worldData.front();
}

Image RenderThumbnail(const mapdata::World& world, const PlanCatalogue& catalogue, int side) {
    const mapdata::Floor* ground = GroundFloor(world);
    if (ground == nullptr)
        return {};
    return RenderFloorPlan(PlanOfFloor(*ground, catalogue), side);
}

}  // namespace hf::ui::minimap
