// The editor entities: what kind of placeable each object is, the settings record it carries,
// the limits of its editable values, and the links to other objects it holds by ID.
#pragma once

#include <string>
#include <vector>

#include "game/editor/MapDocument.h"
#include "game/mapdata/PropsList.h"

namespace hf {
class TemplateLibrary;
}

namespace hf::editor {

// The editor entity of an object.
enum class EntityKind {
    Props,
    Ambient,
    Decal,
    Door,
    InteractGroup,
    Key,
    Light,
    Note,
    Remote,
    Trigger,
    Vent,
    PlayerSpawner,
    EnemySpawner,
    FloorTile,
};

// Display name of a kind ("Light", "Trigger", ...).
const char* EntityKindName(EntityKind kind);

// What the catalogue's template says about an object made from it.
struct TemplateInfo {
    // "Prop", "Decal", "Overlay", "Tile", "Spawner" or another tag.
    std::string tag = "Untagged";
    // Name of the sprite of its first sprite renderer; "" without one.
    std::string sprite;
    // Local scale of the template's root.
    mapdata::Vector3 scale{1, 1, 1};
    // The settings record a new object of this template carries.
    EntityKind kind = EntityKind::Props;
    // The template exists (false: the placeholder stands in for it).
    bool found = false;
};

// Placeable templates and their descriptions.
class EditorCatalogue {
public:
    EditorCatalogue() = default;
    // The catalogue `list` over templates of `library` (borrowed; null: kinds and tags from the
    // template names only).
    EditorCatalogue(mapdata::PropsList list, const TemplateLibrary* library)
        : propsList(std::move(list)), library_(library) {}

    mapdata::PropsList propsList;

    // What the template named `name` (ignoring case) is.
    TemplateInfo Describe(const std::string& name) const;
    // The template name an object of that name is built from: the catalogue's entry, else the
    // placeholder (the object itself keeps its name).
    std::string Resolve(const std::string& name) const;

private:
    const TemplateLibrary* library_ = nullptr;
};

// Limits of the editable values.
struct EntityLimits {
    static constexpr float ZONE_SIZE_MIN = 0.1f;
    static constexpr float ZONE_SIZE_MAX = 80.0f;
    static constexpr float DECAL_SCALE_MIN = 0.3f;
    static constexpr float DECAL_SCALE_MAX = 4.0f;
    static constexpr mapdata::Vector2 AMBIENT_DEFAULT_SIZE{10, 10};
    static constexpr mapdata::Vector2 TRIGGER_DEFAULT_SIZE{5, 5};
};

// The kind of an object already in the map: spawn points and tiles by record and tag, the
// rest by its settings record, else by its template.
EntityKind KindOf(const EditorObject& object, const EditorCatalogue& catalogue);

// A new object of template `name` at world position `position`, with the defaults of its
// entity (light colour white and size 5, zone sizes, a decal's and a tile's sprite); `id` is
// its object ID.
EditorObject MakeObject(const EditorCatalogue& catalogue, const std::string& name,
                        mapdata::Vector3 position, int id, int floorIndex);

// Puts the editable values of `object` into their limits: zone sizes into [0.1, 80] per axis,
// a decal's scale into [0.3, 4] (all three axes the same).
void ClampValues(EditorObject& object, EntityKind kind);

// A decal's uniform scale from its record: the mean of x and y.
float DecalScale(const mapdata::Entity& entity);

// The object IDs this object points at, as pointers into its record: a switch's and a
// trigger's target, a vent's target vent, every action of an interaction group.
std::vector<int*> LinkIDs(EditorObject& object);

// The object ID that the others' links use for this object (its record ID), or -1 for survivor
// spawn points, which nothing can point at.
int LinkableID(const EditorObject& object);

}  // namespace hf::editor
