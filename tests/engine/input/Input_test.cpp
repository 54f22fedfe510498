#include "engine/input/Input.h"

#include <stdexcept>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace hf {
namespace {

struct AxisCase {
    std::vector<Key> held;
    float horizontal;
    float vertical;
};

class AxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisTest, KeysGiveMinusOneZeroOrOne) {
    Input in;
    for (Key k : GetParam().held)
        in.PressKey(k);
    EXPECT_EQ(in.GetAxisRaw("Horizontal"), GetParam().horizontal);
    EXPECT_EQ(in.GetAxisRaw("Vertical"), GetParam().vertical);
}

INSTANTIATE_TEST_SUITE_P(
    Input, AxisTest,
    ::testing::Values(AxisCase{{}, 0, 0}, AxisCase{{Key::Right}, 1, 0}, AxisCase{{Key::D}, 1, 0},
                      AxisCase{{Key::Left}, -1, 0}, AxisCase{{Key::A}, -1, 0},
                      AxisCase{{Key::Up}, 0, 1}, AxisCase{{Key::W}, 0, 1},
                      AxisCase{{Key::Down}, 0, -1}, AxisCase{{Key::S}, 0, -1},
                      AxisCase{{Key::Right, Key::Up}, 1, 1},
                      // Opposite directions cancel; the same direction twice stays 1.
                      AxisCase{{Key::Left, Key::D}, 0, 0}, AxisCase{{Key::W, Key::S}, 0, 0},
                      AxisCase{{Key::Right, Key::D}, 1, 0},
                      AxisCase{{Key::Space, Key::Q, Key::E}, 0, 0}));

TEST(Input, AxisNamesIgnoreCaseAndUnknownNamesThrow) {
    Input in;
    in.PressKey(Key::A);
    EXPECT_EQ(in.GetAxisRaw("horizontal"), -1);
    EXPECT_EQ(in.GetAxis("HORIZONTAL"), -1);
    EXPECT_THROW(in.GetAxisRaw("Jump"), std::invalid_argument);
}

TEST(Input, AxesReadZeroWhileTheInterfaceHasTheKeyboard) {
    Input in;
    in.PressKey(Key::W);
    in.SetInterfaceCapture(false, true);
    EXPECT_EQ(in.GetAxisRaw("Vertical"), 0);
    EXPECT_TRUE(in.GetKey(Key::W));  // the key itself is still reported
    in.SetInterfaceCapture(false, false);
    EXPECT_EQ(in.GetAxisRaw("Vertical"), 1);
}

TEST(Input, KeyDownAndUpLastOneFrame) {
    Input in;
    in.BeginFrame();
    in.PressKey(Key::Space);
    EXPECT_TRUE(in.GetKey(Key::Space));
    EXPECT_TRUE(in.GetKeyDown(Key::Space));
    EXPECT_FALSE(in.GetKeyUp(Key::Space));

    in.BeginFrame();
    in.PressKey(Key::Space);  // a second down while held is no new press
    EXPECT_TRUE(in.GetKey(Key::Space));
    EXPECT_FALSE(in.GetKeyDown(Key::Space));

    in.BeginFrame();
    in.ReleaseKey(Key::Space);
    EXPECT_FALSE(in.GetKey(Key::Space));
    EXPECT_TRUE(in.GetKeyUp(Key::Space));

    in.BeginFrame();
    EXPECT_FALSE(in.GetKeyUp(Key::Space));
    in.ReleaseKey(Key::Space);  // releasing a key that is not held is no release
    EXPECT_FALSE(in.GetKeyUp(Key::Space));

    // Pressed and released within one frame: both edges are seen, the key is not held.
    in.BeginFrame();
    in.PressKey(Key::E);
    in.ReleaseKey(Key::E);
    EXPECT_TRUE(in.GetKeyDown(Key::E));
    EXPECT_TRUE(in.GetKeyUp(Key::E));
    EXPECT_FALSE(in.GetKey(Key::E));
}

TEST(Input, SdlEventsFeedKeysMouseWheelAndText) {
    Input in;
    in.BeginFrame();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_w;
    in.HandleEvent(e);
    e.key.repeat = 1;  // auto-repeat is not a new press
    in.HandleEvent(e);
    EXPECT_TRUE(in.GetKeyDown(Key::W));

    SDL_Event m{};
    m.type = SDL_MOUSEBUTTONDOWN;
    m.button.button = SDL_BUTTON_RIGHT;
    m.button.x = 40;
    m.button.y = 30;
    in.HandleEvent(m);
    EXPECT_TRUE(in.GetMouseButtonDown(MouseButton::Right));
    EXPECT_EQ(in.MousePosition(), Vec2(40, 30));

    // The mouse events SDL makes up from fingers are ignored: fingers arrive by themselves.
    SDL_Event fake{};
    fake.type = SDL_MOUSEMOTION;
    fake.motion.which = SDL_TOUCH_MOUSEID;
    fake.motion.x = 500;
    in.HandleEvent(fake);
    EXPECT_EQ(in.MousePosition(), Vec2(40, 30));

    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.preciseY = 1.0f;
    in.HandleEvent(w);
    in.HandleEvent(w);
    EXPECT_EQ(in.MouseScrollDelta().y, 2.0f);

    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    SDL_strlcpy(t.text.text, "й", sizeof(t.text.text));
    in.HandleEvent(t);
    EXPECT_EQ(in.TypedText(), "й");

    in.BeginFrame();
    EXPECT_EQ(in.MouseScrollDelta().y, 0.0f);
    EXPECT_TRUE(in.TypedText().empty());
    EXPECT_TRUE(in.GetKey(Key::W));
    EXPECT_TRUE(in.GetMouseButton(MouseButton::Right));

    // Losing focus releases everything, so no key stays stuck down.
    SDL_Event f{};
    f.type = SDL_WINDOWEVENT;
    f.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    in.HandleEvent(f);
    EXPECT_FALSE(in.GetKey(Key::W));
    EXPECT_TRUE(in.GetKeyUp(Key::W));
    EXPECT_FALSE(in.GetMouseButton(MouseButton::Right));
}

TEST(Input, FingersFromSdlAreScaledToTheScreen) {
    Input in;
    in.SetScreenSize(800, 600);
    in.BeginFrame();
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    in.HandleEvent(e);
    ASSERT_EQ(in.TouchCount(), 1);
    EXPECT_EQ(in.Touches()[0].position, Vec2(400, 150));
    EXPECT_EQ(in.Touches()[0].phase, TouchPhase::Began);
}

TEST(Input, TouchPhasesFollowTheFinger) {
    Input in;
    in.BeginFrame();
    in.TouchDown(1, {10, 10});
    in.TouchDown(2, {50, 50});
    ASSERT_EQ(in.TouchCount(), 2);
    EXPECT_EQ(in.Touches()[0].phase, TouchPhase::Began);

    in.BeginFrame();
    EXPECT_EQ(in.FindTouch(1)->phase, TouchPhase::Stationary);
    in.TouchMove(1, {15, 10});
    in.TouchMove(1, {20, 12});
    EXPECT_EQ(in.FindTouch(1)->phase, TouchPhase::Moved);
    EXPECT_EQ(in.FindTouch(1)->deltaPosition, Vec2(10, 2));
    EXPECT_EQ(in.FindTouch(1)->startPosition, Vec2(10, 10));
    in.TouchMove(99, {0, 0});  // a finger never seen down is ignored
    EXPECT_EQ(in.TouchCount(), 2);

    in.BeginFrame();
    in.TouchUp(2, {55, 50});
    EXPECT_EQ(in.FindTouch(2)->phase, TouchPhase::Ended);
    EXPECT_EQ(in.FindTouch(2)->position, Vec2(55, 50));
    in.BeginFrame();
    EXPECT_EQ(in.TouchCount(), 1);
    EXPECT_EQ(in.FindTouch(2), nullptr);

    // Down and up inside one frame is still seen as a finger that began and ended.
    in.BeginFrame();
    in.TouchDown(3, {5, 5});
    in.TouchUp(3, {5, 5});
    ASSERT_NE(in.FindTouch(3), nullptr);
    EXPECT_TRUE(in.FindTouch(3)->beganThisFrame);
    EXPECT_EQ(in.FindTouch(3)->phase, TouchPhase::Ended);

    in.CancelTouches();
    EXPECT_EQ(in.FindTouch(1)->phase, TouchPhase::Canceled);
}

TEST(Input, MouseButtonsAndDelta) {
    Input in;
    in.BeginFrame();
    in.MoveMouse({100, 100});
    in.BeginFrame();
    in.MoveMouse({110, 95});
    EXPECT_EQ(in.MouseDelta(), Vec2(10, -5));
    in.PressMouseButton(MouseButton::Left);
    in.PressMouseButton(MouseButton::Left);
    EXPECT_TRUE(in.GetMouseButtonDown(MouseButton::Left));
    in.BeginFrame();
    EXPECT_FALSE(in.GetMouseButtonDown(MouseButton::Left));
    EXPECT_TRUE(in.GetMouseButton(MouseButton::Left));
    in.ReleaseMouseButton(MouseButton::Left);
    EXPECT_TRUE(in.GetMouseButtonUp(MouseButton::Left));
    EXPECT_FALSE(in.GetMouseButtonUp(MouseButton::Right));
}

TEST(Input, KeyNamesLabelDigitsPlainly) {
    struct NameCase {
        Key key;
        const char* name;
    };
    for (const NameCase& c :
         {NameCase{Key::Alpha0, "0"}, NameCase{Key::Alpha7, "7"}, NameCase{Key::Keypad3, "3"},
          NameCase{Key::Keypad0, "0"}, NameCase{Key::E, "E"}, NameCase{Key::Space, "Space"},
          NameCase{Key::LeftShift, "Left Shift"}, NameCase{Key::None, ""}}) {
        EXPECT_EQ(KeyName(c.key), c.name);
    }
    EXPECT_EQ(KeyFromName("e"), Key::E);
    EXPECT_EQ(KeyFromName("5"), Key::Alpha5);
    EXPECT_EQ(KeyFromName("left shift"), Key::LeftShift);
    EXPECT_EQ(KeyFromName("no such key"), Key::None);
}

TEST(Input, CentimetresFollowTheDpi) {
    Input in;
    EXPECT_FLOAT_EQ(in.CentimetersToPixels(2.54f), 96.0f);
    in.SetDpi(400);
    EXPECT_FLOAT_EQ(in.CentimetersToPixels(0.5f), 0.5f / 2.54f * 400.0f);
    in.SetDpi(0);  // a display that reports nothing
    EXPECT_EQ(in.Dpi(), Input::DEFAULT_DPI);
}

}  // namespace
}  // namespace hf
