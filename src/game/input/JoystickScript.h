// An on-screen touch stick: feeds the movement or the aiming vector of the input manager.
//
// Geometry is in screen pixels (origin top-left, y down), as the HUD draws it; the output is in
// the game's axes (y up).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace hf {
class Input;
}

namespace hf::core {

class JoystickScript : public Component {
public:
    enum class JoystickModeEnum : int {
        // The base stays put.
        Fixed = 0,
        // The base jumps to the touch point.
        Dynamic = 1,
        // The base jumps to the touch point and follows the finger.
        Following = 2,
    };
    enum class VectorModeEnum : int {
        // Output length grows with the drag.
        Real = 0,
        // Output always of length 1.
        Normal = 1,
    };

    // true: feeds InputManager::joystickMovement; false: joystickDirection.
    bool movementOnly = true;
    JoystickModeEnum joystickMode = JoystickModeEnum::Fixed;
    VectorModeEnum vectorMode = VectorModeEnum::Real;
    // Handle colour while pressed.
    Color pressedColor{0.5f, 0.5f, 0.5f, 0.7f};
    // Fraction of the base's half-width below which the output is zero.
    float deadZone = 0.2f;
    // Fraction of the base's half-width at which the output is full.
    float clampZone = 1.0f;
    // When above 0, the output snaps to this many directions.
    int directions = 0;
    // Degrees; the direction the snapping grid is aligned to (90 = up).
    float simmetryAngle = 90.0f;
    // A drag is producing output.
    bool IsWorking = false;

    // The stick's own rectangle (touches inside it belong to the stick).
    Rect stickRect{0, 0, 300, 300};
    // Centre of the base; starts at the centre of stickRect.
    Vec2 basePosition{150, 150};
    // Full width (and height) of the base.
    float baseSize = 200.0f;
    // Handle centre relative to the base centre (pixels, y down).
    Vec2 handleOffset;
    // Colour the handle is drawn with.
    Color handleColor = Color::White();
    // Remembered at Start: where the base returns, and the handle's colour at rest.
    Vec2 originalPosition{150, 150};
    Color originalColor = Color::White();

    // The InputManager value chosen by movementOnly.
    Vec2 Output() const;
    void SetOutput(Vec2 v) const;

    // Resets to rest and remembers the base position and handle colour.
    void Start() override;
    // Follows one finger through the input of this frame (touch or the emulated mouse touch).
    void Update() override;

    // A pointer went down on the stick's rectangle.
    void OnPointerDown(Vec2 screenPoint);
    // The pointer moved while down.
    void OnDrag(Vec2 screenPoint);
    // The pointer was released.
    void OnPointerUp();
    // Feeds this frame's touches (what Update does with the application's input).
    void ProcessInput(const Input& input);

    // Output direction for a drag `d` (y up): snapped when directions > 0, keeps |d|.
    static Vec2 SnapDirection(Vec2 d, int directions, float simmetryAngle);

private:
    bool InsideBase(Vec2 screenPoint) const;
    void ResetHandle();

    // Finger that drives the stick; empty while nobody touches it.
    std::optional<std::int64_t> finger_;
};

}  // namespace hf::core
