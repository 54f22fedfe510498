// The editing tools: the base every tool derives from, the camera tool (pan and zoom within the
// selected floor) and the placement tool (an indicator showing where a chosen template goes).
#pragma once

#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf {
class Camera;
class GameObject;
}  // namespace hf

namespace hf::editor {

class MapEditorManager;
struct EditorFloor;

// The three modes of the editor, one per tool.
enum class ComponentType { Camera = 0, Selection = 1, Placement = 2 };

// "Camera", "Selection", "Placement".
const char* ComponentTypeName(ComponentType type);

class MapEditorComponentBase {
public:
    explicit MapEditorComponentBase(ComponentType type) : componentType(type) {}
    virtual ~MapEditorComponentBase() = default;
    MapEditorComponentBase(const MapEditorComponentBase&) = delete;
    MapEditorComponentBase& operator=(const MapEditorComponentBase&) = delete;

    ComponentType componentType;
    MapEditorManager* mapEditorManager = nullptr;

    void SetManager(MapEditorManager* m) { mapEditorManager = m; }

    virtual void Initialize() {}
    // Called on every tool when a tool is activated; true for the one that now is.
    virtual void OnActivate(bool /*activated*/) {}
    // A tap at a world position.
    virtual void OnTap(Vec2 /*pos*/) {}
    // A drag: movement in screen pixels since the last event and the finger's world position.
    virtual void OnPan(Vec3 /*delta*/, Vec3 /*point*/) {}
    virtual void OnPanEnd() {}
    // Change of a pinch's scale since the last event.
    virtual void OnPinch(float /*amt*/) {}
    // Change of a rotation gesture's angle, degrees.
    virtual void OnRotate(float /*amt*/) {}
    // Once per frame (seconds since the last frame).
    virtual void Update(float /*deltaTime*/) {}
};

class CameraController final : public MapEditorComponentBase {
public:
    CameraController() : MapEditorComponentBase(ComponentType::Camera) {}

    // The camera moved and zoomed (its object is the rig).
    Ref<Camera> cameraComponent;
    float minZoom = 3.0f;
    float maxZoom = 45.0f;
    float panSpeed = 12.0f;
    Vec3 targetPosition;
    float targetZoom = 10.0f;
    // Centre and half size (whole-number halves) of the selected floor.
    Vec2 originPosition;
    Vec2 maxSize;

    // The rig's current x and y.
    Vec2 position() const;

    void Initialize() override;
    void OnPan(Vec3 delta, Vec3 point) override;
    void OnPinch(float amt) override;
    void Update(float deltaTime) override;
    // Centres on the floor and keeps the view over it from now on.
    void OnFloorSelectionChanged(const EditorFloor& f);
    // Moves the view by a world offset at once (mouse drag with the right or middle button).
    void MoveBy(Vec2 offset);
    // Keeps a point within the selected floor.
    Vec3 Clamp(Vec3 p) const;
};

class PlacementController final : public MapEditorComponentBase {
public:
    PlacementController() : MapEditorComponentBase(ComponentType::Placement) {}

    // Radius around the indicator within which a drag moves it.
    float indicatorSize = 2.0f;
    bool calculateDragOffset = false;
    Vec2 dragOffset;
    // Grid step positions snap to while snapping is on (world units).
    float snapStep = 0.5f;
    bool snapping = true;

    // The template to place ("" when none).
    const std::string& placementTemplate() const { return template_; }
    // The indicator's world position.
    Vec2 indicatorPosition() const { return indicator_; }
    bool IsIndicatorShown() const { return shown_; }

    // Shows the indicator for `templateName` (entering placement mode) or hides it.
    void ShowIndicator(bool show, const std::string& templateName = "");
    // Places the template at the indicator; returns the new object's uid (0 when nothing).
    std::uint64_t PlaceObject();
    // A position on the snapping grid (unchanged while snapping is off).
    Vec2 Snap(Vec2 p) const;

    void Initialize() override;
    void OnActivate(bool activated) override;
    void OnTap(Vec2 pos) override;
    void OnPan(Vec3 delta, Vec3 point) override;
    void OnPanEnd() override { calculateDragOffset = false; }
    void Update(float deltaTime) override;
    // The pointer moved over the map (desktop): the indicator follows it.
    void OnHover(Vec2 world);

private:
    void RebuildPreview();
    std::string template_;
    Vec2 indicator_;
    bool shown_ = false;
    Ref<GameObject> preview_;
};

}  // namespace hf::editor
