// Turns keyboard, mouse and on-screen controls into the few process-wide values the local
// character reads every frame: movement, facing, zoom step, and the action button events.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

#include "game/input/MouseData.h"

namespace hf {
class Input;
struct CameraView;
}  // namespace hf

namespace hf::core {

// True on phones and tablets (decided once from the platform).
bool IsMobilePlatform();

// Scene component; all of its state is static (one local player per process).
class InputManager : public Component {
public:
    // Movement input is accepted; set while the HUD is shown.
    static bool enableMovement;
    // Aim with the second touch stick rather than the mouse; starts as IsMobilePlatform().
    static bool useJoystickDirection;
    // This frame's movement direction, length 1 or 0 (y up).
    static Vec2 movement;
    // Output of the movement touch stick (y up, length 0 to 1).
    static Vec2 joystickMovement;
    // Output of the aiming touch stick (y up, length 0 to 1).
    static Vec2 joystickDirection;
    // Facing computation.
    static MouseData mouseData;
    // This frame's vertical mouse-wheel step (positive away from the user).
    static float zoomLevel;

    // An interaction button was pressed; carries the action name.
    static Event<std::string> onInteract;
    static Event<> onSneak;
    static Event<> onAttack;
    static Event<> onFlashlight;

    // Where the keyboard and mouse state comes from (not owned); set by the application.
    static const Input* inputSource;

    // Raise the matching event (the HUD's buttons call these).
    static void InputInteract(const std::string& actionName);
    static void InputSneak();
    static void InputFlashlight();
    static void InputAttack();

    // The character's world position: the facing is computed around its screen point through
    // the main camera's last view (the screen's centre when there is no view).
    static void SetMouselookOrigin(Vec2 point, const CameraView* mainCameraView = nullptr);

    // Resets the values: no movement, a new MouseData around the screen's centre, no zoom.
    static void Reset(int screenWidth, int screenHeight);
    // One frame of input: movement, facing and zoom; deltaTime in seconds.
    static void Tick(const Input& input, float deltaTime);

    void Awake() override;
    void Update() override;

private:
    // Size of the screen of the last frame, for the centre fallback.
    static int screenWidth_;
    static int screenHeight_;
};

}  // namespace hf::core
