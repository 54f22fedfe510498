/*
 * Exercises the component that ties a keyboard key to an on-screen button. Refresh or Start sets
 * up the key and its label, then Tick reads the Input and calls the button callbacks. The click
 * and hold tests move time forward by hand with BeginFrame, while the last test runs a real
 * application loop.
 */
#include "game/input/ButtonKeyboard.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"

namespace hf::core {
namespace {

TEST(ButtonKeyboard, LabelsTheKey) {
    struct Case {
        Key key;
        const char* label;
    } cases[] = {{Key::Alpha1, "1"}, {Key::Alpha0, "0"},    {Key::Keypad7, "7"},
                 {Key::E, "E"},      {Key::Space, "Space"}, {Key::None, ""}};
    for (const Case& c : cases) {
        ButtonKeyboard b;
        // Set before Start, since in phone mode the component removes itself.
        b.isMobile = false;
        b.keyCode = c.key;
        b.Start();
        EXPECT_EQ(b.hotkeyText, c.label);
    }
    ButtonKeyboard b;
    b.Refresh(Key::Alpha9);
    EXPECT_EQ(b.keyCode, Key::Alpha9);
    EXPECT_EQ(b.hotkeyText, "9");
}

TEST(ButtonKeyboard, KeyPressClicksOncePerPress) {
    ButtonKeyboard b;
    int clicks = 0;
    b.button = [&] { ++clicks; };
    b.Refresh(Key::F);
    Input input;
    input.PressKey(Key::F);
    b.Tick(input);
    // After BeginFrame the key is down but no longer newly pressed, so the second Tick must not
    // click again.
    input.BeginFrame();  // still held
    b.Tick(input);
    EXPECT_EQ(clicks, 1);
    input.ReleaseKey(Key::F);
    input.BeginFrame();
    input.PressKey(Key::F);
    b.Tick(input);
    EXPECT_EQ(clicks, 2);
    input.PressKey(Key::G);  // another key
    input.BeginFrame();
    b.Tick(input);
    EXPECT_EQ(clicks, 2);
}

TEST(ButtonKeyboard, HeldKeyHoldsTheHoldButtonUntilReleased) {
    ButtonKeyboard b;
    b.hold = true;
    b.Refresh(Key::E);
    std::vector<bool> held;
    int forgotten = 0;
    int clicks = 0;
    b.holdButton = [&](bool h) { held.push_back(h); };
    b.holdButtonForget = [&] { ++forgotten; };
    b.button = [&] { ++clicks; };
    Input input;
    b.Tick(input);  // nothing pressed yet: nothing to release
    EXPECT_TRUE(held.empty());
    input.PressKey(Key::E);
    b.Tick(input);
    input.BeginFrame();
    b.Tick(input);
    // A held key reports true on every Tick, while its release reports false once and calls the
    // forget callback once. The plain click callback stays silent in hold mode.
    EXPECT_EQ(held, (std::vector<bool>{true, true}));
    input.ReleaseKey(Key::E);
    b.Tick(input);
    input.BeginFrame();
    b.Tick(input);
    EXPECT_EQ(held, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(forgotten, 1);
    EXPECT_EQ(clicks, 0);
}

TEST(ButtonKeyboard, RemovesItselfOnPhones) {
    Application app;
    GameObject& button = GameObject::Create("button");
    // Stays inactive until the fields are set, so the component first runs with isMobile already
    // true.
    button.SetActive(false);
    auto& binding = button.AddComponent<ButtonKeyboard>();
    binding.isMobile = true;
    binding.keyCode = Key::E;
    button.SetActive(true);
    app.RunFrame(1.0f / 60.0f);  // its first frame, then the end-of-frame removal
    app.RunFrame(1.0f / 60.0f);
    EXPECT_EQ(button.GetComponent<ButtonKeyboard>(), nullptr);
}

}  // namespace
}  // namespace hf::core
