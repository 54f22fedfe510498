/*
 * Steps the coroutine scheduler frame by frame and checks when each kind of wait resumes, what
 * ends a coroutine and where its exceptions go. Start runs a task at once up to its first wait;
 * from then on the application's frames move it forward, so results can be given as exact frame
 * counts. A task may await another task, which hands back its value or exception, or the handle of
 * a coroutine started separately. The last test resumes a task by hand, without the scheduler, to
 * show that waits depend on it.
 */
#include "engine/core/Coroutine.h"

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

#include "TestSupport.h"

namespace hf {
namespace {

using CoroutineTest = test::AppFixture;

// Records the frame and clock at each point it reaches.
struct Probe {
    std::vector<std::pair<std::int64_t, double>> marks;
    Application* app;
    void Mark() { marks.emplace_back(app->time.frameCount, app->time.time); }
};

// Marks the start and the resumption, so the second entry holds the frame being tested. The probe
// is taken by reference and must outlive the task.
Task<> WaitSeconds(Probe& p, float s) {
    p.Mark();
    co_await WaitForSeconds(s);
    p.Mark();
}

TEST_F(CoroutineTest, WaitForSecondsEndsOnTheFirstFrameAtOrPastTheTime) {
    struct Case {
        float wait;
        float frame;
        std::int64_t resumeFrame;  // frame count at which it resumes (started at frame 0)
    };
    // A wait of 0.25 s with 0.1 s frames sees the clock at 0.1, 0.2 and 0.3, and resumes on frame
    // 3.
    const Case cases[] = {
        {0.3f, 0.1f, 3},  {0.25f, 0.1f, 3}, {0.0f, 0.1f, 1},  // a zero wait still yields one frame
        {1.0f, 0.25f, 4}, {1.0f, 0.5f, 4},  // a frame counts at most maximumDeltaTime (0.25 s)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        // A new application for each row starts the frame count and the clock from zero.
        Application local;
        Probe p{{}, &local};
        local.coroutines().Start(WaitSeconds(p, c.wait));
        ASSERT_EQ(p.marks.size(), 1u) << "runs synchronously up to its first wait";
        // The limit of 20 frames turns a wait that never ends into a failed check instead of a
        // hang.
        for (int i = 0; i < 20 && p.marks.size() < 2; ++i)
            local.RunFrame(c.frame);
        ASSERT_EQ(p.marks.size(), 2u);
        EXPECT_EQ(p.marks[1].first, c.resumeFrame);
    }
}

TEST_F(CoroutineTest, ScaledAndRealtimeWaitsFollowTheirClocks) {
    std::vector<std::string> order;
    // A lambda coroutine reads its captures through the lambda object, so the lambda is kept in a
    // variable that outlives the running task.
    auto scaled = [&]() -> Task<> {
        co_await WaitForSeconds(1.0f);
        order.push_back("scaled@" + std::to_string(app.time.frameCount));
    };
    auto real = [&]() -> Task<> {
        co_await WaitForSecondsRealtime(1.0f);
        order.push_back("real@" + std::to_string(app.time.frameCount));
    };
    app.coroutines().Start(scaled());
    app.coroutines().Start(real());
    app.time.timeScale = 0.5f;
    Frames(4, 0.25f);  // 1 s real, 0.5 s scaled
    EXPECT_EQ(order, (std::vector<std::string>{"real@4"}));
    app.time.timeScale = 0.0f;  // paused: scaled time stands still
    Frames(8, 0.25f);
    EXPECT_EQ(order.size(), 1u);
    app.time.timeScale = 1.0f;
    // Scaled time stood at 0.5 s; two more frames bring it to 1 s, on frame 4 + 8 + 2 = 14.
    Frames(2, 0.25f);
    EXPECT_EQ(order, (std::vector<std::string>{"real@4", "scaled@14"}));
}

TEST_F(CoroutineTest, NextFrameWaitUntilAndNestedTasksWithValues) {
    bool flag = false;
    std::vector<std::int64_t> frames;
    auto inner = [&](int x) -> Task<int> {
        co_await NextFrame();
        frames.push_back(app.time.frameCount);
        co_return x * 2;
    };
    auto outer = [&]() -> Task<> {
        // The outer task is suspended until the inner one returns, and goes on in that same frame
        // with 21 × 2 = 42.
        int v = co_await inner(21);
        frames.push_back(v);
        co_await WaitUntil([&] { return flag; });
        frames.push_back(app.time.frameCount);
        co_await WaitUntil([] { return true; });  // already true: no wait
        frames.push_back(app.time.frameCount);
    };
    app.coroutines().Start(outer());
    Frames(3);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{1, 42}));
    flag = true;
    Frames(1);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{1, 42, 4, 4}));
    EXPECT_EQ(app.coroutines().RunningCount(), 0u);
}

TEST_F(CoroutineTest, StopsWhenTheOwnerIsDestroyedAndFreesItsFrame) {
    struct Guard {
        bool* destroyed;
        // The destructor runs when the coroutine's frame is freed, which makes that visible to the
        // test.
        ~Guard() { *destroyed = true; }
    };
    bool frameDestroyed = false;
    int ticks = 0;
    auto loop = [&]() -> Task<> {
        Guard g{&frameDestroyed};
        for (;;) {
            ++ticks;
            co_await NextFrame();
        }
    };
    GameObject& go = GameObject::Create("Owner");
    Component& c = go.AddComponent<Component>();
    Coroutine co = c.StartCoroutine(loop());
    Frames(2);
    // One pass runs inside StartCoroutine and one in each of the two frames.
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(co.IsRunning());
    Destroy(go);
    Frames(1);  // resumes once more this frame, then the owner dies
    EXPECT_FALSE(co.IsRunning());
    EXPECT_TRUE(frameDestroyed) << "locals of a stopped coroutine are destroyed";
    Frames(2);
    EXPECT_EQ(ticks, 4);
}

TEST_F(CoroutineTest, StopAndAwaitAnotherCoroutine) {
    std::vector<std::string> log;
    auto worker = [&]() -> Task<> {
        co_await WaitForSeconds(0.3f);
        log.push_back("worker done");
    };
    Coroutine w = app.coroutines().Start(worker());
    auto waiter = [&](Coroutine other) -> Task<> {
        co_await other;
        log.push_back("waiter done");
    };
    app.coroutines().Start(waiter(w));
    // Two frames do not reach 0.3 s; the third does.
    Frames(2);
    EXPECT_TRUE(log.empty());
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"worker done", "waiter done"}))
        << "the waiter resumes in the frame the other one finished";

    int runs = 0;
    auto forever = [&]() -> Task<> {
        for (;;) {
            ++runs;
            co_await NextFrame();
        }
    };
    Coroutine f = app.coroutines().Start(forever());
    // The first pass already ran inside Start, so stopping now leaves the count at 1.
    f.Stop();
    Frames(2);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(f.IsRunning());
}

TEST_F(CoroutineTest, ExceptionsReachTheAwaiterOrTheLog) {
    auto failing = []() -> Task<int> {
        co_await NextFrame();
        throw std::runtime_error("bad step");
        co_return 0;
    };
    std::string caught;
    auto catcher = [&]() -> Task<> {
        try {
            // The exception leaves the inner task through this co_await, so an ordinary catch
            // block handles it.
            co_await failing();
        } catch (const std::exception& e) {
            caught = e.what();
        }
    };
    // With no catch block the exception ends the coroutine and is written to the log; it does not
    // escape from the application's frame.
    auto uncaught = [&]() -> Task<> { co_await failing(); };
    LogCapture capture;
    app.coroutines().Start(catcher());
    Coroutine u = app.coroutines().Start(uncaught());
    Frames(2);
    EXPECT_EQ(caught, "bad step");
    EXPECT_FALSE(u.IsRunning());
    EXPECT_TRUE(capture.ContainsSubstring("bad step"));
}

TEST_F(CoroutineTest, WaitOutsideAStartedCoroutineIsAnError) {
    auto lone = []() -> Task<> { co_await NextFrame(); };
    Task<> t = lone();
    // Release passes ownership of the coroutine frame to the test, which must therefore destroy
    // the handle itself.
    auto h = t.Release();
    h.resume();  // not started through the scheduler: the wait cannot register
    EXPECT_TRUE(h.done());
    // The error is kept in the promise and not thrown out of resume.
    EXPECT_NE(h.promise().exception, nullptr);
    h.destroy();
}

}  // namespace
}  // namespace hf
