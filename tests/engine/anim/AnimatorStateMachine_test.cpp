/*
 * Drives the animator state machine directly, with no frame loop or game objects. Controllers are
 * parsed from JSON text, parameters are set by name, and Update is given a step in seconds, after
 * which the tests read the state, the clip time and the events handed to a callback. The expected
 * values rest on one order inside Update: transitions are judged first, then the step is played in
 * the resulting state. Parameters persist between steps, so the order of the calls within a test
 * matters. The last tests cover the rejection of bad controller text and the evaluation of curves.
 */
#include "engine/anim/AnimatorStateMachine.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/Log.h"

namespace hf {
namespace {

// Idle -> Walk when speed > 0.1; Walk -> Idle when speed < 0.1; any state -> Die on the "dead"
// trigger; Die -> Idle after one pass (exit time) when "revive" holds; Attack on the "attack"
// bool from Idle; state is an int selecting Chase (1) from Idle.
constexpr const char* CONTROLLER = R"({
  "parameters": [
    {"name": "speed", "type": "float"},
    {"name": "dead", "type": "trigger"},
    {"name": "revive", "type": "bool", "default": true},
    {"name": "attack", "type": "bool"},
    {"name": "state", "type": "int"}
  ],
  "clips": {
    "idle": {"length": 1.0, "loop": true},
    "walk": {"length": 0.4, "loop": true,
             "events": [{"time": 0.1, "function": "Step", "float": 1},
                        {"time": 0.3, "function": "Step", "float": 2}]},
    "die":  {"length": 0.5, "loop": false,
             "events": [{"time": 0, "function": "Fall"}, {"time": 0.5, "function": "Land"}]}
  },
  "states": [
    {"name": "Idle", "clip": "idle"},
    {"name": "Walk", "clip": "walk"},
    {"name": "Die", "clip": "die"},
    {"name": "Attack"},
    {"name": "Chase"}
  ],
  "defaultState": "Idle",
  "transitions": [
    {"from": "Any State", "to": "Die", "conditions": [{"parameter": "dead", "mode": "if"}]},
    {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "speed", "mode": "greater", "threshold": 0.1}]},
    {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "speed", "mode": "less", "threshold": 0.1}]},
    {"from": "Die", "to": "Idle", "hasExitTime": true, "exitTime": 1.0,
     "conditions": [{"parameter": "revive", "mode": "if"}]},
    {"from": "Idle", "to": "Attack", "conditions": [{"parameter": "attack", "mode": "if"}]},
    {"from": "Attack", "to": "Idle", "conditions": [{"parameter": "attack", "mode": "ifnot"}]},
    {"from": "Idle", "to": "Chase", "conditions": [{"parameter": "state", "mode": "equals", "threshold": 1}]},
    {"from": "Chase", "to": "Idle", "conditions": [{"parameter": "state", "mode": "notequal", "threshold": 1}]}
  ]
})";

// Each call parses the text again, so every test starts from a controller of its own.
std::shared_ptr<AnimatorController> Controller() {
    return AnimatorController::FromJson(CONTROLLER);
}

// One machine walks through the whole table, so each row starts from the state and parameters the
// rows before it left. Reordering or inserting a row changes what the later ones prove.
TEST(AnimatorStateMachine, TransitionsFollowParameterConditions) {
    AnimatorStateMachine m(Controller());
    EXPECT_EQ(m.CurrentStateName(), "Idle");
    struct Step {
        std::function<void(AnimatorStateMachine&)> set;
        const char* expected;
        const char* what;
    };
    // When "attack" goes back to false, speed is still 1.0, yet the expected state is Idle and not
    // Walk: that step takes a single transition, although the next one would already qualify.
    const Step steps[] = {
        {[](auto& a) { a.SetFloat("speed", 0.1f); }, "Idle", "greater is strict"},
        {[](auto& a) { a.SetFloat("speed", 0.5f); }, "Walk", "speed above the threshold"},
        {[](auto& a) { a.SetFloat("SPEED", 0.05f); }, "Idle", "names ignore case; less"},
        {[](auto& a) { a.SetBool("attack", true); }, "Attack", "bool if"},
        {[](auto& a) { a.SetFloat("speed", 1.0f); }, "Attack", "Attack has no Walk transition"},
        {[](auto& a) { a.SetBool("attack", false); }, "Idle", "bool ifnot"},
        {[](auto& a) {
             // Speed is still 1 from the Attack rows and would send Idle to Walk, so it is cleared
             // before the int conditions are tried. The value 2 then fails "equals 1" and the
             // machine stays in Idle.
             a.SetFloat("speed", 0);
             a.SetInteger("state", 2);
         },
         "Idle", "int equals"},
        {[](auto& a) { a.SetInteger("state", 1); }, "Chase", "int equals 1"},
        {[](auto& a) { a.SetInteger("state", 3); }, "Idle", "int not equal"},
    };
    for (const Step& s : steps) {
        s.set(m);
        m.Update(0.02f);
        EXPECT_EQ(m.CurrentStateName(), s.expected) << s.what;
    }
}

TEST(AnimatorStateMachine, TriggerIsUsedUpAndExitTimeWaitsForTheClip) {
    AnimatorStateMachine m(Controller());
    m.SetTrigger("dead");
    m.Update(0.1f);
    EXPECT_EQ(m.CurrentStateName(), "Die");
    EXPECT_FALSE(m.GetBool("dead"));  // consumed by the transition
    // The any-state transition does not restart Die while it plays.
    const auto changes = m.TransitionCount();
    // "dead" has been used up by now, so an unchanged count shows that nothing entered Die a
    // second time.
    m.Update(0.1f);
    EXPECT_EQ(m.TransitionCount(), changes);
    // Die -> Idle has exit time 1 on a 0.5 s clip: 0.1 + 0.1 + 0.2 = 0.4 s played, not yet.
    m.Update(0.2f);
    EXPECT_EQ(m.CurrentStateName(), "Die");
    m.Update(0.1f);  // now 0.5 s: leaves on the next step
    EXPECT_EQ(m.CurrentStateName(), "Die");
    // A step of zero length plays no time but still judges the transitions, so it can act on the
    // 0.5 s reached by the step before.
    m.Update(0.0f);
    EXPECT_EQ(m.CurrentStateName(), "Idle");
    // A trigger set again fires again; one reset before the step cancels it.
    m.SetTrigger("dead");
    m.ResetTrigger("dead");
    m.Update(0.1f);
    EXPECT_EQ(m.CurrentStateName(), "Idle");
}

TEST(AnimatorStateMachine, ExitTimeAlsoNeedsItsConditions) {
    AnimatorStateMachine m(Controller());
    m.SetBool("revive", false);
    m.SetTrigger("dead");
    // Enters Die without playing any of its clip, so the loop below starts from time 0.
    m.Update(0.0f);
    // Plays 2 s against a 0.5 s clip. The exit time is long past, and only the false "revive"
    // holds the machine in Die.
    for (int i = 0; i < 20; ++i)
        m.Update(0.1f);
    EXPECT_EQ(m.CurrentStateName(), "Die");
    EXPECT_NEAR(m.ClipTime(), 0.5f, 1e-5f);  // a clip that does not loop holds its end
    m.SetBool("revive", true);
    // The exit time is a minimum and not a single moment: the condition may come true much later
    // and the transition still fires.
    m.Update(0.0f);
    EXPECT_EQ(m.CurrentStateName(), "Idle");
}

TEST(AnimatorStateMachine, ExitTimeAloneReturnsAfterTheClipAndIgnoresSpeedZero) {
    // "speedParameter" names a float that scales the played time, here 1 by default. Neither
    // transition has conditions, and only the one out of Swing has an exit time.
    auto ctl = AnimatorController::FromJson(R"({
      "parameters": [{"name": "rate", "type": "float", "default": 1}],
      "clips": {"swing": {"length": 0.5, "loop": false}},
      "states": [{"name": "Idle"}, {"name": "Swing", "clip": "swing", "speedParameter": "rate"}],
      "defaultState": "Swing",
      "transitions": [{"from": "Swing", "to": "Idle", "hasExitTime": true, "exitTime": 1},
                      {"from": "Idle", "to": "Swing"}]
    })");
    AnimatorStateMachine m(ctl);
    m.Update(0.25f);
    m.Update(0.2f);
    EXPECT_EQ(m.CurrentStateName(), "Swing");  // 0.45 of 0.5 s
    m.SetFloat("rate", 0.0f);
    for (int i = 0; i < 10; ++i)
        m.Update(0.1f);  // paused by its speed parameter
    EXPECT_EQ(m.CurrentStateName(), "Swing");
    EXPECT_NEAR(m.StateTime(), 0.45f, 1e-5f);
    m.SetFloat("rate", 2.0f);
    // The rate of 2 turns 0.05 s into 0.1 s, so the state time goes from 0.45 to 0.55 s. The exit
    // is taken by the zero step that follows, because transitions are judged before time is
    // played.
    m.Update(0.05f);  // 0.55 s: done
    m.Update(0.0f);
    EXPECT_EQ(m.CurrentStateName(), "Idle");
    // A transition with neither conditions nor exit time never fires (it would every frame).
    for (int i = 0; i < 3; ++i)
        m.Update(0.1f);
    EXPECT_EQ(m.CurrentStateName(), "Idle");
}

TEST(AnimatorStateMachine, EventsFireAtTheirClipTimesOncePerLoop) {
    AnimatorStateMachine m(Controller());
    m.SetFloat("speed", 1);
    // Both Walk events call the same function, "Step", so the float parameter (1 or 2) is what
    // tells them apart.
    std::vector<std::pair<int, float>> fired;  // (step, float parameter)
    int step = 0;
    // Steps of 0.05 s: Walk is entered on the first step; its events lie at 0.1 and 0.3 of a
    // 0.4 s loop, so they fall at steps 2, 6, 10, 14 (0.1, 0.3, 0.5, 0.7 s played).
    for (step = 1; step <= 16; ++step) {
        m.Update(0.05f,
                 [&](const AnimationEvent& e) { fired.emplace_back(step, e.floatParameter); });
    }
    const std::vector<std::pair<int, float>> expected{{2, 1.0f}, {6, 2.0f}, {10, 1.0f}, {14, 2.0f}};
    EXPECT_EQ(fired, expected);
}

TEST(AnimatorStateMachine, BigStepsStillFireEveryEventAndEntryFiresTimeZero) {
    AnimatorStateMachine m(Controller());
    m.SetFloat("speed", 1);
    int steps = 0;
    m.Update(0.0f);  // into Walk
    // 1.2 s is three passes of the 0.4 s loop, so each event has to fire once for every pass
    // crossed within this single step.
    m.Update(1.2f, [&](const AnimationEvent& e) { steps += e.function == "Step"; });
    EXPECT_EQ(steps, 6);  // three loops of two events

    std::vector<std::string> names;
    m.SetTrigger("dead");
    // One step enters Die and runs past its 0.5 s end. "Fall" at time 0 and "Land" exactly at the
    // clip's length must both fire, in clip order.
    m.Update(1.0f, [&](const AnimationEvent& e) { names.push_back(e.function); });
    const std::vector<std::string> expected{"Fall", "Land"};
    EXPECT_EQ(names, expected);
    names.clear();
    // "revive" is true by default, so this step can leave Die for Idle. The idle clip has no
    // events, so the list stays empty there as well.
    m.Update(1.0f, [&](const AnimationEvent& e) { names.push_back(e.function); });
    EXPECT_TRUE(names.empty()) << "a finished clip fires nothing more";
}

TEST(AnimatorStateMachine, ResetAndWrongParametersAreHarmless) {
    LogCapture log;
    AnimatorStateMachine m(Controller());
    m.SetFloat("speed", 1);
    m.Update(0.1f);
    ASSERT_EQ(m.CurrentStateName(), "Walk");
    m.SetFloat("nothing", 3);  // unknown
    m.SetInteger("speed", 3);  // wrong type
    m.SetInteger("speed", 4);  // reported once
    // Setting an int on a float parameter leaves the stored value alone, and reading an unknown
    // name gives 0.
    EXPECT_FLOAT_EQ(m.GetFloat("speed"), 1.0f);
    EXPECT_EQ(m.GetInteger("nothing"), 0);
    // Reset restores the parameters as well as the state, each to its own default: speed to 0,
    // "revive" to true.
    m.Reset();
    EXPECT_EQ(m.CurrentStateName(), "Idle");
    EXPECT_FLOAT_EQ(m.GetFloat("speed"), 0.0f);
    EXPECT_TRUE(m.GetBool("revive"));  // back to its default
    // The second argument is a fraction of the clip, so 0.5 of the 0.4 s walk starts at 0.2 s.
    // State names ignore case too, while an unknown one makes Play return false.
    EXPECT_TRUE(m.Play("walk", 0.5f));
    EXPECT_NEAR(m.StateTime(), 0.2f, 1e-6f);
    EXPECT_FALSE(m.Play("Fly"));
    EXPECT_EQ(AnimatorStateMachine::StringToHash("Speed"),
              AnimatorStateMachine::StringToHash("speed"));
}

TEST(AnimatorController, BadControllersAreRejectedWithTheReason) {
    struct Case {
        const char* json;
        const char* mentions;
    };
    // Each row pairs a faulty controller with text the error must contain. One-letter names are
    // looked for with their quotes, since a bare letter could match elsewhere in the message.
    const Case cases[] = {
        {"{", "not JSON"},
        {R"({"states": [{"name": "A", "clip": "missing"}]})", "missing"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B"}]})", "\"B\""},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A",
            "conditions": [{"parameter": "p"}]}]})",
         "\"p\""},
        {R"({"parameters": [{"name": "p", "type": "vector"}], "states": [{"name": "A"}]})",
         "vector"},
        {R"({"parameters": [{"name": "p"}], "states": [{"name": "A"}], "transitions": [{"to": "A",
            "conditions": [{"parameter": "p", "mode": "sometimes"}]}]})",
         "sometimes"},
        {R"({"states": [{"name": "A"}], "defaultState": "Z"})", "\"Z\""},
        {R"({"clips": {}})", "states"},
    };
    for (const Case& c : cases) {
        try {
            AnimatorController::FromJson(c.json);
            // Reached only if FromJson returns normally. An exception of a type not derived from
            // std::runtime_error is not caught here and fails the test.
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos)
                << e.what() << " should mention " << c.mentions;
        }
    }
    EXPECT_THROW(AnimatorController::LoadFile("/nonexistent/controller.json"), std::runtime_error);
}

TEST(AnimationCurve, InterpolatesBetweenKeysAndHoldsOutside) {
    AnimationCurve c;
    c.keys = {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 0.0f}};
    struct Case {
        float t, v;
    };
    // At 0.25 the value is a quarter of the way from 0 to 10, and at 1.5 halfway back down. Times
    // -1 and 3 take the value of the nearest end key.
    for (const Case k :
         {Case{-1, 0}, Case{0, 0}, Case{0.25f, 2.5f}, Case{1, 10}, Case{1.5f, 5}, Case{3, 0}}) {
        EXPECT_NEAR(c.Evaluate(k.t), k.v, 1e-5f) << k.t;
    }
    // A curve without keys evaluates to 0.
    EXPECT_EQ(AnimationCurve{}.Evaluate(1), 0.0f);
}

}  // namespace
}  // namespace hf
