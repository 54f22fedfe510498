#pragma once
// Keyboard, mouse and touch state of one application, rebuilt every frame.
//
// Coordinates are screen pixels with the origin at the top-left corner and y growing
// downwards (SDL's convention). The main loop calls BeginFrame(), then HandleEvent() for every
// SDL event of the frame; tests call the injection functions instead (PressKey, MoveMouse, ...).
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Key.h"

union SDL_Event;

namespace hf {

enum class MouseButton : int { Left = 0, Right = 1, Middle = 2 };

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// One finger on the screen during this frame.
struct Touch {
    // Stable for as long as the finger stays down; MOUSE_FINGER_ID for the emulated mouse touch.
    std::int64_t fingerId = 0;
    // Where the finger is now (screen pixels).
    Vec2 position;
    // Where it went down.
    Vec2 startPosition;
    // Movement since the previous frame (screen pixels).
    Vec2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
    // The finger went down during this frame (it may also have lifted already: phase Ended).
    bool beganThisFrame = true;
};

class Input {
public:
    static constexpr std::int64_t MOUSE_FINGER_ID = -1;
    // The DPI assumed when the display reports none (a common desktop monitor).
    static constexpr float DEFAULT_DPI = 96.0f;

    Input() = default;

    // Starts a new frame: forgets this frame's presses, releases, wheel and typed text; drops
    // touches that ended; turns Began/Moved touches into Stationary.
    void BeginFrame();
    // Feeds one SDL event (keyboard, mouse, wheel, finger, text input, window size).
    void HandleEvent(const SDL_Event& event);

    // ---- injection (also used by HandleEvent) ----
    void PressKey(Key key);
    void ReleaseKey(Key key);
    void MoveMouse(Vec2 position);
    void PressMouseButton(MouseButton button);
    void ReleaseMouseButton(MouseButton button);
    // Adds a wheel movement for this frame (y > 0 scrolls up / away from the user).
    void ScrollWheel(Vec2 delta);
    void TouchDown(std::int64_t fingerId, Vec2 position);
    void TouchMove(std::int64_t fingerId, Vec2 position);
    void TouchUp(std::int64_t fingerId, Vec2 position);
    // Ends every touch as Canceled (the window lost focus).
    void CancelTouches();
    // Adds typed text (UTF-8) for this frame.
    void TypeText(std::string_view utf8);
    // Releases every key and mouse button (the window lost focus).
    void ReleaseAll();

    // ---- keyboard ----
    // True while the key is held.
    bool GetKey(Key key) const { return held_.count(key) != 0; }
    // True in the frame the key went down.
    bool GetKeyDown(Key key) const { return down_.count(key) != 0; }
    // True in the frame the key went up.
    bool GetKeyUp(Key key) const { return up_.count(key) != 0; }
    // True when any key went down this frame.
    bool AnyKeyDown() const { return !down_.empty(); }
    // Text typed this frame (UTF-8).
    const std::string& TypedText() const { return typed_; }

    // The axis "Horizontal" (Right/D = +1, Left/A = -1) or "Vertical" (Up/W = +1, Down/S = -1),
    // name ignoring case; -1, 0 or 1 (opposite keys cancel). Reads 0 while the interface has the
    // keyboard (a text field is being typed in). Throws std::invalid_argument for another name.
    float GetAxisRaw(std::string_view axisName) const;
    // Same as GetAxisRaw: the keyboard axes are not smoothed.
    float GetAxis(std::string_view axisName) const { return GetAxisRaw(axisName); }

    // ---- mouse ----
    Vec2 MousePosition() const { return mousePosition_; }
    // Movement of the pointer since the previous frame.
    Vec2 MouseDelta() const { return mousePosition_ - previousMousePosition_; }
    bool GetMouseButton(MouseButton b) const { return mouseHeld_[Index(b)]; }
    bool GetMouseButtonDown(MouseButton b) const { return mouseDown_[Index(b)]; }
    bool GetMouseButtonUp(MouseButton b) const { return mouseUp_[Index(b)]; }
    // This frame's wheel movement (y: vertical steps, positive up).
    Vec2 MouseScrollDelta() const { return wheel_; }

    // ---- touch ----
    // Fingers of this frame, in the order they went down (ended ones stay for this frame).
    const std::vector<Touch>& Touches() const { return touches_; }
    int TouchCount() const { return static_cast<int>(touches_.size()); }
    // The touch with `fingerId`, or nullptr.
    const Touch* FindTouch(std::int64_t fingerId) const;

    // ---- interface capture ----
    // Set by the interface every frame: whether the pointer is over one of its windows (so a
    // click or gesture belongs to it) and whether it takes the keyboard (a focused text field).
    void SetInterfaceCapture(bool pointer, bool keyboard);
    bool IsPointerOverInterface() const { return pointerOverInterface_; }
    bool IsKeyboardCapturedByInterface() const { return keyboardCaptured_; }

    // ---- screen ----
    void SetScreenSize(int width, int height);
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }
    // Dots per inch of the display; DEFAULT_DPI until set.
    float Dpi() const { return dpi_; }
    // Sets the display DPI; values <= 0 restore DEFAULT_DPI.
    void SetDpi(float dpi) { dpi_ = dpi > 0.0f ? dpi : DEFAULT_DPI; }
    // Centimetres on the display to pixels at the current DPI.
    float CentimetersToPixels(float cm) const { return cm / 2.54f * dpi_; }

private:
    static int Index(MouseButton b) { return static_cast<int>(b); }
    Touch* FindTouchMutable(std::int64_t fingerId);

    std::unordered_set<Key> held_;
    std::unordered_set<Key> down_;
    std::unordered_set<Key> up_;
    std::string typed_;

    Vec2 mousePosition_;
    Vec2 previousMousePosition_;
    bool mouseHeld_[3] = {false, false, false};
    bool mouseDown_[3] = {false, false, false};
    bool mouseUp_[3] = {false, false, false};
    Vec2 wheel_;

    // Active touches plus those that ended this frame.
    std::vector<Touch> touches_;

    bool pointerOverInterface_ = false;
    bool keyboardCaptured_ = false;

    int screenWidth_ = 1280;
    int screenHeight_ = 720;
    float dpi_ = DEFAULT_DPI;
};

}  // namespace hf
