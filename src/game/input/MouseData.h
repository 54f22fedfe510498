// Facing computation of the local character from the mouse, the aiming stick or the movement.
#pragma once

#include "engine/core/Math.h"

namespace hf::core {

class MouseData {
public:
    // Screen point the character stands on (pixels, origin top-left, y down).
    Vec2 origin;
    // Last aiming vector, in screen axes with y up.
    Vec2 difference;
    // Facing in degrees about the view axis (0 = up, counter-clockwise).
    float angle = 0.0f;

    // The pointer's screen position (pixels, origin top-left, y down).
    Vec2 mousePosition() const { return mousePosition_; }
    // Set by the input manager every frame; a pointer that moved once takes over the facing on
    // a desktop.
    void SetMousePosition(Vec2 p) {
        if (p != mousePosition_)
            pointerMoved = true;
        mousePosition_ = p;
    }
    // The facing follows the mouse on a desktop (true by default there; phones aim with the
    // sticks). It takes effect once the pointer has moved.
    bool mouseFacing;
    // The pointer has moved since this record was made.
    bool pointerMoved = false;

    MouseData();

    // Turns `angle` towards the aim (aiming stick or mouse when the second stick is on, the
    // mouse on a desktop, else the movement direction) by the shorter way; deltaTime in seconds.
    void CalculateMouseAngle(float deltaTime);

    // Turns `from` towards `to` (degrees) by the shorter way; t is clamped to [0, 1].
    static float LerpAngle(float from, float to, float t);

private:
    Vec2 mousePosition_;
};

}  // namespace hf::core
