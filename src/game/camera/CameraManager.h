// The match's one orthographic camera: follows a target point (the local character, or the
// player being watched), gliding when close and jumping when far; the player zooms it with the
// mouse wheel or a pinch; hits and broken doors shake it.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf {
class Camera;
class CameraShaker;
class Input;
}  // namespace hf

namespace hf::camera {

class CameraManager : public Component {
public:
    // Glide band of the follow (world units): closer than MIN_GLIDE or farther than MAX_GLIDE
    // the camera jumps onto its target.
    static constexpr float MIN_GLIDE = 0.1f;
    static constexpr float MAX_GLIDE = 2.0f;
    static constexpr float GLIDE_RATE = 5.0f;
    // The player's own zoom: a factor on the target's half-height, per wheel step, and its range.
    static constexpr float ZOOM_STEP = 0.1f;
    static constexpr float MIN_USER_ZOOM = 0.6f;
    static constexpr float MAX_USER_ZOOM = 1.6f;

    // The manager of the running match (null outside one).
    static CameraManager* instance;

    // The view and its shaker (found on this object when unset).
    Ref<Camera> cameraComponent;
    Ref<CameraShaker> cameraShaker;
    // The point followed.
    Vec2 target;
    // The camera's half-height when the manager woke.
    float defaultZoom = 6.0f;
    // The half-height asked for by the last SetTarget (before the player's zoom).
    float targetZoom = 6.0f;
    // The player's zoom factor (1: as asked; above 1 shows more).
    float userZoom = 1.0f;
    // Size of the visible area (AspectRatioBoxChange).
    Vec2 cameraBox;
    // Where wheel and pinch come from (null: the input manager's source).
    const Input* input = nullptr;

    // Aims the camera at pos (instant: jump there); zoomLevel > 0 sets the half-height, else
    // the default one.
    static void SetTarget(Vec2 pos, bool instant, float zoomLevel);
    // Shakes once when the camera is closer than maxDistanceFromSource to source.
    static void Shake(float strength, Vec2 source, float maxDistanceFromSource);
    // cameraBox := (2 x half-height x aspect, 2 x half-height).
    void AspectRatioBoxChange();

    // One step of the follow (the per-frame update; dt in seconds).
    void Follow(float dt);
    // Applies one wheel step (positive zooms in) to the player's zoom.
    void ZoomSteps(float steps);
    // Scales the player's zoom by a pinch: the fingers' distance went from `before` to `after`.
    void Pinch(float before, float after);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ApplyZoom();
    void ReadZoomInput();

    SubscriptionSet subs_;
    // Fingers' distance of the last frame of a two-finger pinch; negative when none.
    float pinchDistance_ = -1.0f;
};

}  // namespace hf::camera
