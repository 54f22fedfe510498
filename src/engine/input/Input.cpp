/*
 * Keeps the keyboard, mouse and touch state that the rest of a frame reads. HandleEvent translates
 * SDL events into the same injection functions that tests call, so both routes change state
 * through one set of rules. Held keys and buttons last across frames, while presses, releases,
 * wheel and typed text gather until BeginFrame clears them. BeginFrame must therefore run before
 * the frame's first event, or that event's press would be wiped before anyone read it.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <stdexcept>

#include <SDL2/SDL.h>

#include "engine/core/Strings.h"

namespace hf {

namespace {

// Two keys pulling an axis each way: the result is -1, 0 or 1.
float AxisFromKeys(const Input& in, Key plusA, Key plusB, Key minusA, Key minusB) {
    // Each direction counts once however many of its keys are held: plusA with plusB still gives
    // 1, and plusA with minusB gives 1 - 1 = 0.
    float v = 0.0f;
    if (in.GetKey(plusA) || in.GetKey(plusB))
        v += 1.0f;
    if (in.GetKey(minusA) || in.GetKey(minusB))
        v -= 1.0f;
    return v;
}

// For a button other than these three it returns false and leaves `out` unset, so the caller has
// to test the result first.
bool ButtonFromSdl(std::uint8_t sdlButton, MouseButton& out) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            out = MouseButton::Left;
            return true;
        case SDL_BUTTON_RIGHT:
            out = MouseButton::Right;
            return true;
        case SDL_BUTTON_MIDDLE:
            out = MouseButton::Middle;
            return true;
        default:
            return false;
    }
}

}  // namespace

// Main-row and keypad digits share one name, so the way back is not exact: keypad 5 gives "5",
// which KeyFromName turns into the main-row key.
std::string KeyName(Key key) {
    auto code = static_cast<std::int32_t>(key);
    if (key == Key::None)
        return "";
    if (code >= SDLK_0 && code <= SDLK_9)
        return std::string(1, static_cast<char>(code));
    // SDL numbers keypad 1 to 9 in a row and puts 0 after 9, so 0 needs its own test below. Keypad
    // 3 gives '1' + 2 = '3'.
    if (code >= SDLK_KP_1 && code <= SDLK_KP_9) {
        return std::string(1, static_cast<char>('1' + (code - SDLK_KP_1)));
    }
    if (code == SDLK_KP_0)
        return "0";
    return SDL_GetKeyName(static_cast<SDL_Keycode>(code));
}

Key KeyFromName(const std::string& name) {
    if (name.empty())
        return Key::None;
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
        return static_cast<Key>(SDLK_0 + (name[0] - '0'));
    }
    // SDL answers SDLK_UNKNOWN for a name it does not know, and that value is passed on as a Key
    // without an error.
    SDL_Keycode code = SDL_GetKeyFromName(name.c_str());
    return static_cast<Key>(code);
}

void Input::BeginFrame() {
    down_.clear();
    up_.clear();
    typed_.clear();
    for (int i = 0; i < 3; ++i) {
        mouseDown_[i] = false;
        mouseUp_[i] = false;
    }
    wheel_ = {};
    // Taken before the frame's events arrive, so MouseDelta covers all their motion together.
    previousMousePosition_ = mousePosition_;
    // Finished touches must go before the loop below, which would otherwise turn them into
    // Stationary fingers that never lift.
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                  [](const Touch& t) {
                                      return t.phase == TouchPhase::Ended ||
                                             t.phase == TouchPhase::Canceled;
                                  }),
                   touches_.end());
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
        t.beganThisFrame = false;
    }
}

void Input::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
            // A repeat that arrives after ReleaseAll emptied held_ would count as a new press, so
            // repeats are dropped here.
            if (e.key.repeat == 0)
                PressKey(static_cast<Key>(e.key.keysym.sym));
            break;
        case SDL_KEYUP:
            ReleaseKey(static_cast<Key>(e.key.keysym.sym));
            break;
        case SDL_TEXTINPUT:
            TypeText(e.text.text);
            break;
        case SDL_MOUSEMOTION:
            // Touch screens also send emulated mouse events; the fingers arrive on their own.
            if (e.motion.which != SDL_TOUCH_MOUSEID) {
                MoveMouse({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID)
                break;
            MouseButton b;
            if (!ButtonFromSdl(e.button.button, b))
                break;
            // The button event carries its own position. Taking it first puts the click in the
            // right place even when no motion event came before it.
            MoveMouse({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                PressMouseButton(b);
            } else {
                ReleaseMouseButton(b);
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID)
                break;
            // Flipped scrolling reports reversed values, and the factor turns them back: a flipped
            // preciseY of -1 becomes 1.
            float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            ScrollWheel({e.wheel.preciseX * sign, e.wheel.preciseY * sign});
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions arrive normalised to 0..1 of the window.
            Vec2 p{e.tfinger.x * static_cast<float>(screenWidth_),
                   e.tfinger.y * static_cast<float>(screenHeight_)};
            auto id = static_cast<std::int64_t>(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) {
                TouchDown(id, p);
            } else if (e.type == SDL_FINGERMOTION) {
                TouchMove(id, p);
            } else {
                TouchUp(id, p);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                SetScreenSize(e.window.data1, e.window.data2);
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Releases that happen while another window has the focus may not arrive here, so
                // everything held is let go now instead of staying stuck.
                ReleaseAll();
                CancelTouches();
            }
            break;
        default:
            break;
    }
}

// insert tells whether the key was new to held_, so a second press without a release between them
// does not raise GetKeyDown again.
void Input::PressKey(Key key) {
    if (held_.insert(key).second)
        down_.insert(key);
}

// A release counts only for a held key. A key pressed and released within one frame ends up in
// both down_ and up_ but not in held_, so GetKey misses it while GetKeyDown still sees it.
void Input::ReleaseKey(Key key) {
    if (held_.erase(key) != 0)
        up_.insert(key);
}

void Input::MoveMouse(Vec2 position) {
    mousePosition_ = position;
}

void Input::PressMouseButton(MouseButton button) {
    int i = Index(button);
    if (!mouseHeld_[i])
        mouseDown_[i] = true;
    mouseHeld_[i] = true;
}

void Input::ReleaseMouseButton(MouseButton button) {
    int i = Index(button);
    if (mouseHeld_[i])
        mouseUp_[i] = true;
    mouseHeld_[i] = false;
}

void Input::ScrollWheel(Vec2 delta) {
    wheel_ += delta;
}

// Finished touches are passed over, so a finger id that comes back in the same frame gets a new
// entry and its old one stays as it ended.
Touch* Input::FindTouchMutable(std::int64_t fingerId) {
    for (Touch& t : touches_) {
        if (t.fingerId == fingerId && t.phase != TouchPhase::Ended &&
            t.phase != TouchPhase::Canceled) {
            return &t;
        }
    }
    return nullptr;
}

const Touch* Input::FindTouch(std::int64_t fingerId) const {
    const Touch* found = nullptr;
    for (const Touch& t : touches_) {
        if (t.fingerId == fingerId)
            found = &t;  // the latest one if a finger ended and came back
    }
    return found;
}

void Input::TouchDown(std::int64_t fingerId, Vec2 position) {
    if (FindTouchMutable(fingerId) != nullptr) {
        // A repeated down for a finger already down: treat it as a move.
        TouchMove(fingerId, position);
        return;
    }
    Touch t;
    t.fingerId = fingerId;
    t.position = position;
    t.startPosition = position;
    t.phase = TouchPhase::Began;
    touches_.push_back(t);
}

void Input::TouchMove(std::int64_t fingerId, Vec2 position) {
    Touch* t = FindTouchMutable(fingerId);
    if (t == nullptr)
        return;  // a move for a finger we never saw go down
    // Several moves in a frame add up: x going 10, 14, 19 gives 4 + 5 = 9. The difference has to
    // be taken before position is overwritten.
    t->deltaPosition += position - t->position;
    t->position = position;
    // Began outlasts a move in the same frame, so a reader that looks once per frame still sees
    // the finger go down.
    if (t->phase != TouchPhase::Began)
        t->phase = TouchPhase::Moved;
}

void Input::TouchUp(std::int64_t fingerId, Vec2 position) {
    Touch* t = FindTouchMutable(fingerId);
    if (t == nullptr)
        return;
    t->deltaPosition += position - t->position;
    t->position = position;
    // Ended replaces even Began. For a touch that starts and lifts within one frame,
    // beganThisFrame is what still shows the start.
    t->phase = TouchPhase::Ended;
}

void Input::CancelTouches() {
    for (Touch& t : touches_) {
        if (t.phase != TouchPhase::Ended)
            t.phase = TouchPhase::Canceled;
    }
}

void Input::TypeText(std::string_view utf8) {
    typed_.append(utf8);
}

void Input::ReleaseAll() {
    // ReleaseKey erases from held_, which would invalidate an iterator walking it, so the loop
    // runs over a copy. Going through ReleaseKey also makes GetKeyUp report each key.
    std::vector<Key> keys(held_.begin(), held_.end());
    for (Key k : keys)
        ReleaseKey(k);
    for (MouseButton b : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
        ReleaseMouseButton(b);
    }
}

float Input::GetAxisRaw(std::string_view axisName) const {
    bool horizontal = EqualsIgnoreCase(axisName, "Horizontal");
    bool vertical = EqualsIgnoreCase(axisName, "Vertical");
    // Checked before the capture test, so a misspelt axis throws even while a text field has the
    // keyboard.
    if (!horizontal && !vertical) {
        throw std::invalid_argument("unknown input axis: " + std::string(axisName));
    }
    if (keyboardCaptured_)
        return 0.0f;
    if (horizontal)
        return AxisFromKeys(*this, Key::Right, Key::D, Key::Left, Key::A);
    return AxisFromKeys(*this, Key::Up, Key::W, Key::Down, Key::S);
}

// The keyboard flag silences the axes only: GetKey, GetKeyDown and TypedText go on reporting while
// it is set.
void Input::SetInterfaceCapture(bool pointer, bool keyboard) {
    pointerOverInterface_ = pointer;
    keyboardCaptured_ = keyboard;
}

void Input::SetScreenSize(int width, int height) {
    // A size of 0 by 0 is stored as 1 by 1, so a reader may divide by either dimension.
    screenWidth_ = std::max(1, width);
    screenHeight_ = std::max(1, height);
}

}  // namespace hf
