/*
 * Works out what kind of entity a template or a placed object is, and builds, limits and links
 * objects accordingly. EditorCatalogue::Describe combines the props list and the template library
 * into a tag, sprite, scale and kind. MakeObject starts from that description, fills the matching
 * record and passes entities through ClampValues. KindOf serves objects already in the map: it
 * goes by the record first and asks Describe only when the record does not tell. LinkIDs and
 * LinkableID are the two ends of a link: the IDs an object stores, and the ID others store to
 * reach it.
 */
#include "game/editor/entities/EditorEntities.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Reflection.h"
#include "engine/core/Strings.h"
#include "engine/core/Templates.h"

namespace hf::editor {

namespace {

constexpr const char* TILE_TAG = "Tile";
constexpr const char* DECAL_TAG = "Decal";

// Templates whose settings cannot be told from their components.
struct NamedKind {
    const char* name;
    EntityKind kind;
};
// Names are compared whole, ignoring case, so "Key Door" does not match "Key". Describe consults
// this table before the components, so an entry here wins over whatever the template contains.
constexpr NamedKind NAMED_KINDS[] = {
    {"Key Door", EntityKind::Door},
    {"Key", EntityKind::Key},
    {"Player Spawn Point", EntityKind::PlayerSpawner},
    {"Enemy Spawn Point", EntityKind::EnemySpawner},
    {"Floor Tile", EntityKind::FloorTile},
};

bool Listed(const std::vector<std::string>& list, std::string_view name) {
    for (const std::string& n : list) {
        if (EqualsIgnoreCase(n, name))
            return true;
    }
    return false;
}

// Component type name -> the entity it makes.
struct ComponentKind {
    const char* component;
    EntityKind kind;
};
constexpr ComponentKind COMPONENT_KINDS[] = {
    {"LightEntity", EntityKind::Light},
    {"TriggerEntity", EntityKind::Trigger},
    {"VentEntity", EntityKind::Vent},
    {"AmbientEntity", EntityKind::Ambient},
    {"InteractionGroup", EntityKind::InteractGroup},
    {"Switch", EntityKind::Remote},
    {"Note", EntityKind::Note},
    {"FloorTile", EntityKind::FloorTile},
};

// Searches depth first, a node before its children. A renderer whose sprite field holds no string
// is passed over, but an empty string counts as found and ends the search. The pointer refers into
// the template itself.
const std::string* SpriteOf(const TemplateNode& node) {
    for (const TemplateComponent& c : node.components) {
        if (!c.type || !EqualsIgnoreCase(c.type->name, "SpriteRenderer"))
            continue;
        for (const TemplateField& f : c.fields) {
            if (f.field && f.field->name == "sprite") {
                if (const auto* s = std::get_if<std::string>(&f.value))
                    return s;
            }
        }
    }
    for (const TemplateNode& child : node.children) {
        if (const std::string* s = SpriteOf(child))
            return s;
    }
    return nullptr;
}

// Searches depth first, so a component on the root outranks one on a child. Within a node the
// order of the template's components decides, not the order of COMPONENT_KINDS.
std::optional<EntityKind> KindFromComponents(const TemplateNode& node) {
    for (const TemplateComponent& c : node.components) {
        if (!c.type)
            continue;
        for (const ComponentKind& k : COMPONENT_KINDS) {
            if (EqualsIgnoreCase(c.type->name, k.component))
                return k.kind;
        }
    }
    for (const TemplateNode& child : node.children) {
        if (auto k = KindFromComponents(child))
            return k;
    }
    return std::nullopt;
}

std::optional<EntityKind> KindFromName(std::string_view name) {
    for (const NamedKind& k : NAMED_KINDS) {
        if (EqualsIgnoreCase(name, k.name))
            return k.kind;
    }
    return std::nullopt;
}

// Limits each axis on its own: {0, 200} becomes {0.1, 80}.
mapdata::Vector2 ClampSize(mapdata::Vector2 v) {
    auto c = [](float x) {
        // NaN compares false with both limits, so std::clamp would hand it back unchanged; it
        // becomes the minimum instead.
        if (std::isnan(x))
            return EntityLimits::ZONE_SIZE_MIN;
        return std::clamp(x, EntityLimits::ZONE_SIZE_MIN, EntityLimits::ZONE_SIZE_MAX);
    };
    return {c(v.x), c(v.y)};
}

}  // namespace

// These are labels for display, not template names: the template "Player Spawn Point" is shown as
// "Player Spawner".
const char* EntityKindName(EntityKind kind) {
    switch (kind) {
        case EntityKind::Props:
            return "Prop";
        case EntityKind::Ambient:
            return "Ambient Zone";
        case EntityKind::Decal:
            return "Decal";
        case EntityKind::Door:
            return "Door";
        case EntityKind::InteractGroup:
            return "Interaction Group";
        case EntityKind::Key:
            return "Key";
        case EntityKind::Light:
            return "Light";
        case EntityKind::Note:
            return "Note";
        case EntityKind::Remote:
            return "Remote Switch";
        case EntityKind::Trigger:
            return "Trigger";
        case EntityKind::Vent:
            return "Vent";
        case EntityKind::PlayerSpawner:
            return "Player Spawner";
        case EntityKind::EnemySpawner:
            return "Enemy Spawner";
        case EntityKind::FloorTile:
            return "Floor Tile";
    }
    // Reached only by a value outside the enumerators, since each has a case above. Without a
    // default label, the compiler can warn about a kind added later but not named here.
    return "Prop";
}

std::string EditorCatalogue::Resolve(const std::string& name) const {
    return propsList.GetProp(name);
}

// The kind is settled by the first source that knows it: the name, then the template's components,
// then the tag. Props means that none has answered yet, which is why the later steps test for it.
TemplateInfo EditorCatalogue::Describe(const std::string& name) const {
    TemplateInfo info;
    const std::string& entry = propsList.GetProp(name);
    // GetProp can answer with the placeholder, so the template counts as found only if the entry
    // is the name asked for.
    info.found = !entry.empty() && EqualsIgnoreCase(entry, name);
    if (auto k = KindFromName(name))
        info.kind = *k;
    // With an empty entry the library is searched for the requested name itself. Without a library
    // `t` stays null, and the tag can come only from the lists below.
    const ObjectTemplate* t = library_ ? library_->Find(entry.empty() ? name : entry) : nullptr;
    if (t) {
        info.tag = t->root.tag;
        info.scale = {t->root.scale.x, t->root.scale.y, t->root.scale.z};
        if (const std::string* s = SpriteOf(t->root))
            info.sprite = *s;
        if (info.kind == EntityKind::Props) {
            if (auto k = KindFromComponents(t->root))
                info.kind = *k;
        }
    }
    // The lists supply a tag only when there is no template to read it from. Overlays are tested
    // second, so a name in both lists ends as "Overlay" and does not become a decal below.
    if (!t && Listed(propsList.decals, name))
        info.tag = DECAL_TAG;
    if (!t && Listed(propsList.overlays, name))
        info.tag = "Overlay";
    if (info.kind == EntityKind::Props && info.tag == DECAL_TAG)
        info.kind = EntityKind::Decal;
    if (info.kind == EntityKind::Props && info.tag == TILE_TAG)
        info.kind = EntityKind::FloorTile;
    return info;
}

EntityKind KindOf(const EditorObject& object, const EditorCatalogue& catalogue) {
    if (std::holds_alternative<mapdata::PlayerSpawnPoint>(object.record))
        return EntityKind::PlayerSpawner;
    if (std::holds_alternative<mapdata::EnemySpawnPoint>(object.record))
        return EntityKind::EnemySpawner;
    const mapdata::Entity& e = *object.AsEntity();
    // Settings in the record outrank the template, so an object keeps its kind even if the
    // catalogue does not know its name.
    if (const mapdata::ObjectData* d = e.objectData.get()) {
        using K = mapdata::ObjectData::Kind;
        switch (d->GetKind()) {
            case K::Light:
                return EntityKind::Light;
            case K::Remote:
                return EntityKind::Remote;
            case K::Door:
                return EntityKind::Door;
            case K::Note:
                return EntityKind::Note;
            case K::Trigger:
                return EntityKind::Trigger;
            case K::Vent:
                return EntityKind::Vent;
            case K::Ambient:
                return EntityKind::Ambient;
            case K::InteractGroup:
                return EntityKind::InteractGroup;
            case K::Key:
                return EntityKind::Key;
            // Base settings do not tell the kind, so the template decides, as it does for an
            // entity without settings.
            case K::Base:
                break;
        }
    }
    return catalogue.Describe(e.objectName.value_or("")).kind;
}

// The kind found by Describe picks the record type. `floorIndex` is stored only in spawn points,
// and a player spawn point does not take `id`. An entity keeps `name` as given, even when its
// description came from the placeholder.
EditorObject MakeObject(const EditorCatalogue& catalogue, const std::string& name,
                        mapdata::Vector3 position, int id, int floorIndex) {
    const TemplateInfo info = catalogue.Describe(name);
    EditorObject o;
    if (info.kind == EntityKind::PlayerSpawner) {
        mapdata::PlayerSpawnPoint sp;
        sp.position = position;
        sp.scale = info.scale;
        sp.floor = floorIndex;
        o.record = sp;
        return o;
    }
    if (info.kind == EntityKind::EnemySpawner) {
        mapdata::EnemySpawnPoint sp;
        sp.id = id;
        sp.position = position;
        sp.scale = info.scale;
        sp.floor = floorIndex;
        // The first listed enemy is the default. The test for an empty list is needed because
        // front() on an empty container is undefined.
        sp.enemyType = catalogue.propsList.enemyTemplateList.empty()
                           ? std::string()
                           : catalogue.propsList.enemyTemplateList.front();
        o.record = sp;
        return o;
    }
    mapdata::Entity e;
    e.id = id;
    e.objectName = name;
    e.position = position;
    switch (info.kind) {
        case EntityKind::Light:
            e.objectData = std::make_unique<mapdata::LightData>();
            {
                auto* light = e.objectData.As<mapdata::LightData>();
                light->lightSpriteID = catalogue.propsList.lightSprites.empty()
                                           ? std::string()
                                           : catalogue.propsList.lightSprites.front();
            }
            break;
        case EntityKind::Ambient: {
            auto d = std::make_unique<mapdata::AmbientData>();
            d->size = EntityLimits::AMBIENT_DEFAULT_SIZE;
            d->ambientName = "";
            e.objectData = std::move(d);
            break;
        }
        case EntityKind::Trigger: {
            auto d = std::make_unique<mapdata::TriggerData>();
            d->size = EntityLimits::TRIGGER_DEFAULT_SIZE;
            // A trigger's target record is optional, so it must be created before its fields can
            // be set. The target starts at -1, the value LinkableID gives for objects that nothing
            // can point at.
            d->remoteData = mapdata::RemoteData{};
            d->remoteData->targetID = -1;
            d->remoteData->targetAction = "";
            e.objectData = std::move(d);
            break;
        }
        case EntityKind::Remote: {
            auto d = std::make_unique<mapdata::RemoteData>();
            d->targetAction = "";
            e.objectData = std::move(d);
            break;
        }
        case EntityKind::Vent: {
            auto d = std::make_unique<mapdata::VentData>();
            d->targetID = -1;
            e.objectData = std::move(d);
            break;
        }
        case EntityKind::Door: {
            auto d = std::make_unique<mapdata::DoorData>();
            d->keyName = "";
            d->keyID = "";
            e.objectData = std::move(d);
            break;
        }
        case EntityKind::Key: {
            auto d = std::make_unique<mapdata::KeyData>();
            d->keyID = "";
            e.objectData = std::move(d);
            break;
        }
        case EntityKind::Note: {
            auto d = std::make_unique<mapdata::NoteData>();
            d->content = "";
            e.objectData = std::move(d);
            break;
        }
        case EntityKind::InteractGroup:
            e.objectData = std::make_unique<mapdata::InteractGroupData>();
            break;
        case EntityKind::Decal:
            e.scale = info.scale;
            // The template's own sprite comes first, then the first decal sprite of the props
            // list; if both are missing, resID is not assigned.
            if (!info.sprite.empty())
                e.resID = info.sprite;
            else if (!catalogue.propsList.decalSprites.empty())
                e.resID = catalogue.propsList.decalSprites.front();
            break;
        case EntityKind::FloorTile:
            // A tile ignores the template's scale. Its sprite falls back one step further than a
            // decal's, to missingTileTexture, because MapFileManager::GetWorldData refuses to save
            // a floor tile whose resID is empty.
            e.scale = {1, 1, 0};
            if (!info.sprite.empty())
                e.resID = info.sprite;
            else if (!catalogue.propsList.tileSprites.empty())
                e.resID = catalogue.propsList.tileSprites.front();
            else
                e.resID = catalogue.propsList.missingTileTexture;
            break;
        // Plain props get no settings record; both spawner kinds have already returned above.
        default:
            break;
    }
    o.record = std::move(e);
    // Template values can lie outside the limits: a decal template scaled {6, 6, 6} is placed at
    // 4.
    ClampValues(o, info.kind);
    return o;
}

float DecalScale(const mapdata::Entity& entity) {
    return (entity.scale.x + entity.scale.y) * 0.5f;
}

// Spawn points are left untouched. The decal limit depends on the `kind` passed in, while the zone
// limits follow the settings the entity really holds, whatever `kind` says.
void ClampValues(EditorObject& object, EntityKind kind) {
    mapdata::Entity* e = object.AsEntity();
    if (!e)
        return;
    if (kind == EntityKind::Decal) {
        float s = DecalScale(*e);
        // NaN and anything below 0.1, zero and negatives included, is reset to 1 rather than
        // raised to the minimum. So 0.05 becomes 1, while 0.2 becomes 0.3.
        if (std::isnan(s) || s < 0.1f)
            s = 1.0f;
        s = std::clamp(s, EntityLimits::DECAL_SCALE_MIN, EntityLimits::DECAL_SCALE_MAX);
        if (!(e->scale.x == s && e->scale.y == s && e->scale.z == s))
            e->scale = {s, s, s};
    }
    if (auto* a = e->objectData.As<mapdata::AmbientData>())
        a->size = ClampSize(a->size);
    if (auto* t = e->objectData.As<mapdata::TriggerData>())
        t->size = ClampSize(t->size);
}

// Writing through a returned pointer relinks the object directly. The pointers are good only while
// the object lives and its settings and action list stay in place, so use them at once and do not
// keep them.
std::vector<int*> LinkIDs(EditorObject& object) {
    std::vector<int*> out;
    mapdata::Entity* e = object.AsEntity();
    if (!e || !e->objectData)
        return out;
    if (auto* r = e->objectData.As<mapdata::RemoteData>())
        out.push_back(&r->targetID);
    if (auto* t = e->objectData.As<mapdata::TriggerData>()) {
        // A trigger without a target record contributes no pointer.
        if (t->remoteData)
            out.push_back(&t->remoteData->targetID);
    }
    if (auto* v = e->objectData.As<mapdata::VentData>())
        out.push_back(&v->targetID);
    if (auto* g = e->objectData.As<mapdata::InteractGroupData>()) {
        for (auto& a : g->actions)
            out.push_back(&a.id);
    }
    return out;
}

// Enemy spawn points do have an ID of their own and are linkable like entities.
int LinkableID(const EditorObject& object) {
    if (std::holds_alternative<mapdata::PlayerSpawnPoint>(object.record))
        return -1;
    return object.Base().id;
}

}  // namespace hf::editor
