/*
 * Checks how a touch on the on-screen stick becomes a direction for InputManager. Most tests drive
 * one JoystickScript directly through pointer down, drag and up, then read the static movement or
 * aiming vector along with the base, handle and colour. Pointer positions use screen pixels with y
 * down, whereas the output has y up, so vertical signs flip between the two. The last tests cover
 * finger tracking through Input and the JoystickController, which decides which sticks are
 * visible.
 */
#include "game/input/JoystickScript.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"

#include "game/core/GameSettings.h"
#include "game/input/InputManager.h"
#include "game/input/JoystickController.h"

namespace hf::core {
namespace {

// A stick filling the rectangle (0,0)-(300,300) with a base 200 pixels wide at its centre:
// half-width 100, dead zone 20 pixels, clamp zone 100 pixels with the default fractions.
class JoystickTest : public ::testing::Test {
protected:
    // The output vectors are static, so they are cleared here and again in TearDown. The stick's
    // sizes are set before Start runs.
    void SetUp() override {
        InputManager::joystickMovement = {};
        InputManager::joystickDirection = {};
        stick.stickRect = {0, 0, 300, 300};
        stick.baseSize = 200;
        stick.Start();
    }
    void TearDown() override {
        InputManager::joystickMovement = {};
        InputManager::joystickDirection = {};
    }
    // Presses on the base centre and drags by (dx, dy) screen pixels (y down).
    void Drag(float dx, float dy) {
        // The press comes first because a drag only counts as part of a press that began on the
        // stick.
        stick.OnPointerDown(centre);
        stick.OnDrag(centre + Vec2{dx, dy});
    }

    JoystickScript stick;
    const Vec2 centre{150, 150};
};

void ExpectVec(Vec2 actual, Vec2 expected, const std::string& what, float eps = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, eps) << what;
    EXPECT_NEAR(actual.y, expected.y, eps) << what;
}

// In Real mode the output length grows from 0 at the dead zone to 1 at the clamp zone: a 50 pixel
// drag gives (50 - 20) / (100 - 20) = 0.375. Exactly 20 pixels already counts as working, though
// its output is still 0. Normal mode gives full length as soon as the dead zone is left.
TEST_F(JoystickTest, DragLengthBetweenDeadAndClampZones) {
    struct Case {
        JoystickScript::VectorModeEnum mode;
        Vec2 drag;  // screen pixels, y down
        Vec2 output;
        bool working;
    } cases[] = {
        {JoystickScript::VectorModeEnum::Real, {10, 0}, {0, 0}, false},
        {JoystickScript::VectorModeEnum::Real, {0, -19.9f}, {0, 0}, false},
        {JoystickScript::VectorModeEnum::Real, {20, 0}, {0, 0}, true},
        {JoystickScript::VectorModeEnum::Real, {50, 0}, {0.375f, 0}, true},
        {JoystickScript::VectorModeEnum::Real, {0, -50}, {0, 0.375f}, true},
        {JoystickScript::VectorModeEnum::Real, {-60, 80}, {-0.6f, -0.8f}, true},
        {JoystickScript::VectorModeEnum::Real, {0, 100}, {0, -1}, true},
        {JoystickScript::VectorModeEnum::Normal, {50, 0}, {1, 0}, true},
        {JoystickScript::VectorModeEnum::Normal, {10, 0}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        std::string what = "drag " + std::to_string(c.drag.x) + "," + std::to_string(c.drag.y);
        stick.vectorMode = c.mode;
        Drag(c.drag.x, c.drag.y);
        ExpectVec(InputManager::joystickMovement, c.output, what);
        EXPECT_EQ(stick.IsWorking, c.working) << what;
        // The handle sits at output × clamp zone, drawn in screen axes.
        ExpectVec(stick.handleOffset, Vec2{c.output.x, -c.output.y} * 100.0f, what, 1e-3f);
        // Ends the press, so the next row starts from a released stick.
        stick.OnPointerUp();
    }
}

TEST_F(JoystickTest, DragsOutsideTheBaseCountOnlyOnceWorking) {
    // This point is 140 pixels from the centre, past the base's half-width of 100 but still inside
    // the 300 pixel wide stick.
    stick.OnPointerDown({290, 150});  // on the stick, outside the base (fixed mode)
    stick.OnDrag({290, 150});
    EXPECT_FALSE(stick.IsWorking);
    EXPECT_EQ(InputManager::joystickMovement, Vec2::Zero());
    EXPECT_EQ(stick.handleColor, Color::White());  // not pressed on the base

    Drag(50, 0);
    ASSERT_TRUE(stick.IsWorking);
    EXPECT_EQ(stick.handleColor, stick.pressedColor);
    // The same distance that was ignored above now counts, because the drag started on the base.
    // Its length is cut to 1.
    stick.OnDrag(centre + Vec2{140, 0});  // beyond the base, still driving
    ExpectVec(InputManager::joystickMovement, {1, 0}, "beyond the base");
    // Back into the dead zone stops the output but the finger may drag out again.
    stick.OnDrag(centre + Vec2{5, 5});
    EXPECT_FALSE(stick.IsWorking);
    EXPECT_EQ(InputManager::joystickMovement, Vec2::Zero());
}

// Allowed directions lie 360 / directions degrees apart, counted from the reference angle. With 4
// and 90 they are 0, 90, 180 and 270, so 50 goes to 90. With 4 and 45 they shift to 45, 135 and so
// on, so 100 goes to 135.
TEST_F(JoystickTest, SnapsToTheGivenNumberOfDirections) {
    struct Case {
        int directions;
        float reference;
        float dragAngle;
        float snapped;
    } cases[] = {
        {4, 90, 30, 0},    {4, 90, 50, 90},    {4, 90, -30, 0}, {4, 90, 100, 90},
        {4, 90, 170, 180}, {4, 90, 250, 270},  {8, 90, 30, 45}, {8, 90, 10, 0},
        {2, 90, 30, 90},   {2, 90, -100, -90}, {4, 45, 30, 45}, {4, 45, 100, 135},
    };
    for (const Case& c : cases) {
        // The length of 3 is there to show that snapping turns the vector without changing its
        // length.
        Vec2 d = Vec2::Right().Rotated(c.dragAngle) * 3.0f;
        Vec2 s = JoystickScript::SnapDirection(d, c.directions, c.reference);
        Vec2 expected = Vec2::Right().Rotated(c.snapped) * 3.0f;
        ExpectVec(s, expected,
                  std::to_string(c.directions) + " dirs, drag at " + std::to_string(c.dragAngle));
    }
    // A direction count of 0 switches snapping off and returns the input unchanged.
    ExpectVec(JoystickScript::SnapDirection({1, 2}, 0, 90), {1, 2}, "no snapping");
}

TEST_F(JoystickTest, SnappedDragFeedsTheSnappedDirection) {
    stick.directions = 4;
    Vec2 drag = Vec2::Right().Rotated(30) * 100.0f;
    // The vector was built with y up, while Drag expects screen pixels with y down, hence the
    // minus sign.
    Drag(drag.x, -drag.y);
    ExpectVec(InputManager::joystickMovement, {1, 0}, "30 degrees snaps to 0");
}

TEST_F(JoystickTest, ReleaseResetsOutputHandleColourAndBase) {
    stick.joystickMode = JoystickScript::JoystickModeEnum::Dynamic;
    // In dynamic mode the base jumps to the pressed point. The drag below is therefore measured
    // from (250, 250), and 50 pixels again give 0.375.
    stick.OnPointerDown({250, 250});
    EXPECT_EQ(stick.basePosition, (Vec2{250, 250}));
    EXPECT_EQ(stick.handleColor, stick.pressedColor);
    stick.OnDrag({300, 250});
    ExpectVec(InputManager::joystickMovement, {0.375f, 0}, "dynamic base");
    stick.OnPointerUp();
    EXPECT_FALSE(stick.IsWorking);
    EXPECT_EQ(InputManager::joystickMovement, Vec2::Zero());
    EXPECT_EQ(stick.handleOffset, Vec2::Zero());
    // Release returns the base to its starting place, not to where the finger last was.
    EXPECT_EQ(stick.basePosition, centre);
    EXPECT_EQ(stick.handleColor, Color::White());
}

// The press lands inside the base but off its centre, so a base that jumped to the finger would be
// caught.
TEST_F(JoystickTest, FixedBaseNeverMoves) {
    stick.OnPointerDown({200, 120});
    stick.OnDrag({260, 120});
    stick.OnPointerUp();
    EXPECT_EQ(stick.basePosition, centre);
}

TEST_F(JoystickTest, FollowingBaseTrailsTheFingerWithinTheStick) {
    stick.joystickMode = JoystickScript::JoystickModeEnum::Following;
    stick.OnPointerDown(centre);
    stick.OnDrag(centre + Vec2{50, 0});
    EXPECT_EQ(stick.basePosition, centre);  // inside the clamp zone: the base stays
    stick.OnDrag(centre + Vec2{130, 0});    // 30 beyond the clamp zone
    // The finger is 130 from the base and the clamp zone is 100, so the base moves by the
    // remaining 30, from 150 to 180.
    EXPECT_EQ(stick.basePosition, (Vec2{180, 150}));
    ExpectVec(InputManager::joystickMovement, {1, 0}, "following");
    stick.OnDrag({600, 150});  // far outside: the base stops at the rectangle's edge
    // Trailing by 100 pixels would put the base at x = 500, but it is held inside the stick
    // rectangle, whose right edge is at 300.
    EXPECT_EQ(stick.basePosition, (Vec2{300, 150}));
    stick.OnPointerUp();
    EXPECT_EQ(stick.basePosition, centre);
}

TEST_F(JoystickTest, AimingStickFeedsTheDirection) {
    // With this flag off, the output goes to joystickDirection and the movement vector must stay
    // untouched.
    stick.movementOnly = false;
    Drag(0, -100);
    ExpectVec(InputManager::joystickDirection, {0, 1}, "aim up");
    EXPECT_EQ(InputManager::joystickMovement, Vec2::Zero());
    stick.OnPointerUp();
    EXPECT_EQ(InputManager::joystickDirection, Vec2::Zero());
}

// The stick takes the finger that goes down on it and follows that id until it is lifted. Finger 7
// began outside, so moving it across the stick later does not make it take over.
TEST_F(JoystickTest, FollowsOneFingerThroughTheInput) {
    Input input;
    input.TouchDown(7, {400, 400});  // outside the stick: ignored
    input.TouchDown(3, centre);
    stick.ProcessInput(input);
    // Each BeginFrame separates the down, move and up events into frames of their own.
    input.BeginFrame();
    input.TouchMove(3, centre + Vec2{0, 50});
    input.TouchMove(7, {10, 10});  // another finger crossing the stick changes nothing
    stick.ProcessInput(input);
    ExpectVec(InputManager::joystickMovement, {0, -0.375f}, "finger 3 down");
    input.BeginFrame();
    input.TouchUp(3, centre + Vec2{0, 50});
    stick.ProcessInput(input);
    EXPECT_FALSE(stick.IsWorking);
    EXPECT_EQ(InputManager::joystickMovement, Vec2::Zero());
}

// The rows follow one rule: a stick is shown on a phone if it is the movement stick or if the
// additional joystick is turned on. Off a phone, none of the rows shows a stick.
TEST(JoystickController, SticksShowOnlyOnPhonesAndAimingOnlyWhenChosen) {
    struct Case {
        bool movementOnly, mobile, additional, shown;
    } cases[] = {
        {true, false, false, false}, {true, false, true, false}, {false, false, true, false},
        {true, true, false, true},   {true, true, true, true},   {false, true, false, false},
        {false, true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoystickController::IsStickShown(c.movementOnly, c.mobile, c.additional), c.shown)
            << c.movementOnly << c.mobile << c.additional;
    }
}

TEST(JoystickController, FollowsTheSettingsWhileEnabled) {
    Application app;
    GameSettings::currentSettings = GameSettings{};
    auto makeStick = [](const char* name, bool movement) -> JoystickScript& {
        auto& stick = GameObject::Create(name).AddComponent<JoystickScript>();
        stick.movementOnly = movement;
        return stick;
    };
    JoystickScript& move = makeStick("move", true);
    JoystickScript& aim = makeStick("aim", false);
    GameObject& hud = GameObject::Create("hud");
    // Stays inactive until the controller has its sticks and phone flag, so the refresh on
    // activation works with complete data.
    hud.SetActive(false);
    auto& controller = hud.AddComponent<JoystickController>();
    controller.isMobile = true;
    controller.joysticks = {Ref<JoystickScript>(&move), Ref<JoystickScript>(&aim)};
    hud.SetActive(true);  // enabled: refreshes at once
    EXPECT_TRUE(move.gameObject().activeSelf());
    EXPECT_FALSE(aim.gameObject().activeSelf());

    GameSettings::currentSettings.additionalJoystick = true;
    // Assigning the field alone notifies nobody. The controller reacts to this event.
    GameSettings::onSettingsChanged.Invoke();
    EXPECT_TRUE(aim.gameObject().activeSelf());

    // Disabled, it no longer follows the settings.
    controller.SetEnabled(false);
    GameSettings::currentSettings.additionalJoystick = false;
    GameSettings::onSettingsChanged.Invoke();
    EXPECT_TRUE(aim.gameObject().activeSelf());

    // A stick destroyed meanwhile is skipped.
    Destroy(aim.gameObject());
    // Lets a frame pass so that the destruction is carried out before the controller refreshes
    // again.
    app.RunFrame(1.0f / 60.0f);
    controller.isMobile = false;
    // Enabling refreshes at once. The list still holds the destroyed stick, which must be passed
    // over, and the movement stick is hidden because the phone flag is now off.
    controller.SetEnabled(true);
    EXPECT_FALSE(move.gameObject().activeSelf());
    // The settings are static, so they are put back to defaults for whatever runs next.
    GameSettings::currentSettings = GameSettings{};
}

}  // namespace
}  // namespace hf::core
