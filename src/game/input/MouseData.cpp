/*
 * Works out where the character should face and turns the angle part of the way there each frame.
 * The target comes from the aiming stick, the pointer or the movement, in that order of choice,
 * and with no usable direction the angle is left alone.
 */
#include "game/input/MouseData.h"

#include <cmath>

#include "game/core/GameSettings.h"
#include "game/input/InputManager.h"

namespace hf::core {

float MouseData::LerpAngle(float from, float to, float t) {
    // From 350 to 10 the remainder is -340, which becomes +20, so the turn crosses 0 instead of
    // going back. The result is not wrapped and can pass 360.
    float delta = std::fmod(to - from, 360.0f);
    if (delta < 0.0f)
        delta += 360.0f;
    if (delta > 180.0f)
        delta -= 360.0f;
    return from + delta * Clamp01(t);
}

MouseData::MouseData() : mouseFacing(!IsMobilePlatform()) {}

void MouseData::CalculateMouseAngle(float deltaTime) {
    float target = 0.0f;
    float rate = 0.0f;
    const bool desktopMouse = mouseFacing && pointerMoved;
    if (GameSettings::currentSettings.additionalJoystick || desktopMouse) {
        const bool stick =
            GameSettings::currentSettings.additionalJoystick && InputManager::useJoystickDirection;
        if (stick) {
            Vec2 dir = InputManager::joystickDirection;
            if (dir == Vec2::Zero())
                return;
            difference = dir;
            target = std::atan2(difference.y, difference.x) * RAD2DEG - 90.0f;
        } else {
            // Screen pixels grow downwards; the aim is computed with y up.
            difference = {origin.x - mousePosition_.x, mousePosition_.y - origin.y};
            target = std::atan2(difference.y, difference.x) * RAD2DEG + 90.0f;
        }
        rate = 10.0f;
    } else {
        Vec2 m = InputManager::movement;
        if (std::fabs(m.x) <= 0.2f && std::fabs(m.y) <= 0.2f)
            return;
        target = std::atan2(m.y, m.x) * RAD2DEG - 90.0f;
        rate = 20.0f;
    }
    // The clamped factor prevents overshoot: at rate 10, a frame of 0.1 seconds or longer lands on
    // the target.
    angle = LerpAngle(angle, target, deltaTime * rate);
}

}  // namespace hf::core
