/*
 * Turns one finger's touches into a direction vector stored in InputManager. Update passes the
 * input to ProcessInput, which claims a finger that began inside stickRect and turns its touches
 * into press, drag and release calls. OnDrag does the geometry, working from the base centre, and
 * writes both the shared output and the handle offset. Start must run first, since release
 * restores the position and colour it saved.
 */
#include "game/input/JoystickScript.h"

#include <cmath>

#include "engine/input/Input.h"

#include "game/input/InputManager.h"

namespace hf::core {

Vec2 JoystickScript::Output() const {
    return movementOnly ? InputManager::joystickMovement : InputManager::joystickDirection;
}

void JoystickScript::SetOutput(Vec2 v) const {
    (movementOnly ? InputManager::joystickMovement : InputManager::joystickDirection) = v;
}

void JoystickScript::Start() {
    IsWorking = false;
    SetOutput(Vec2::Zero());
    basePosition = stickRect.Center();
    handleOffset = Vec2::Zero();
    originalPosition = basePosition;
    originalColor = handleColor;
}

bool JoystickScript::InsideBase(Vec2 p) const {
    float half = baseSize * 0.5f;
    // The base is tested as a square, so its corners count as inside.
    return Rect(basePosition.x - half, basePosition.y - half, baseSize, baseSize).Contains(p);
}

void JoystickScript::ResetHandle() {
    IsWorking = false;
    SetOutput(Vec2::Zero());
    handleOffset = Vec2::Zero();
}

void JoystickScript::OnPointerDown(Vec2 p) {
    if (joystickMode != JoystickModeEnum::Fixed)
        basePosition = p;
    handleOffset = Vec2::Zero();
    if (InsideBase(p))
        handleColor = pressedColor;
}

// Sectors are two steps wide and centred on the allowed directions. With 4 directions a step is 45
// degrees: a drag 40 degrees from the reference gives s = 0 and stays on it, while 50 gives s = 1,
// which is odd and moves outward to 2, so 90 degrees.
Vec2 JoystickScript::SnapDirection(Vec2 d, int directions, float simmetryAngle) {
    if (directions <= 0)
        return d;
    float step = 180.0f / static_cast<float>(directions);
    Vec2 reference = Vec2::Right().Rotated(simmetryAngle);
    float signedAngle = std::atan2(reference.Cross(d), reference.Dot(d)) * RAD2DEG;
    int s = static_cast<int>(signedAngle / step);  // truncated toward zero
    if (s % 2 != 0)
        s += s > 0 ? 1 : -1;
    return reference.Rotated(static_cast<float>(s) * step) * d.Length();
}

void JoystickScript::OnDrag(Vec2 p) {
    // A drag has to start producing output inside the base; once working, it may leave the base.
    if (!IsWorking && !InsideBase(p))
        return;
    // Pixels grow downwards; the stick works with y up.
    Vec2 d{p.x - basePosition.x, basePosition.y - p.y};
    // The length is taken before the base moves or the direction snaps, so the strength below
    // reflects the finger's real distance.
    float m = d.Length();
    float dz = deadZone * baseSize * 0.5f;
    float cz = clampZone * baseSize * 0.5f;
    if (m < dz) {
        ResetHandle();
        return;
    }
    if (joystickMode == JoystickModeEnum::Following && m > cz) {
        // Moves the base by the excess beyond the clamp radius: a drag of 130 pixels with cz = 100
        // shifts it by 30. The y part is subtracted because shift has y up.
        Vec2 shift = d - d.Normalized() * cz;
        Vec2 moved{basePosition.x + shift.x, basePosition.y - shift.y};
        // The base stays within half the stick rectangle around its centre.
        Vec2 c = stickRect.Center();
        moved.x = Clamp(moved.x, c.x - stickRect.w * 0.5f, c.x + stickRect.w * 0.5f);
        moved.y = Clamp(moved.y, c.y - stickRect.h * 0.5f, c.y + stickRect.h * 0.5f);
        basePosition = moved;
    }
    d = SnapDirection(d, directions, simmetryAngle);
    Vec2 out = d.Normalized();
    // Rescales so that output starts at 0 on the dead zone's edge. With the default sizes dz = 20
    // and cz = 100, so m = 60 gives (60 - 20) / 80 = 0.5.
    if (vectorMode == VectorModeEnum::Real && m < cz)
        out *= (m - dz) / (cz - dz);
    SetOutput(out);
    handleOffset = Vec2{out.x, -out.y} * cz;
    IsWorking = true;
}

void JoystickScript::OnPointerUp() {
    ResetHandle();
    if (joystickMode != JoystickModeEnum::Fixed)
        basePosition = originalPosition;
    handleColor = originalColor;
}

void JoystickScript::ProcessInput(const Input& input) {
    for (const Touch& t : input.Touches()) {
        if (!finger_) {
            // A finger that slides in from outside is not claimed. A claimed one falls through to
            // the code below, so its drag or release is handled in the same frame as its press.
            if (t.beganThisFrame && stickRect.Contains(t.startPosition)) {
                finger_ = t.fingerId;
                OnPointerDown(t.startPosition);
            } else {
                continue;
            }
        }
        if (t.fingerId != *finger_)
            continue;
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            finger_.reset();
            OnPointerUp();
        } else {
            OnDrag(t.position);
        }
        // One finger drives the stick, so the remaining touches are ignored this frame.
        return;
    }
    // The finger vanished without an end (input reset): release.
    if (finger_ && !input.FindTouch(*finger_)) {
        finger_.reset();
        OnPointerUp();
    }
}

void JoystickScript::Update() {
    if (InputManager::inputSource)
        ProcessInput(*InputManager::inputSource);
}

}  // namespace hf::core
