#pragma once
// The runtime property inspector: shows the reflected fields of an object's components and
// edits them in place. Colours open a colour picker, object references an object picker; both
// are popups, and the inspector says whether one is open (the editor ignores gestures then).
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"

namespace hf {

class GameObject;
class Component;

class PropertyInspector {
public:
    // Narrows the components shown for an object: receives them in order and may remove
    // entries (for example all but the editor's own).
    std::function<void(GameObject&, std::vector<Component*>&)> componentFilter;
    // Fields for which this returns false are hidden.
    std::function<bool(const Component&, const FieldInfo&)> fieldFilter;
    // Fields for which this returns true are shown but cannot be edited.
    std::function<bool(const Component&, const FieldInfo&)> isReadOnly;
    // The objects the object picker offers for a field; by default every object of the
    // inspected object's application (and, for a component reference, only objects that carry
    // such a component).
    std::function<std::vector<GameObject*>(const Component&, const FieldInfo&)> objectCandidates;

    // Raised after a field was changed through the inspector.
    Event<Component&, const FieldInfo&> onValueChanged;

    // Shows `object`'s components (null stops inspecting). Open pickers close.
    void Inspect(GameObject* object);
    void StopInspecting() { Inspect(nullptr); }
    // The inspected object, or null (also once it has been destroyed).
    GameObject* Inspected() const { return inspected_.Get(); }

    // Draws the inspector as its own window titled `title`.
    void DrawWindow(const char* title);
    // Draws the fields into the current window.
    void DrawContents();

    // True while the colour picker popup is open (as of the last frame drawn).
    bool IsColorPickerOpen() const { return colorPickerOpen_; }
    // True while the object picker popup is open (as of the last frame drawn).
    bool IsObjectPickerOpen() const { return objectPickerOpen_; }
    bool IsPickerOpen() const { return colorPickerOpen_ || objectPickerOpen_; }

    // Screen rectangle of a field's editing widget in the last frame drawn, by field name
    // ("Component.field" when two components share a field name); for tests and automation.
    bool FieldRect(const std::string& fieldName, ImVec2& min, ImVec2& max) const;
    // The message of the last edit that the component refused, "" when none.
    const std::string& LastError() const { return lastError_; }

    // Labels; empty: the engine's localised texts (Engine.Inspector.None, .Nothing, .Search).
    std::string noneLabel;
    std::string nothingLabel;
    std::string searchHint;

private:
    void DrawComponent(Component& c, const ComponentType& type, int index);
    void DrawField(Component& c, const ComponentType& type, const FieldInfo& f, bool readOnly);
    bool DrawObjectRef(Component& c, const FieldInfo& f, FieldValue& value, bool readOnly);
    bool DrawColor(const FieldInfo& f, FieldValue& value, bool readOnly);
    void Apply(Component& c, const FieldInfo& f, const FieldValue& value);
    std::vector<GameObject*> Candidates(const Component& c, const FieldInfo& f) const;

    Ref<GameObject> inspected_;
    bool colorPickerOpen_ = false;
    bool objectPickerOpen_ = false;
    // Set while drawing: a picker popup was shown this frame.
    bool colorPickerSeen_ = false;
    bool objectPickerSeen_ = false;
    std::string pickerSearch_;
    std::string lastError_;
    // Field name and "Type.field" -> widget rectangle, rebuilt every frame drawn.
    std::unordered_map<std::string, std::pair<ImVec2, ImVec2>> rects_;
    // Rectangle of the main widget drawn by DrawColor / DrawObjectRef.
    ImVec2 rectMin_;
    ImVec2 rectMax_;
};

}  // namespace hf
