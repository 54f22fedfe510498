/*
 * Tests the Animator component on real game objects, stepped by the application's frame loop. The
 * fixture builds a body with a sprite, an event receiver and an animator, plus a child arm.
 * Setting the "moving" parameter switches between two states, and the tests then read the results
 * from the sprite, the transforms and the receiver's counters. Frames last 0.05 s, so the expected
 * numbers follow from the count of frames run since Walk was entered.
 */
#include "engine/anim/Animator.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/render/SpriteRenderer.h"

namespace hf {
namespace {

// A curve's path names the child it moves, and an empty path means the animator's own object.
// "Nobody" is left without a handler so that the warning for it can be counted.
constexpr const char* BODY = R"({
  "parameters": [{"name": "moving", "type": "bool"}, {"name": "hit", "type": "trigger"}],
  "clips": {
    "rest": {"length": 1, "sprites": [{"time": 0, "sprite": "demo/character"}]},
    "walk": {"length": 0.4, "loop": true,
             "sprites": [{"time": 0, "sprite": "demo/hero_walk_0"}, {"time": 0.1, "sprite": "demo/hero_walk_1"},
                         {"time": 0.2, "sprite": "demo/hero_walk_2"}, {"time": 0.3, "sprite": "demo/hero_walk_3"}],
             "curves": [{"path": "arm", "property": "rotation", "keys": [[0, 0], [0.2, 40], [0.4, 0]]},
                        {"path": "", "property": "scaleY", "keys": [[0, 1], [0.4, 1.2]]}],
             "events": [{"time": 0.2, "function": "playFootstep"}, {"time": 0.35, "function": "MoveX", "float": 0.5},
                        {"time": 0.39, "function": "Nobody"}]}
  },
  "states": [{"name": "Rest", "clip": "rest"}, {"name": "Walk", "clip": "walk"}],
  "defaultState": "Rest",
  "transitions": [
    {"from": "Rest", "to": "Walk", "conditions": [{"parameter": "moving", "mode": "if"}]},
    {"from": "Walk", "to": "Rest", "conditions": [{"parameter": "moving", "mode": "ifnot"}]}
  ]
})";

// A body's event receiver, as game code writes one.
class BodyEvents : public Component, public AnimationEventHandlers {
public:
    void Awake() override {
        // The clip spells this name "playFootstep", so the test also relies on handler names being
        // matched without regard to case.
        Bind("PlayFootstep", [this](const AnimationEvent&) { ++footsteps; });
        Bind("MoveX", [this](const AnimationEvent& e) { moved += e.floatParameter; });
    }
    int footsteps = 0;
    float moved = 0;
};

class AnimatorTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so the Application already exists when the
    // objects are created.
    AnimatorTest() {
        body = &GameObject::Create("body");
        arm = &GameObject::Create("arm", &body->transform());
        sprite = &body->AddComponent<SpriteRenderer>();
        events = &body->AddComponent<BodyEvents>();
        animator = &body->AddComponent<Animator>();
        animator->SetController(AnimatorController::FromJson(BODY));
    }

    // Runs frames of 0.05 s through the application loop.
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            app.RunFrame(0.05f);
    }

    Application app;
    // These pointers do not own what they point to; the fixture never deletes them.
    GameObject* body = nullptr;
    GameObject* arm = nullptr;
    SpriteRenderer* sprite = nullptr;
    BodyEvents* events = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTest, DrivesSpritesCurvesAndEventsFromTheFrameLoop) {
    LogCapture log;
    Frames(1);
    EXPECT_EQ(animator->CurrentStateName(), "Rest");
    EXPECT_EQ(sprite->spriteName(), "demo/character");

    animator->SetBool("moving", true);
    Frames(1);  // enters Walk and plays 0.05 s
    EXPECT_EQ(animator->CurrentStateName(), "Walk");
    EXPECT_EQ(sprite->spriteName(), "demo/hero_walk_0");
    Frames(2);  // 0.15 s
    EXPECT_EQ(sprite->spriteName(), "demo/hero_walk_1");
    // The arm turns from 0 to 40 degrees over 0.2 s, so at 0.15 s it stands at 30. The body's
    // scale has by then grown by 0.2 x 0.15 / 0.4 = 0.075.
    EXPECT_NEAR(arm->transform().localRotation(), 30.0f, 1e-3f);
    EXPECT_NEAR(body->transform().localScale().y, 1.075f, 1e-3f);
    EXPECT_EQ(events->footsteps, 0);
    Frames(1);  // 0.2 s: the footstep is due
    EXPECT_EQ(events->footsteps, 1);
    Frames(4);  // 0.4 s: MoveX at 0.35 and the unhandled event at 0.39
    EXPECT_FLOAT_EQ(events->moved, 0.5f);
    Frames(8);  // one more loop
    EXPECT_EQ(events->footsteps, 2);
    EXPECT_FLOAT_EQ(events->moved, 1.0f);
    // The event at 0.39 s has come due in both loops by now, yet only one log line may name it.
    int warnings = 0;
    for (const auto& line : log.lines())
        warnings += line.text.find("\"Nobody\"") != std::string::npos;
    EXPECT_EQ(warnings, 1);  // reported once, not every loop
}

TEST_F(AnimatorTest, KeepsOrResetsItsStateWhileDisabled) {
    struct Case {
        bool keep;
        const char* stateAfter;
        bool movingAfter;
    };
    // Both cases use the same animator, so the end of the loop body clears "moving" and runs a
    // frame, which brings the first case back from Walk to Rest.
    for (const Case c : {Case{true, "Walk", true}, Case{false, "Rest", false}}) {
        animator->keepAnimatorStateOnDisable = c.keep;
        animator->SetBool("moving", true);
        Frames(3);
        ASSERT_EQ(animator->CurrentStateName(), "Walk");
        const float played = animator->Machine()->StateTime();
        body->SetActive(false);  // e.g. hidden in a locker
        Frames(2);               // no updates while inactive
        body->SetActive(true);
        // No frame has run since the body was reactivated, so the state must already be kept or
        // reset by the activity change itself.
        EXPECT_EQ(animator->CurrentStateName(), c.stateAfter) << c.keep;
        EXPECT_EQ(animator->GetBool("moving"), c.movingAfter) << c.keep;
        if (c.keep) {
            EXPECT_FLOAT_EQ(animator->Machine()->StateTime(), played);
        }
        animator->SetBool("moving", false);
        Frames(1);
    }
}

TEST_F(AnimatorTest, TemplatesLoadControllersByPath) {
    LogCapture log;
    RegisterAnimComponents();
    const auto file = std::filesystem::temp_directory_path() / "hf-anim-test-body.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the controller is loaded from it.
    std::ofstream(file) << BODY;
    const ComponentType* type = TypeRegistry::Instance().Find("animator");
    ASSERT_NE(type, nullptr);
    GameObject& other = GameObject::Create("other");
    Component& c = type->AddTo(other);
    // Setting this field loads the controller from the path, and reading it back returns the path.
    type->FindField("controller")->set(c, file.string());
    type->FindField("keepAnimatorStateOnDisable")->set(c, true);
    auto& a = static_cast<Animator&>(c);
    EXPECT_TRUE(a.HasController());
    EXPECT_TRUE(a.keepAnimatorStateOnDisable);
    EXPECT_EQ(std::get<std::string>(type->FindField("controller")->get(c)), file.string());
    // A path that cannot be loaded drops the previous controller and logs a message, with no
    // exception reaching the caller.
    type->FindField("controller")->set(c, std::string("no/such/controller.json"));
    EXPECT_FALSE(a.HasController());
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.text.find("ANIMATOR:") != std::string::npos;
    EXPECT_TRUE(logged);
    std::filesystem::remove(file);
    // Without a controller every call is a no-op.
    a.SetFloat("x", 1);
    a.SetTrigger("y");
    EXPECT_EQ(a.CurrentStateName(), "");
    app.RunFrame(0.1f);
}

}  // namespace
}  // namespace hf
