#include "game/core/TaskQueue.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"

#include "game/core/TaskManager.h"

namespace hf::core {
namespace {

// A manager ticked by hand, one call per frame of 0.25 s.
struct TaskQueues : ::testing::Test {
    Application app;  // the manager is a component and needs an object to live on
    TaskManager& tm = GameObject::Create("Tasks").AddComponent<TaskManager>();
    int frame = 0;
    std::vector<std::string> log;
    void Frame(float dt = 0.25f) {
        ++frame;
        tm.Tick(dt);
    }
    std::function<void()> Note(std::string what) {
        return [this, what] { log.push_back(what + "@" + std::to_string(frame)); };
    }
};

TEST_F(TaskQueues, WaitThenActionThenZeroWaitThenAction) {
    tm.WaitFor(1).Then(Note("a")).ThenWaitFor(0).Then(Note("b"));
    for (int i = 0; i < 10; ++i)
        Frame();
    // The one-second wait ends on frame 4 (4 × 0.25 s); a runs on the next frame and b two
    // frames after a, since the zero wait takes a frame of its own.
    EXPECT_EQ(log, (std::vector<std::string>{"a@5", "b@7"}));
    EXPECT_EQ(tm.RunningCount(), 0u);
    EXPECT_EQ(tm.CacheCount(), 1u);
}

TEST_F(TaskQueues, ConditionSeesTheSecondsSpentOnItsStep) {
    std::vector<float> seen;
    tm.WaitFor(0.5f)
        .ThenWaitUntil([&](float t) {
            seen.push_back(t);
            return t >= 0.75f;
        })
        .Then(Note("done"));
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.5f, 0.75f})) << "the timer starts with the step";
    EXPECT_EQ(log, (std::vector<std::string>{"done@6"}));

    // A manager-level WaitUntil: the first step is the condition.
    bool open = false;
    tm.WaitUntil([&](float) { return open; }).Then(Note("opened"));
    Frame();
    open = true;
    Frame();
    Frame();
    EXPECT_EQ(log.back(), "opened@11");
}

TEST_F(TaskQueues, StoppedQueueIsCompleteAndRecycledOnTheNextFrame) {
    TaskQueue& q = tm.WaitFor(5).Then(Note("never")).ThenWaitFor(1);
    Frame();
    q.Stop();
    EXPECT_TRUE(q.IsComplete());
    EXPECT_EQ(q.PendingCount(), 0u);
    EXPECT_EQ(q.CacheCount(), 3u) << "stopped steps go to the step cache";
    EXPECT_EQ(tm.RunningCount(), 1u) << "recycled by the manager, not by Stop";
    Frame();
    EXPECT_EQ(tm.RunningCount(), 0u);
    EXPECT_EQ(tm.CacheCount(), 1u);

    // The next queue is the same object, with its steps reused.
    TaskQueue& again = tm.WaitFor(0.25f).Then(Note("reused"));
    EXPECT_EQ(&again, &q);
    EXPECT_EQ(again.CacheCount(), 1u);
    EXPECT_EQ(again.Front()->Timer, 0.0f) << "a reused step starts from zero";
    Frame();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"reused@4"}));
}

TEST_F(TaskQueues, StopAllMovesEveryQueueToTheCache) {
    tm.WaitFor(1).Then(Note("x"));
    tm.WaitFor(2).Then(Note("y"));
    tm.StopAllTaskQueues();
    EXPECT_EQ(tm.RunningCount(), 0u);
    EXPECT_EQ(tm.CacheCount(), 2u);
    for (int i = 0; i < 12; ++i)
        Frame();
    EXPECT_TRUE(log.empty());
}

TEST_F(TaskQueues, CallbacksMayStopTheirQueueOrStartOthers) {
    TaskQueue* self = nullptr;
    self = &tm.WaitFor(0)
                .Then([&] {
                    log.push_back("stop self");
                    self->Stop();
                })
                .Then(Note("skipped"));
    tm.WaitFor(0).Then([&] {
        log.push_back("stop all");
        tm.StopAllTaskQueues();
        tm.WaitFor(0).Then(Note("fresh"));
    });
    for (int i = 0; i < 5; ++i)
        Frame();
    // Queues run last to first: "stop all" runs first and ends the other queue too. The new
    // queue takes the first slot, which this frame's pass still visits (its zero wait ends on
    // frame 2), so its action runs on frame 3.
    EXPECT_EQ(log, (std::vector<std::string>{"stop all", "fresh@3"}));
}

TEST_F(TaskQueues, OneStepAtMostPerFrameAndActionsAppendedDuringAnAction) {
    TaskQueue* q = nullptr;
    q = &tm.WaitFor(0).Then([&] {
        log.push_back("first@" + std::to_string(frame));
        q->Then(Note("appended"));
    });
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"first@2", "appended@3"}));
}

TEST_F(TaskQueues, ManagerUpdatesFromTheEngineClock) {
    tm.WaitFor(0.05f).Then(Note("ran"));
    for (int i = 0; i < 3; ++i)
        app.RunFrame(0.05f);  // Start, then Update each frame
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace hf::core
