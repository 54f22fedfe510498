// Shows the edited document as scene objects: one floor object per floor (from the "Floor"
// template) and one object per placed record (from its catalogue template), kept in step with
// the document after every change by comparing records.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include "game/editor/MapDocument.h"

namespace hf {
class GameObject;
class TemplateLibrary;
class Transform;
}  // namespace hf

namespace hf::editor {

class EditorCatalogue;

class MapView {
public:
    // Builds below `root` from `library` (both borrowed, must outlive the view).
    MapView(TemplateLibrary& library, GameObject& root);

    // Brings the scene in line with `doc`.
    void Sync(const MapDocument& doc, const EditorCatalogue& catalogue);
    // Shows or hides the floors' dark frames (lighting preview).
    void ShowFrames(bool show);
    // Destroys everything shown.
    void Clear();

    // The scene object of a record, or null.
    GameObject* ObjectOf(ObjectUid uid) const;
    // World rectangle an object covers (its sprites, at least 0.5 around its position).
    Rect BoundsOf(ObjectUid uid) const;
    // Objects whose area contains `point` (within `radius`), smallest area first; objects of
    // other floors than `floor` (0: any) are left out.
    std::vector<ObjectUid> Pick(Vec2 point, float radius, ObjectUid floor,
                                const MapDocument& doc) const;
    // Movable objects whose position lies inside the rectangle.
    std::vector<ObjectUid> InRect(Rect rect, const MapDocument& doc) const;
    std::size_t ShownCount() const { return objects_.size(); }

private:
    struct Shown {
        Ref<GameObject> object;
        ObjectRecord record;
        std::string templateName;
        // A floor tile covers its drawn size, whatever its sprite.
        bool tile = false;
    };
    struct ShownFloor {
        Ref<GameObject> object;
        mapdata::Floor record;
    };
    void Apply(GameObject& go, const EditorObject& o, const EditorCatalogue& catalogue) const;
    GameObject& Create(const EditorObject& o, const EditorCatalogue& catalogue);
    void ApplyFloor(GameObject& go, const mapdata::Floor& f) const;

    TemplateLibrary& library_;
    Ref<GameObject> root_;
    Ref<GameObject> objectsRoot_;
    bool framesShown_ = false;
    std::unordered_map<ObjectUid, Shown> objects_;
    std::unordered_map<ObjectUid, ShownFloor> floors_;
};

}  // namespace hf::editor
