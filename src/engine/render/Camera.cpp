/*
 * Maps world units to output pixels for a camera and keeps enabled cameras in the shared
 * registry's list. ComputeView builds a CameraView from the viewport fractions, the transform and
 * the shake; the view's methods then convert with that snapshot alone, so later camera moves need
 * a new view.
 */
#include "engine/render/Camera.h"

#include "engine/render/CameraShaker.h"
#include "engine/render/RenderRegistry.h"

namespace hf {

RenderRegistry& RenderRegistry::Instance() {
    static RenderRegistry registry;
    return registry;
}

Rect CameraView::WorldRect() const {
    const float hh = orthographicSize, hw = orthographicSize * Aspect();
    return {center.x - hw, center.y - hh, 2 * hw, 2 * hh};
}

// With centre (0,0), orthographicSize 5 and an 800 x 600 viewport at the origin, a unit is 60
// pixels, so world (1,2) lands on (460,180).
Vec2 CameraView::WorldToScreen(Vec2 w) const {
    const float ppu = PixelsPerUnit();
    return {px + pw * 0.5f + (w.x - center.x) * ppu, py + ph * 0.5f - (w.y - center.y) * ppu};
}

Vec2 CameraView::ScreenToWorld(Vec2 s) const {
    const float ppu = PixelsPerUnit();
    return {center.x + (s.x - px - pw * 0.5f) / ppu, center.y - (s.y - py - ph * 0.5f) / ppu};
}

CameraView Camera::ComputeView(int outW, int outH) const {
    CameraView v;
    // Keeps PixelsPerUnit from dividing by zero.
    v.orthographicSize = orthographicSize > 0.01f ? orthographicSize : 0.01f;
    v.px = viewport.x * static_cast<float>(outW);
    v.py = viewport.y * static_cast<float>(outH);
    // At least one pixel, so ScreenToWorld never divides by a zero scale.
    v.pw = std::max(1.0f, viewport.w * static_cast<float>(outW));
    v.ph = std::max(1.0f, viewport.h * static_cast<float>(outH));
    v.center = transform().position().XY();
    if (const CameraShaker* s = GetComponent<CameraShaker>(); s && s->IsActiveAndEnabled()) {
        v.center += s->CurrentOffset();
    }
    return v;
}

void Camera::OnEnable() {
    RenderRegistry::Add(RenderRegistry::Instance().cameras, this);
}
void Camera::OnDisable() {
    RenderRegistry::Remove(RenderRegistry::Instance().cameras, this);
}

}  // namespace hf
