/*
 * Drives an orthographic camera from a target point, a requested half-height and the player's own
 * zoom factor. Character events, subscribed to in Awake, pass through the static SetTarget and
 * Shake, which act on `instance` and do nothing without one. Update reads the zoom input, lets a
 * watched player replace target and zoom, and moves the camera last. ApplyZoom writes the product
 * of the two zoom values to the view.
 */
#include "game/camera/CameraManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraShaker.h"
#include "engine/ui/UiSystem.h"

#include "game/input/InputManager.h"
#include "game/player/PlayerCharacter.h"

namespace hf::camera {

CameraManager* CameraManager::instance = nullptr;

void CameraManager::Awake() {
    instance = this;
    if (!cameraComponent)
        cameraComponent.Reset(GetComponent<Camera>());
    if (!cameraShaker) {
        CameraShaker* s = GetComponent<CameraShaker>();
        if (s == nullptr)
            s = &gameObject().AddComponent<CameraShaker>();
        cameraShaker.Reset(s);
    }
    target = transform().position().XY();
    // Read before ApplyZoom first overwrites the half-height; read later, it would already include
    // the player's zoom.
    if (Camera* c = cameraComponent.Get())
        defaultZoom = c->orthographicSize;
    targetZoom = defaultZoom;
    using player::PlayerCharacter;
    subs_ += PlayerCharacter::onCameraTarget.Subscribe(
        [](PlayerCharacter*, Vec2 pos, bool instant, float zoom) {
            SetTarget(pos, instant, zoom);
        });
    subs_ += PlayerCharacter::onCameraShake.Subscribe(
        [](PlayerCharacter*, float strength, Vec2 source, float range) {
            Shake(strength, source, range);
        });
}

void CameraManager::OnDestroy() {
    subs_.Clear();
    if (instance == this)
        instance = nullptr;
}

void CameraManager::SetTarget(Vec2 pos, bool instant, float zoomLevel) {
    CameraManager* m = instance;
    if (m == nullptr)
        return;
    m->target = pos;
    if (instant) {
        const float z = m->transform().position().z;
        m->transform().SetPosition({pos.x, pos.y, z});
    }
    m->targetZoom = zoomLevel > 0.0f ? zoomLevel : m->defaultZoom;
    m->ApplyZoom();
}

void CameraManager::Shake(float strength, Vec2 source, float maxDistanceFromSource) {
    CameraManager* m = instance;
    if (m == nullptr)
        return;
    if (CameraShaker* s = m->cameraShaker.Get())
        s->Shake(strength, source, maxDistanceFromSource);
}

void CameraManager::AspectRatioBoxChange() {
    const Camera* c = cameraComponent.Get();
    if (c == nullptr)
        return;
    const float h = c->orthographicSize;
    // Half-height 6 with aspect 1.5 gives a box of 18 by 12.
    cameraBox = {2.0f * h * c->aspect(), 2.0f * h};
}

void CameraManager::ApplyZoom() {
    if (Camera* c = cameraComponent.Get())
        c->orthographicSize = targetZoom * userZoom;
}

// Steps compound by a factor of 0.9: from 1, two steps in give 0.81 and one step out gives about
// 1.11. The clamp keeps the result between 0.6 and 1.6.
void CameraManager::ZoomSteps(float steps) {
    if (steps == 0.0f)
        return;
    // Wheel away from the user (positive) brings the view closer.
    userZoom =
        std::clamp(userZoom * std::pow(1.0f - ZOOM_STEP, steps), MIN_USER_ZOOM, MAX_USER_ZOOM);
    ApplyZoom();
}

// Only the ratio of the distances counts: going from 100 to 125 multiplies the zoom by 0.8. The
// guard keeps a zero distance out of the division.
void CameraManager::Pinch(float before, float after) {
    if (before <= 0.0f || after <= 0.0f)
        return;
    // Fingers spreading apart bring the view closer.
    userZoom = std::clamp(userZoom * before / after, MIN_USER_ZOOM, MAX_USER_ZOOM);
    ApplyZoom();
}

void CameraManager::ReadZoomInput() {
    const Input* in = input != nullptr ? input : core::InputManager::inputSource;
    if (in == nullptr)
        return;
    UiSystem* ui = UiSystem::Current();
    const Vec2 wheel = in->MouseScrollDelta();
    if (wheel.y != 0.0f) {
        const Vec2 m = in->MousePosition();
        if (ui == nullptr || !ui->IsOverInterface(m.x, m.y))
            ZoomSteps(wheel.y);
    }
    // A pinch: exactly two fingers, neither on the interface (the touch sticks and buttons).
    const auto& touches = in->Touches();
    // The count is tested first because the distance below indexes touches 0 and 1.
    bool pinching = touches.size() == 2;
    if (pinching && ui != nullptr) {
        for (const Touch& t : touches)
            pinching = pinching && !ui->IsOverInterface(t.position.x, t.position.y);
    }
    if (!pinching) {
        // Forgets the old distance, so that the next pinch starts from its own baseline and the
        // zoom does not leap.
        pinchDistance_ = -1.0f;
        return;
    }
    const float d = (touches[0].position - touches[1].position).Length();
    // The first frame of a pinch only stores its distance; scaling starts with the second.
    if (pinchDistance_ > 0.0f)
        Pinch(pinchDistance_, d);
    pinchDistance_ = d;
}

void CameraManager::Follow(float dt) {
    const Vec3 p = transform().position();
    const float d2 = (p.XY() - target).SqrLength();
    Vec2 next = target;
    // Outside the band next stays the target itself. Inside it, a gap of 1 with dt 0.02 closes by
    // 0.1. The clamp stops a long frame from overshooting: dt 0.5 would give 2.5 and becomes 1.
    if (d2 >= MIN_GLIDE * MIN_GLIDE && d2 <= MAX_GLIDE * MAX_GLIDE)
        next = Lerp(p.XY(), target, std::clamp(dt * GLIDE_RATE, 0.0f, 1.0f));
    transform().SetPosition({next.x, next.y, 0.0f});
}

void CameraManager::Update() {
    ReadZoomInput();
    // While the local player watches someone, the camera follows that player.
    if (const player::PlayerCharacter* watched = player::PlayerCharacter::SpectateTarget()) {
        // Rewritten every frame while watching, so a SetTarget from elsewhere does not last. When
        // watching ends, the last values stay until the next SetTarget.
        target = watched->transform().position().XY();
        targetZoom = watched->data.defaultZoomLevel;
        ApplyZoom();
    }
    Follow(Time::Main().deltaTime);
}

}  // namespace hf::camera
