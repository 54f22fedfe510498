#pragma once
// Orthographic 2D camera: looks down at the x/y plane from its transform's position.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace hf {

class RenderTarget;

// The mapping between world units and pixels of one view, valid for one frame.
struct CameraView {
    // World point at the centre of the viewport.
    Vec2 center;
    // Half the visible height in world units (> 0).
    float orthographicSize = 5.0f;
    // Viewport in pixels of the output it draws into (origin top-left, y down).
    float px = 0, py = 0, pw = 1, ph = 1;

    // Pixels per world unit.
    float PixelsPerUnit() const { return ph / (2.0f * orthographicSize); }
    // Width / height of the viewport.
    float Aspect() const { return ph > 0 ? pw / ph : 1.0f; }
    // The visible world rectangle.
    Rect WorldRect() const;
    // World point -> output pixel (y down).
    Vec2 WorldToScreen(Vec2 world) const;
    // Output pixel -> world point.
    Vec2 ScreenToWorld(Vec2 screen) const;
};

// A camera component. Cameras draw in order of `depth` (lower first); a camera with a target
// texture draws into it instead of the screen.
class Camera : public Component {
public:
    // Half the visible height in world units; values <= 0 are treated as 0.01.
    float orthographicSize = 5.0f;
    // Viewport as fractions of the output: x, y from the top-left, w, h (0..1).
    Rect viewport{0, 0, 1, 1};
    // Cleared to this colour before drawing when `clear` is set.
    Color backgroundColor{0.02f, 0.02f, 0.03f, 1.0f};
    bool clear = true;
    // Bit i set: objects on layer i are drawn.
    std::uint32_t cullingMask = 0xFFFFFFFFu;
    // Lower depth draws first.
    float depth = 0.0f;
    // Darkness and lights apply to this camera's view (off for plan views such as a minimap).
    bool applyLighting = true;
    // Draw into this target instead of the screen; borrowed, may be null.
    RenderTarget* targetTexture = nullptr;

    // Width over height of the current output viewport.
    float aspect() const { return lastView.Aspect(); }
    // The view used by the last frame (or computed for an output of w x h pixels).
    const CameraView& LastView() const { return lastView; }
    // Builds the view for an output of outW x outH pixels (includes the shake offset).
    CameraView ComputeView(int outW, int outH) const;
    // World point -> screen pixel of the last drawn output (y down).
    Vec2 WorldToScreenPoint(Vec3 world) const { return lastView.WorldToScreen(world.XY()); }
    // Screen pixel -> world point at z = 0.
    Vec3 ScreenToWorldPoint(Vec2 screen) const { return lastView.ScreenToWorld(screen); }
    // Sets the output size used by the conversions before the first frame is drawn.
    void SetOutputSize(int w, int h) { lastView = ComputeView(w, h); }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderSystem;
    CameraView lastView;
};

}  // namespace hf
