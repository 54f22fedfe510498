/*
 * Samples one Input snapshot per frame into static values that other code reads without holding an
 * InputManager. Awake resets those values around the screen's centre, then Update hands the
 * current source and frame time to Tick. Tick stores the screen size and pointer first, then the
 * movement, then the facing, because the facing calculation reads the other two. The touch sticks
 * write their vectors into the same statics, and the Input* methods raise events directly, outside
 * the per-frame path.
 */
#include "game/input/InputManager.h"

#include <cstring>

#include <SDL2/SDL_platform.h>

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"

#include "game/core/GameSettings.h"

namespace hf::core {

bool IsMobilePlatform() {
    // Runs on the first call, which already happens during static initialisation:
    // useJoystickDirection and the MouseData constructor both ask. SDL_GetPlatform needs no
    // SDL_Init, so that early call works.
    static const bool mobile = [] {
        const char* p = SDL_GetPlatform();
        return p && (std::strcmp(p, "Android") == 0 || std::strcmp(p, "iOS") == 0);
    }();
    return mobile;
}

bool InputManager::enableMovement = false;
bool InputManager::useJoystickDirection = IsMobilePlatform();
Vec2 InputManager::movement;
Vec2 InputManager::joystickMovement;
Vec2 InputManager::joystickDirection;
MouseData InputManager::mouseData;
float InputManager::zoomLevel = 0.0f;
Event<std::string> InputManager::onInteract;
Event<> InputManager::onSneak;
Event<> InputManager::onAttack;
Event<> InputManager::onFlashlight;
const Input* InputManager::inputSource = nullptr;
int InputManager::screenWidth_ = 1280;
int InputManager::screenHeight_ = 720;

void InputManager::InputInteract(const std::string& actionName) {
    onInteract.Invoke(actionName);
}
void InputManager::InputSneak() {
    onSneak.Invoke();
}
void InputManager::InputFlashlight() {
    onFlashlight.Invoke();
}
void InputManager::InputAttack() {
    onAttack.Invoke();
}

void InputManager::SetMouselookOrigin(Vec2 point, const CameraView* mainCameraView) {
    if (mainCameraView) {
        mouseData.origin = mainCameraView->WorldToScreen(point);
        return;
    }
    // Whole pixels, as the screen's own integer centre.
    const int centreX = screenWidth_ / 2;
    const int centreY = screenHeight_ / 2;
    mouseData.origin = {static_cast<float>(centreX), static_cast<float>(centreY)};
}

void InputManager::Reset(int screenWidth, int screenHeight) {
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;
    movement = Vec2::Zero();
    // A new record also clears pointerMoved. The joystick vectors and enableMovement are left as
    // they were.
    mouseData = MouseData{};
    zoomLevel = 0.0f;
    // The screen's centre itself (whole pixels): no character has a position yet.
    // NOLINTNEXTLINE(bugprone-integer-division)
    mouseData.origin = {static_cast<float>(screenWidth / 2), static_cast<float>(screenHeight / 2)};
}

namespace {
// 1 while the bound key or the arrow key is held.
float HeldAxis(const Input& input, Key bound, Key arrow) {
    return input.GetKey(bound) || input.GetKey(arrow) ? 1.0f : 0.0f;
}
}  // namespace

void InputManager::Tick(const Input& input, float deltaTime) {
    screenWidth_ = input.ScreenWidth();
    screenHeight_ = input.ScreenHeight();
    mouseData.SetMousePosition(input.MousePosition());
    if (enableMovement) {
        // The bound movement keys, and the arrow keys always.
        const KeyBindings& bound = GameSettings::currentSettings.keyBindings;
        // Opposite keys cancel: Right and Left together give 1 - 1 = 0.
        const Vec2 keys{HeldAxis(input, bound.Get(KeyAction::MoveRight), Key::Right) -
                            HeldAxis(input, bound.Get(KeyAction::MoveLeft), Key::Left),
                        HeldAxis(input, bound.Get(KeyAction::MoveUp), Key::Up) -
                            HeldAxis(input, bound.Get(KeyAction::MoveDown), Key::Down)};
        // Normalising keeps diagonals from being faster: Up and Right give (1, 1), then about
        // (0.71, 0.71). It also drops the stick's strength, so (0.5, 0) becomes (1, 0).
        movement = (keys + joystickMovement).Normalized();
        mouseData.CalculateMouseAngle(deltaTime);
    } else {
        // The facing is not recalculated here, so the character keeps its last angle while
        // movement is off.
        movement = Vec2::Zero();
    }
    zoomLevel = input.MouseScrollDelta().y;
}

void InputManager::Awake() {
    if (inputSource) {
        Reset(inputSource->ScreenWidth(), inputSource->ScreenHeight());
    } else {
        // With no source yet, the last known size is used, at first 1280 x 720.
        Reset(screenWidth_, screenHeight_);
    }
}

void InputManager::Update() {
    if (inputSource)
        Tick(*inputSource, Time::Main().deltaTime);
}

}  // namespace hf::core
