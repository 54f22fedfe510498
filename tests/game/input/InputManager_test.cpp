/*
 * Checks how keys, sticks, mouse and wheel become the movement vector, facing angle and zoom that
 * InputManager keeps in static members. Tests feed an Input object, call Tick with a fixed frame
 * time and read the static results. Facing angles are in degrees with 0 up and positive values
 * turning left, and they approach their target over several ticks. Because the state is static,
 * the fixture resets it before and after each test.
 */
#include "game/input/InputManager.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"

#include "game/core/GameSettings.h"

namespace hf::core {
namespace {

constexpr float FRAME = 1.0f / 60.0f;
// Each component of a unit vector at 45 degrees, about 0.7071.
const float DIAG = std::sqrt(0.5f);

class InputManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Odd sizes make the rounding visible: 801 / 2 and 601 / 2 as integers give 400 and 300,
        // where float halves would give 400.5 and 300.5.
        input.SetScreenSize(801, 601);
        InputManager::Reset(input.ScreenWidth(), input.ScreenHeight());
        InputManager::enableMovement = true;
        InputManager::useJoystickDirection = false;
        InputManager::joystickMovement = {};
        InputManager::joystickDirection = {};
        GameSettings::currentSettings = GameSettings{};
    }
    void TearDown() override {
        // These members outlive the fixture, so they are put back to neutral values and do not
        // leak into other tests in the same process.
        InputManager::enableMovement = false;
        InputManager::joystickMovement = {};
        InputManager::joystickDirection = {};
        GameSettings::currentSettings = GameSettings{};
    }
    // Runs frames with the current input until the facing settles.
    void Settle(int frames = 240) {
        // At 60 frames a second each tick closes about a third of the remaining angle (20 / 60),
        // so 240 ticks leave no measurable rest.
        for (int i = 0; i < frames; ++i)
            InputManager::Tick(input, FRAME);
    }

    Input input;
};

void ExpectVec(Vec2 actual, Vec2 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

TEST_F(InputManagerTest, CreationCentresTheOriginWithIntegerHalves) {
    EXPECT_EQ(InputManager::mouseData.origin, (Vec2{400, 300}));
    EXPECT_EQ(InputManager::movement, Vec2::Zero());
    EXPECT_EQ(InputManager::zoomLevel, 0.0f);
}

// Keys and stick are added first and normalised afterwards. A weak stick of 0.3 therefore still
// gives full length 1, Left plus a full right stick cancels to zero, and Up plus a right stick
// gives the diagonal.
TEST_F(InputManagerTest, KeysAndStickGiveAUnitMovementVector) {
    struct Case {
        std::vector<Key> keys;
        Vec2 stick;
        Vec2 expected;
    } cases[] = {
        {{Key::Right, Key::Up}, {}, {DIAG, DIAG}},
        {{Key::D, Key::W}, {}, {DIAG, DIAG}},
        {{Key::Left}, {}, {-1, 0}},
        {{Key::S}, {}, {0, -1}},
        {{Key::Left, Key::Right}, {}, {0, 0}},
        {{}, {}, {0, 0}},
        {{}, {0.3f, 0.0f}, {1, 0}},
        {{}, {0.1f, -0.1f}, {DIAG, -DIAG}},
        {{Key::Left}, {1.0f, 0.0f}, {0, 0}},
        {{Key::Up}, {1.0f, 0.0f}, {DIAG, DIAG}},
    };
    for (const Case& c : cases) {
        // All cases share one Input, so keys from the previous row must be released first.
        input.ReleaseAll();
        for (Key k : c.keys)
            input.PressKey(k);
        InputManager::joystickMovement = c.stick;
        InputManager::Tick(input, FRAME);
        ExpectVec(InputManager::movement, c.expected,
                  "case with " + std::to_string(c.keys.size()) + " keys");
    }
}

TEST_F(InputManagerTest, ReboundMovementKeysMoveAndTheOldOnesNoLongerDo) {
    // A reference into the live settings, so Rebind takes effect on the next Tick.
    KeyBindings& b = GameSettings::currentSettings.keyBindings;
    ASSERT_EQ(b.Rebind(KeyAction::MoveUp, Key::I), RebindResult::Bound);
    ASSERT_EQ(b.Rebind(KeyAction::MoveLeft, Key::J), RebindResult::Bound);
    struct Case {
        std::vector<Key> keys;
        Vec2 expected;
    } cases[] = {
        {{Key::I}, {0, 1}},
        {{Key::W}, {0, 0}},
        {{Key::J}, {-1, 0}},
        {{Key::A}, {0, 0}},
        {{Key::Up}, {0, 1}},  // the arrow keys always move
        {{Key::I, Key::D}, {DIAG, DIAG}},
    };
    for (const Case& c : cases) {
        input.ReleaseAll();
        for (Key k : c.keys)
            input.PressKey(k);
        InputManager::Tick(input, FRAME);
        // Uses the first key in the message, so each row of this table needs at least one key.
        ExpectVec(InputManager::movement, c.expected, "first key " + KeyName(c.keys.front()));
    }
    GameSettings::currentSettings = GameSettings{};
}

TEST_F(InputManagerTest, DisabledMovementGivesZeroAndKeepsFacing) {
    input.PressKey(Key::Right);
    // Turns the character away from 0 first, so that a facing wrongly reset to 0 would be noticed.
    Settle();
    float facing = InputManager::mouseData.angle;
    InputManager::enableMovement = false;
    input.ReleaseAll();
    input.PressKey(Key::Up);
    InputManager::Tick(input, FRAME);
    EXPECT_EQ(InputManager::movement, Vec2::Zero());
    EXPECT_EQ(InputManager::mouseData.angle, facing);
}

TEST_F(InputManagerTest, CharacterFacesWhereItWalksAndKeepsItWhenReleased) {
    struct Case {
        Key key;
        float facing;  // degrees, 0 = up, counter-clockwise
    } cases[] = {{Key::Up, 0}, {Key::Left, 90}, {Key::Down, 180}, {Key::Right, -90}};
    for (const Case& c : cases) {
        input.ReleaseAll();
        input.PressKey(c.key);
        Settle();
        // The stored angle may differ from the expected one by whole turns. The remainder folds
        // the difference into -180 to 180, so 270 against -90 gives 360 and then 0.
        float diff = std::remainder(InputManager::mouseData.angle - c.facing, 360.0f);
        EXPECT_NEAR(diff, 0.0f, 0.05f) << "key " << KeyName(c.key);
    }
    input.ReleaseAll();
    float before = InputManager::mouseData.angle;
    Settle(10);
    EXPECT_EQ(InputManager::movement, Vec2::Zero());
    // Exact equality is intended: without movement the angle must not be touched at all.
    EXPECT_EQ(InputManager::mouseData.angle, before);
}

TEST_F(InputManagerTest, FacingTurnsAtTheWalkingRate) {
    input.PressKey(Key::Left);  // target 90 from 0
    InputManager::Tick(input, 0.01f);
    // The blend factor is time step times 20, here 0.01 * 20 = 0.2, so one tick covers 18 of the
    // 90 degrees.
    EXPECT_NEAR(InputManager::mouseData.angle, 90.0f * 0.01f * 20.0f, 1e-3f);
}

TEST_F(InputManagerTest, AimingStickOrMouseWhenTheSecondStickIsOn) {
    GameSettings::currentSettings.additionalJoystick = true;
    InputManager::mouseData.angle = 0.0f;

    // Mouse: the pointer to the right of the character's screen point faces right.
    input.MoveMouse({700, 300});
    Settle();
    EXPECT_NEAR(std::remainder(InputManager::mouseData.angle + 90.0f, 360.0f), 0.0f, 0.05f);
    // The difference is origin minus pointer: 400 - 700 = -300 across and 300 - 300 = 0 down.
    ExpectVec(InputManager::mouseData.difference, {-300, 0}, "difference");
    // Above it (smaller pixel y) faces up.
    input.MoveMouse({400, 100});
    Settle();
    EXPECT_NEAR(std::remainder(InputManager::mouseData.angle, 360.0f), 0.0f, 0.05f);

    // The aiming stick, once chosen; a released stick keeps the facing.
    InputManager::useJoystickDirection = true;
    // Pushing the aiming stick left gives a facing of 90. The mouse still rests above the
    // character, so a result of 0 would mean it was still being used.
    InputManager::joystickDirection = {-1, 0};
    Settle();
    EXPECT_NEAR(std::remainder(InputManager::mouseData.angle - 90.0f, 360.0f), 0.0f, 0.05f);
    InputManager::joystickDirection = {};
    float before = InputManager::mouseData.angle;
    Settle(5);
    EXPECT_EQ(InputManager::mouseData.angle, before);
    // The walking direction no longer steers the facing.
    input.PressKey(Key::Down);
    Settle(5);
    EXPECT_EQ(InputManager::mouseData.angle, before);
}

TEST_F(InputManagerTest, SmallStickMovementDoesNotTurn) {
    InputManager::mouseData.angle = 30.0f;
    // Normalised movement has components above 0.2 unless it is zero: feed the value directly.
    InputManager::movement = {0.2f, -0.15f};
    // Called directly because Tick would overwrite the movement value set above. A component of
    // exactly 0.2 does not turn the character, while 0.21 does.
    InputManager::mouseData.CalculateMouseAngle(FRAME);
    EXPECT_EQ(InputManager::mouseData.angle, 30.0f);
    InputManager::movement = {0.21f, 0.0f};
    InputManager::mouseData.CalculateMouseAngle(FRAME);
    EXPECT_NE(InputManager::mouseData.angle, 30.0f);
}

// The result is the start plus a fraction of the shortest difference, and it is not wrapped back
// into one turn: 350 to 10 differs by +20, so half way is 360, while 0 to 270 differs by -90 and
// gives -45. The factor is limited to 0 to 1, as the rows with 2 and -1 show.
TEST_F(InputManagerTest, LerpAngleTurnsTheShorterWay) {
    struct Case {
        float from, to, t, expected;
    } cases[] = {
        {350, 10, 0.5f, 360}, {10, 350, 0.5f, 0},      {0, 90, 0.5f, 45},
        {0, 270, 0.5f, -45},  {0, -90, 2.0f, -90},     {45, 45, 0.7f, 45},
        {0, 720, 1.0f, 0},    {-180, 180, 1.0f, -180}, {0, 90, -1.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(MouseData::LerpAngle(c.from, c.to, c.t), c.expected, 1e-3f)
            << c.from << " -> " << c.to << " by " << c.t;
    }
}

TEST_F(InputManagerTest, ZoomIsThisFramesWheelStep) {
    input.ScrollWheel({0, 2});
    InputManager::Tick(input, FRAME);
    EXPECT_EQ(InputManager::zoomLevel, 2.0f);
    // Starting a new frame clears the wheel step, so zoom falls back to 0 instead of adding up.
    input.BeginFrame();
    InputManager::Tick(input, FRAME);
    EXPECT_EQ(InputManager::zoomLevel, 0.0f);
    // The wheel is read with movement disabled too.
    InputManager::enableMovement = false;
    input.ScrollWheel({0, -1});
    InputManager::Tick(input, FRAME);
    EXPECT_EQ(InputManager::zoomLevel, -1.0f);
}

TEST_F(InputManagerTest, MouselookOriginThroughTheCamera) {
    InputManager::SetMouselookOrigin({3, 4});
    EXPECT_EQ(InputManager::mouseData.origin, (Vec2{400, 300}));  // no camera
    // 60 pixels per unit, the view centred on (1, 2): (3, 4) is 2 units right and 2 up.
    CameraView view;
    view.center = {1, 2};
    // Half the visible height in units, so 600 pixels cover 10 units. Two units right and up is
    // 120 pixels each: 400 + 120 = 520, and 300 - 120 = 180 because pixel y grows downwards.
    view.orthographicSize = 5;
    view.pw = 800;
    view.ph = 600;
    InputManager::SetMouselookOrigin({3, 4}, &view);
    EXPECT_EQ(InputManager::mouseData.origin, (Vec2{520, 180}));
    // Passing no camera puts the origin back at the screen centre and does not keep the last
    // computed point.
    InputManager::SetMouselookOrigin({3, 4}, nullptr);
    EXPECT_EQ(InputManager::mouseData.origin, (Vec2{400, 300}));
}

TEST_F(InputManagerTest, ButtonsRaiseTheirEvents) {
    std::vector<std::string> got;
    // Declared after the vector that its callbacks write to, so it is destroyed first.
    SubscriptionSet subs;
    subs +=
        InputManager::onInteract.Subscribe([&](std::string a) { got.push_back("interact:" + a); });
    subs += InputManager::onSneak.Subscribe([&] { got.push_back("sneak"); });
    subs += InputManager::onAttack.Subscribe([&] { got.push_back("attack"); });
    subs += InputManager::onFlashlight.Subscribe([&] { got.push_back("flashlight"); });
    InputManager::InputInteract("Open");
    InputManager::InputSneak();
    InputManager::InputAttack();
    InputManager::InputFlashlight();
    EXPECT_EQ(got, (std::vector<std::string>{"interact:Open", "sneak", "attack", "flashlight"}));
}

TEST_F(InputManagerTest, ComponentReadsTheApplicationsInputEveryFrame) {
    Application app;
    input.SetScreenSize(1000, 500);
    // Must be set before the component is added, because the origin is taken from this input's
    // 1000 x 500 screen on creation.
    InputManager::inputSource = &input;
    GameObject::Create("input").AddComponent<InputManager>();
    EXPECT_EQ(InputManager::mouseData.origin, (Vec2{500, 250}));  // created around the centre
    input.PressKey(Key::W);
    input.ScrollWheel({0, 1});
    app.RunFrame(FRAME);
    EXPECT_EQ(InputManager::movement, (Vec2{0, 1}));
    EXPECT_EQ(InputManager::zoomLevel, 1.0f);
    // The static pointer refers to a fixture member, so it is cleared before that member is
    // destroyed.
    InputManager::inputSource = nullptr;
}

}  // namespace
}  // namespace hf::core
