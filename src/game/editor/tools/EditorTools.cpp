/*
 * Moves the camera and the placement indicator in two stages: input handlers change a target, and
 * the per-frame Update brings the visible object to it. For the camera, Update eases towards
 * targetPosition and targetZoom within the bounds set by OnFloorSelectionChanged. For placement,
 * indicator_ holds the position, and the preview object is rebuilt when the template or visibility
 * changes. Placing an object activates the selection tool, whose activation in turn hides the
 * indicator through OnActivate.
 */
#include "game/editor/tools/EditorTools.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Transform.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Collider2D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"

#include "game/editor/MapEditorManager.h"
#include "game/editor/MapManager.h"
#include "game/editor/selection/Selection.h"
#include "game/input/InputManager.h"

namespace hf::editor {

const char* ComponentTypeName(ComponentType type) {
    switch (type) {
        case ComponentType::Camera:
            return "Camera";
        case ComponentType::Selection:
            return "Selection";
        case ComponentType::Placement:
            return "Placement";
    }
    return "Camera";
}

// ---- CameraController ----

Vec2 CameraController::position() const {
    Camera* cam = cameraComponent.Get();
    return cam ? cam->transform().position().XY() : Vec2{};
}

void CameraController::Initialize() {
    // Starting from the camera's own size keeps the first Update from zooming away from it.
    if (Camera* cam = cameraComponent.Get())
        targetZoom = cam->orthographicSize;
    targetPosition = {};
}

void CameraController::OnFloorSelectionChanged(const EditorFloor& f) {
    originPosition = {f.record.position.x, f.record.position.y};
    // Whole-number halves: a 5 wide floor lets the view move 2 units either way.
    // NOLINTNEXTLINE(bugprone-integer-division)
    maxSize = {static_cast<float>(f.record.width / 2), static_cast<float>(f.record.height / 2)};
    targetPosition = {originPosition.x, originPosition.y, 0};
    // The view jumps to the new floor instead of easing across the map. The camera keeps its own
    // z.
    if (Camera* cam = cameraComponent.Get()) {
        const float z = cam->transform().position().z;
        cam->transform().SetPosition({targetPosition.x, targetPosition.y, z});
    }
}

// A floor 5 wide centred on x = 10 allows x from 8 to 12. The half sizes must not be negative,
// because std::clamp needs its lower bound to be no greater than the upper. z comes back as 0, so
// callers put the camera's z back themselves.
Vec3 CameraController::Clamp(Vec3 p) const {
    p.x = std::clamp(p.x, originPosition.x - maxSize.x, originPosition.x + maxSize.x);
    p.y = std::clamp(p.y, originPosition.y - maxSize.y, originPosition.y + maxSize.y);
    p.z = 0;
    return p;
}

// Only the target moves, by one world unit per 100 pixels; Update clamps it and moves the camera.
void CameraController::OnPan(Vec3 delta, Vec3 /*point*/) {
    if (!mapEditorManager || !mapEditorManager->mobile)
        return;
    // Screen y grows downwards, world y upwards.
    targetPosition.x -= delta.x / 100.0f;
    targetPosition.y += delta.y / 100.0f;
}

// Spreading the fingers gives a positive amount and lowers the orthographic size, which brings the
// view closer.
void CameraController::OnPinch(float amt) {
    targetZoom = std::clamp(targetZoom - amt, minZoom, maxZoom);
}

void CameraController::MoveBy(Vec2 offset) {
    // Target and camera are both moved; if only the camera were, the next Update would pull it
    // back to the old target.
    targetPosition = Clamp({targetPosition.x + offset.x, targetPosition.y + offset.y, 0});
    if (Camera* cam = cameraComponent.Get()) {
        const Vec3 p = cam->transform().position();
        const Vec3 moved = Clamp({p.x + offset.x, p.y + offset.y, 0});
        cam->transform().SetPosition({moved.x, moved.y, p.z});
    }
}

void CameraController::Update(float deltaTime) {
    Camera* cam = cameraComponent.Get();
    if (!cam || (mapEditorManager && mapEditorManager->IsDialogOpen()))
        return;
    if (!mapEditorManager || !mapEditorManager->mobile) {
        // Keys pan faster when zoomed out, so a crossing of the floor takes the same time.
        const float speed = panSpeed * std::max(1.0f, targetZoom / 8.0f);
        targetPosition.x += core::InputManager::movement.x * deltaTime * speed;
        targetPosition.y += core::InputManager::movement.y * deltaTime * speed;
        targetZoom =
            std::clamp(targetZoom - core::InputManager::zoomLevel * 3.0f, minZoom, maxZoom);
    }
    // OnPan and the keys above change the target without limits, so it is clamped here before use.
    targetPosition = Clamp(targetPosition);
    const Vec3 p = cam->transform().position();
    // The cap keeps a slow frame from overshooting: at the default speed a frame of 0.1 s would
    // give 1.2. A frame of 1/60 s covers a fifth of the remaining distance.
    const float t = std::min(1.0f, deltaTime * panSpeed);
    cam->transform().SetPosition(
        {Lerp(p.x, targetPosition.x, t), Lerp(p.y, targetPosition.y, t), p.z});
    cam->orthographicSize =
        Lerp(cam->orthographicSize, targetZoom, std::min(1.0f, deltaTime * 8.0f));
}

// ---- PlacementController ----

void PlacementController::Initialize() {
    ShowIndicator(false);
}

Vec2 PlacementController::Snap(Vec2 p) const {
    // A step of zero or less also turns snapping off, which avoids a division by zero below. With
    // a step of 0.5, 1.3 becomes 2.6 steps, rounds to 3 and gives 1.5.
    if (!snapping || snapStep <= 0.0f)
        return p;
    return {std::round(p.x / snapStep) * snapStep, std::round(p.y / snapStep) * snapStep};
}

void PlacementController::RebuildPreview() {
    // The old preview goes first, so hiding the indicator or choosing a template that cannot be
    // resolved leaves none behind.
    Destroy(preview_.Get());
    preview_ = {};
    if (!shown_ || template_.empty() || !mapEditorManager)
        return;
    TemplateLibrary& lib =
        mapEditorManager->templates ? *mapEditorManager->templates : TemplateLibrary::Main();
    const std::string name = mapEditorManager->mapManager().catalogue.Resolve(template_);
    if (name.empty() || !lib.Contains(name))
        return;
    GameObject& go = lib.Instantiate(name);
    go.SetName("Placement Indicator");
    // The indicator shows where the object goes; it must not collide or be picked.
    for (Collider2D* c : go.GetComponentsInChildren<Collider2D>(true))
        c->SetEnabled(false);
    for (SpriteRenderer* sr : go.GetComponentsInChildren<SpriteRenderer>(true))
        sr->color.a *= 0.6f;
    preview_ = go;
}

// Showing starts the indicator at the centre of the view. Hiding keeps the template name, since
// only the preview depends on shown_.
void PlacementController::ShowIndicator(bool show, const std::string& templateName) {
    shown_ = show;
    if (show) {
        template_ = templateName;
        if (mapEditorManager) {
            if (auto* cam = mapEditorManager->GetController<CameraController>())
                indicator_ = Snap(cam->position());
        }
    }
    RebuildPreview();
    if (show && mapEditorManager)
        mapEditorManager->SetActiveComponent(ComponentType::Placement);
}

void PlacementController::OnActivate(bool activated) {
    if (!activated && shown_) {
        shown_ = false;
        RebuildPreview();
    }
}

std::uint64_t PlacementController::PlaceObject() {
    if (!mapEditorManager || template_.empty())
        return 0;
    MapManager& maps = mapEditorManager->mapManager();
    const ObjectUid uid = maps.PlaceObject(template_, {indicator_.x, indicator_.y, 0});
    if (uid == 0)
        return 0;
    // Reached only after a successful placement; a failure returns 0 above and leaves the
    // placement tool active with its indicator.
    mapEditorManager->SetActiveComponent(ComponentType::Selection);
    if (auto* sel = mapEditorManager->GetController<SelectorController>())
        sel->SetSelection({uid});
    return uid;
}

void PlacementController::OnTap(Vec2 pos) {
    indicator_ = Snap(pos);
    const std::string keep = template_;
    // The input system is held weakly, so without one the tap places a single object. Shift is
    // read before PlaceObject, which leaves placement mode on success.
    const auto input = mapEditorManager ? mapEditorManager->inputSystem.lock() : nullptr;
    const bool again =
        input && (input->input.GetKey(Key::LeftShift) || input->input.GetKey(Key::RightShift));
    PlaceObject();
    // Shift keeps placing the same template.
    if (again)
        ShowIndicator(true, keep);
}

void PlacementController::OnPan(Vec3 delta, Vec3 point) {
    const Vec2 p = point.XY();
    const Vec2 d = indicator_ - p;
    // Squared lengths avoid a square root. The first event inside the radius stores the gap
    // between finger and indicator, so the indicator does not jump to the finger: with a gap of
    // 0.4, a finger at x = 3.6 puts it at 4.0. A finger outside the radius ends the drag and, on
    // mobile, pans the camera instead.
    if (d.x * d.x + d.y * d.y <= indicatorSize * indicatorSize) {
        if (!calculateDragOffset) {
            dragOffset = d;
            calculateDragOffset = true;
        }
        indicator_ = Snap(p + dragOffset);
    } else {
        calculateDragOffset = false;
        if (mapEditorManager && mapEditorManager->mobile) {
            if (auto* cam = mapEditorManager->GetController<CameraController>())
                cam->OnPan(delta, point);
        }
    }
}

void PlacementController::OnHover(Vec2 world) {
    // Hovering is ignored during a drag, which would otherwise lose its stored offset.
    if (shown_ && !calculateDragOffset)
        indicator_ = Snap(world);
}

void PlacementController::Update(float /*deltaTime*/) {
    if (GameObject* go = preview_.Get())
        go->transform().SetPosition({indicator_.x, indicator_.y, 0});
}

}  // namespace hf::editor
