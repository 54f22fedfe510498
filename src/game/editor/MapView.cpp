/*
 * Mirrors the map document into scene objects and answers which objects lie at a point or in an
 * area. Sync compares the document with the record copies kept per uid, then creates, updates or
 * destroys scene objects so that both sides match. Create picks the template, while Apply and
 * ApplyFloor write a record's values onto the object. Pick walks the document but measures the
 * scene through BoundsOf, so Sync has to run after an edit before picking gives current areas;
 * InRect reads the document alone.
 */
#include "game/editor/MapView.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Transform.h"
#include "engine/render/Lighting.h"
#include "engine/render/SpriteRenderer.h"

#include "game/editor/commands/Commands.h"
#include "game/editor/entities/EditorEntities.h"
#include "game/world/FloorData.h"

namespace hf::editor {

namespace {

constexpr const char* FLOOR_TEMPLATE = "Floor";
// Half the side of the square that objects other than tiles cover at least, so one with a tiny
// sprite or none can still be picked.
constexpr float MIN_PICK_HALF = 0.5f;

// Smallest rectangle around both. An empty rectangle would still stretch the result to its corner,
// so callers filter those out first. {0, 0, 1, 1} and {2, 0, 1, 1} give {0, 0, 3, 1}.
Rect Union(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.x, b.x);
    const float y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.w, b.x + b.w);
    const float y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Edges count as inside. The radius widens the rectangle on all four sides without rounding the
// corners.
bool Contains(const Rect& r, Vec2 p, float radius) {
    return p.x >= r.x - radius && p.x <= r.x + r.w + radius && p.y >= r.y - radius &&
           p.y <= r.y + r.h + radius;
}

}  // namespace

MapView::MapView(TemplateLibrary& library, GameObject& root) : library_(library), root_(root) {
    objectsRoot_ = GameObject::Create("Map Objects", &root.transform());
}

// Dropping the records along with the objects makes the next Sync build everything anew. The two
// root objects and the frame setting stay.
void MapView::Clear() {
    for (auto& [uid, s] : objects_)
        Destroy(s.object.Get());
    for (auto& [uid, f] : floors_)
        Destroy(f.object.Get());
    objects_.clear();
    floors_.clear();
}

void MapView::ApplyFloor(GameObject& go, const mapdata::Floor& f) const {
    go.transform().SetPosition({f.position.x, f.position.y, 0});
    if (auto* fd = go.GetComponent<world::FloorData>()) {
        fd->size = {f.width, f.height};
        fd->floorIndex = f.index;
        fd->hiddenFloor = f.hiddenFloor;
        fd->ambientName = f.ambientName.value_or("");
        try {
            fd->Initialize();
        } catch (const std::exception&) {
            // A floor template without its frames still shows its outline.
        }
        // Applies the remembered frame setting again, so a floor created or resized after
        // ShowFrames looks like the others. Templates without the bounds child are passed over.
        if (go.FindChild(world::FloorData::BOUNDS))
            fd->UpdateFloorBounds(framesShown_);
    }
}

void MapView::ShowFrames(bool show) {
    // Kept for ApplyFloor, which needs it for floors that come later.
    framesShown_ = show;
    for (auto& [uid, f] : floors_) {
        if (GameObject* go = f.object.Get()) {
            if (auto* fd = go->GetComponent<world::FloorData>()) {
                if (go->FindChild(world::FloorData::BOUNDS))
                    fd->UpdateFloorBounds(show);
            }
        }
    }
}

// Falls back in two steps: an unresolved or unknown template becomes the catalogue's
// missing-object template, and if the library lacks that too, a bare object named after the
// record's template. Each record thus gets an object that Sync can track.
GameObject& MapView::Create(const EditorObject& o, const EditorCatalogue& catalogue) {
    std::string name = catalogue.Resolve(o.TemplateName());
    if (name.empty() || !library_.Contains(name))
        name = catalogue.propsList.missingObject;
    GameObject& go = library_.Contains(name)
                         ? library_.Instantiate(name, &objectsRoot_->transform())
                         : GameObject::Create(o.TemplateName(), &objectsRoot_->transform());
    return go;
}

void MapView::Apply(GameObject& go, const EditorObject& o, const EditorCatalogue& catalogue) const {
    const mapdata::WorldObject& b = o.Base();
    go.transform().SetPosition({b.position.x, b.position.y, b.position.z});
    go.transform().SetLocalRotation(b.angle);
    const mapdata::Entity* e = o.AsEntity();
    // Spawn points carry no entity data, so position and angle are all they need.
    if (!e)
        return;
    const EntityKind kind = KindOf(o, catalogue);
    if (kind == EntityKind::FloorTile) {
        if (auto* sr = go.GetComponent<SpriteRenderer>()) {
            // A tile is sized through its sprite, not through the transform's scale as a decal is.
            sr->size = {e->scale.x, e->scale.y};
            sr->SetSpriteName(catalogue.propsList.GetTileSprite(e->resID.value_or("")));
        }
    } else if (kind == EntityKind::Decal) {
        // A zero, negative or NaN scale fails the comparison and falls back to 1, which keeps the
        // decal visible.
        const float s = DecalScale(*e) > 0.0f ? DecalScale(*e) : 1.0f;
        go.transform().SetLocalScale({s, s, 1});
    }
    if (const auto* light = e->objectData.As<mapdata::LightData>()) {
        for (LightSprite2D* ls : go.GetComponentsInChildren<LightSprite2D>(true)) {
            ls->color = Color(light->lightColor.r, light->lightColor.g, light->lightColor.b,
                              light->lightColor.a);
            ls->castShadows = light->castShadows;
            // NaN is replaced before clamping because std::clamp would pass it through: its
            // comparisons with both limits are false.
            const float size = std::clamp(
                std::isnan(light->lightSize) ? mapdata::LightData::RADIUS_MIN : light->lightSize,
                mapdata::LightData::RADIUS_MIN, mapdata::LightData::RADIUS_MAX);
            ls->transform().SetLocalScale({size, size, size});
            const std::string* sprite =
                catalogue.propsList.GetLightSprite(light->lightSpriteID.value_or(""));
            ls->SetSpriteName(sprite ? *sprite : std::string());
        }
    }
}

// Floors and objects go through the same two passes: the first creates or updates what the
// document holds and collects its uids, the second destroys whatever was not collected. Matching
// is by uid, so a renumbered floor or a changed object ID updates the existing scene object.
void MapView::Sync(const MapDocument& doc, const EditorCatalogue& catalogue) {
    std::unordered_set<ObjectUid> liveFloors;
    for (const EditorFloor& f : doc.floors) {
        liveFloors.insert(f.uid);
        auto it = floors_.find(f.uid);
        // An entry whose scene object was destroyed elsewhere is treated like a new floor and
        // rebuilt.
        if (it == floors_.end() || !it->second.object) {
            GameObject& go = library_.Contains(FLOOR_TEMPLATE)
                                 ? library_.Instantiate(FLOOR_TEMPLATE, &root_->transform())
                                 : GameObject::Create("Floor", &root_->transform());
            floors_[f.uid] = {Ref<GameObject>(go), f.record};
            ApplyFloor(go, f.record);
            continue;
        }
        const mapdata::Floor& shown = it->second.record;
        if (shown.width != f.record.width || shown.height != f.record.height ||
            !(shown.position == f.record.position) || shown.index != f.record.index ||
            shown.hiddenFloor != f.record.hiddenFloor) {
            it->second.record = f.record;
            ApplyFloor(*it->second.object, f.record);
        }
    }
    for (auto it = floors_.begin(); it != floors_.end();) {
        if (!liveFloors.count(it->first)) {
            Destroy(it->second.object.Get());
            // erase returns the next entry, so the iterator is advanced by hand only for floors
            // that stay.
            it = floors_.erase(it);
        } else {
            ++it;
        }
    }

    std::unordered_set<ObjectUid> live;
    live.reserve(doc.ObjectCount());
    for (const EditorObject* o : doc.AllObjects()) {
        live.insert(o->uid);
        auto it = objects_.find(o->uid);
        const std::string name = o->TemplateName();
        // Updating in place works only while the template is the same, since Apply does not swap
        // the parts a template brought along. Another template name means a new object.
        if (it != objects_.end() && it->second.object && it->second.templateName == name) {
            // The common case after a small edit: an unchanged record leaves its scene object
            // untouched.
            if (SameRecord(it->second.record, o->record))
                continue;
            it->second.record = o->record;
            Apply(*it->second.object, *o, catalogue);
            continue;
        }
        if (it != objects_.end())
            Destroy(it->second.object.Get());
        GameObject& go = Create(*o, catalogue);
        Apply(go, *o, catalogue);
        // The tile flag is worked out here because BoundsOf has no catalogue to ask for the kind.
        objects_[o->uid] = {Ref<GameObject>(go), o->record, name,
                            KindOf(*o, catalogue) == EntityKind::FloorTile};
    }
    for (auto it = objects_.begin(); it != objects_.end();) {
        if (!live.count(it->first)) {
            Destroy(it->second.object.Get());
            it = objects_.erase(it);
        } else {
            ++it;
        }
    }
}

GameObject* MapView::ObjectOf(ObjectUid uid) const {
    const auto it = objects_.find(uid);
    return it == objects_.end() ? nullptr : it->second.object.Get();
}

// Measures the scene object as last synced; a uid that is not shown gives an empty rectangle.
Rect MapView::BoundsOf(ObjectUid uid) const {
    const auto it = objects_.find(uid);
    GameObject* go = it == objects_.end() ? nullptr : it->second.object.Get();
    if (!go)
        return {};
    const Vec3 p = go->transform().position();
    if (it->second.tile) {
        if (const auto* e = std::get_if<mapdata::Entity>(&it->second.record)) {
            // The size comes from the record, with abs so that a mirrored tile keeps a positive
            // extent. A scale of 50 x -50 at (10, 0) gives {-15, -25, 50, 50}.
            const float hw = std::abs(e->scale.x) * 0.5f;
            const float hh = std::abs(e->scale.y) * 0.5f;
            return {p.x - hw, p.y - hh, 2 * hw, 2 * hh};
        }
    }
    // Starts with a 1 x 1 square around the position, which sprites can only enlarge. At (3, 4) it
    // is {2.5, 3.5, 1, 1}.
    Rect r{p.x - MIN_PICK_HALF, p.y - MIN_PICK_HALF, 2 * MIN_PICK_HALF, 2 * MIN_PICK_HALF};
    for (SpriteRenderer* sr : go->GetComponentsInChildren<SpriteRenderer>(false)) {
        const Rect b = sr->WorldBounds();
        if (b.w > 0 && b.h > 0)
            r = Union(r, b);
    }
    return r;
}

std::vector<ObjectUid> MapView::Pick(Vec2 point, float radius, ObjectUid floor,
                                     const MapDocument& doc) const {
    std::vector<std::pair<float, ObjectUid>> hits;
    for (const EditorObject* o : doc.AllObjects()) {
        if (floor != 0) {
            const EditorFloor* f = doc.FloorOf(o->uid);
            // With a floor given, an object for which the document names no floor is left out as
            // well.
            if (!f || f->uid != floor)
                continue;
        }
        const Rect r = BoundsOf(o->uid);
        if (Contains(r, point, radius))
            hits.emplace_back(r.w * r.h, o->uid);
    }
    // Puts a small object ahead of the ground it stands on: an area of 1 sorts before a 50 x 50
    // tile's 2500. The stable sort keeps document order among equal areas, so repeated picks
    // agree.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ObjectUid> out;
    out.reserve(hits.size());
    for (const auto& h : hits)
        out.push_back(h.second);
    return out;
}

// Tests the position alone, so an object that merely overlaps the rectangle is not taken. Width
// and height must not be negative, or nothing matches. Results come in document order.
std::vector<ObjectUid> MapView::InRect(Rect rect, const MapDocument& doc) const {
    std::vector<ObjectUid> out;
    for (const EditorObject* o : doc.AllObjects()) {
        if (o->Base().isStatic)
            continue;
        const Vec2 p{o->Base().position.x, o->Base().position.y};
        if (Contains(rect, p, 0.0f))
            out.push_back(o->uid);
    }
    return out;
}

}  // namespace hf::editor
