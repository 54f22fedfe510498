/*
 * Checks the frame loop of the application: the order of systems, hooks and coroutines in a frame,
 * the number of fixed steps, where frame time comes from, and how quitting and exceptions are
 * handled. Systems are callbacks added to a phase with an order number; a system stays registered
 * only as long as the Subscription returned by AddSystem, so the tests keep that value in a
 * variable. A frame gets its length from the argument of RunFrame or, without one, from the clock.
 */
#include <limits>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Coroutine.h"

#include "TestSupport.h"

namespace hf {
namespace {

using MainLoop = test::AppFixture;

TEST_F(MainLoop, SystemsRunAroundTheComponentHooksInPhaseOrder) {
    struct Hooks : Component {
        std::vector<std::string>* log = nullptr;
        void Update() override { log->push_back("Update"); }
        void LateUpdate() override { log->push_back("LateUpdate"); }
        void FixedUpdate() override { log->push_back("FixedUpdate"); }
    };
    app.time.fixedDeltaTime = 0.1f;
    GameObject::Create("H").AddComponent<Hooks>().log = &log;
    std::vector<Subscription> subs;
    auto add = [&](FramePhase phase, int order, std::string name) {
        subs.push_back(app.AddSystem(phase, order, name, [this, name] { log.push_back(name); }));
    };
    // Registered out of order on purpose.
    add(FramePhase::EndOfFrame, 0, "end");
    add(FramePhase::Render, 5, "present");
    add(FramePhase::Render, 0, "draw");
    add(FramePhase::FixedUpdate, 0, "physics");
    add(FramePhase::Update, -1, "beforeUpdate");
    add(FramePhase::Poll, 0, "poll");
    // The coroutine reads its captures through the closure object, so the closure is kept in co
    // while frames run instead of being a temporary.
    auto co = [&]() -> Task<> {
        for (;;) {
            co_await NextFrame();
            log.push_back("coroutine");
        }
    };
    app.coroutines().Start(co());
    app.RunFrame(0.1f);
    log.clear();
    app.RunFrame(0.1f);
    // One frame equals one fixed step of 0.1 s. An order of -1 puts a system ahead of the Update
    // hooks, while physics at order 0 follows the FixedUpdate hooks; draw at 0 precedes present at
    // 5 although it was added later.
    EXPECT_EQ(log,
              (std::vector<std::string>{"poll", "FixedUpdate", "physics", "beforeUpdate", "Update",
                                        "coroutine", "LateUpdate", "draw", "present", "end"}));
    subs.clear();  // unregisters every system
    log.clear();
    app.RunFrame(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"FixedUpdate", "Update", "coroutine", "LateUpdate"}));
}

TEST_F(MainLoop, FixedStepsFollowScaledTimeAndAreBounded) {
    int steps = 0;
    float seenDelta = 0;
    auto s = app.AddSystem(FramePhase::FixedUpdate, 0, "count", [&] {
        ++steps;
        seenDelta = app.time.deltaTime;
    });
    app.time.fixedDeltaTime = 0.02f;
    Frames(50, 0.02f);
    EXPECT_EQ(steps, 50) << "one step per frame of exactly one step";
    EXPECT_FLOAT_EQ(seenDelta, 0.02f) << "deltaTime inside a step is the fixed step";
    EXPECT_FLOAT_EQ(app.time.deltaTime, 0.02f);

    steps = 0;
    app.time.timeScale = 0.0f;
    Frames(10, 0.02f);
    EXPECT_EQ(steps, 0) << "paused time runs no step";

    steps = 0;
    app.time.timeScale = 1.0f;
    // Raised so that the whole 5 s reach the fixed steps: 5 / 0.02 = 250 are due, and the limit
    // per frame, not the cap on frame time, decides the count.
    app.time.maximumDeltaTime = 10.0f;
    app.RunFrame(5.0f);  // 250 steps due
    EXPECT_EQ(steps, app.options().maxFixedStepsPerFrame);
    steps = 0;
    app.RunFrame(0.02f);
    EXPECT_EQ(steps, 1) << "the backlog is dropped, not carried over";
}

TEST_F(MainLoop, ClockSourceDrivesFrameTime) {
    app.SetClockSource(&clock);
    app.RunFrame();
    EXPECT_FLOAT_EQ(app.time.unscaledDeltaTime, 0.1f) << "first frame uses the nominal frame time";
    clock.Advance(0.05);
    app.RunFrame();
    EXPECT_FLOAT_EQ(app.time.unscaledDeltaTime, 0.05f);
    app.RunFrame();
    EXPECT_FLOAT_EQ(app.time.unscaledDeltaTime, 0.0f) << "no time passed";
    clock.Advance(3.0);
    app.RunFrame();
    EXPECT_FLOAT_EQ(app.time.unscaledDeltaTime, app.time.maximumDeltaTime);
    EXPECT_EQ(app.time.frameCount, 4);
}

TEST_F(MainLoop, BadFrameDurationsCountAsZero) {
    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(),
                      -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        const double before = app.time.time;
        app.RunFrame(bad);
        EXPECT_EQ(app.time.unscaledDeltaTime, 0.0f);
        EXPECT_EQ(app.time.time, before);
    }
    // Positive infinity is a frame that is too long, so it is cut to the maximum instead of
    // counting as zero.
    app.RunFrame(std::numeric_limits<float>::infinity());
    EXPECT_EQ(app.time.unscaledDeltaTime, app.time.maximumDeltaTime);
}

TEST_F(MainLoop, RunStopsOnQuitOrAfterMaxFrames) {
    EXPECT_EQ(app.Run(7), 7);
    auto s = app.AddSystem(FramePhase::Update, 0, "quitter", [&] {
        if (app.time.frameCount == 10)
            app.Quit();
    });
    // Run(7) left the frame count at 7, so frames 8, 9 and 10 run; the frame that asks to quit is
    // counted too, giving 3.
    EXPECT_EQ(app.Run(), 3);
    EXPECT_TRUE(app.IsQuitRequested());
}

TEST_F(MainLoop, RunFrameInsideAFrameIsRefusedAndSystemExceptionsAreContained) {
    bool refused = false;
    auto s = app.AddSystem(FramePhase::Update, 0, "nested", [&] {
        try {
            app.RunFrame(0.1f);
        } catch (const std::logic_error&) {
            refused = true;
        }
        throw std::runtime_error("system broke");
    });
    EXPECT_NO_THROW(app.RunFrame(0.1f));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(app.InFrame());
}

TEST_F(MainLoop, SystemAddedOrRemovedDuringAPhaseIsSafe) {
    std::vector<Subscription> subs;
    Subscription self;
    self = app.AddSystem(FramePhase::Update, 0, "once", [&] {
        log.push_back("once");
        // The callback goes on using its captures after dropping its own subscription, so the
        // function must stay alive until the call returns. The added system first runs in the next
        // frame, hence one entry each after two frames.
        self.Reset();
        subs.push_back(
            app.AddSystem(FramePhase::Update, 0, "added", [&] { log.push_back("added"); }));
    });
    Frames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"once", "added"}));
}

}  // namespace
}  // namespace hf
