/*
 * Drives a match without a world: its start, the progress from repaired generators, the goal, the
 * check of who is left and the end. The session reports through static events, so a fixture
 * records them in lists and the tests compare values and order. A repair raises the generator
 * count at any time but adds its share of progress only while the session runs. The player check
 * does not end the match itself: it sends the result through the sendEndSession hook, while
 * EndSession performs the end.
 */
#include "game/session/GameModeClassic.h"

#include <vector>

#include <gtest/gtest.h>

namespace hf::session {
namespace {

// Records every static session event for one test and resets the process-wide hooks.
class SessionEvents : public ::testing::Test {
protected:
    void SetUp() override {
        subs += SessionBase::onProgressChanged.Subscribe([this](int p) { progress.push_back(p); });
        subs += SessionBase::onStartSession.Subscribe([this] { ++starts; });
        subs += SessionBase::onFinishProgress.Subscribe(
            [this] { finishedAt.push_back(static_cast<int>(progress.size())); });
        subs += SessionBase::onEndSession.Subscribe([this](bool won) { ends.push_back(won); });
        subs += GameModeClassic::onGeneratorCountChanged.Subscribe(
            [this](int n) { counts.push_back(n); });
        SessionBase::sendEndSession = [this](bool won) { sent.push_back(won); };
    }
    // The hook is a plain static function, not an event, so the subscription set does not cover
    // it. Left in place, it would hold a pointer to a destroyed fixture.
    void TearDown() override { SessionBase::sendEndSession = nullptr; }
    // Leaves starts, ends and sent alone. Tests call it after StartSession to drop the progress
    // event of 0 that the start raises.
    void ClearRecords() {
        progress.clear();
        finishedAt.clear();
        counts.clear();
    }

    // The events outlive a test; when this set goes with the fixture, its handlers are
    // unsubscribed.
    SubscriptionSet subs;
    std::vector<int> progress;
    // For each onFinishProgress: how many progress events had been seen when it was raised.
    std::vector<int> finishedAt;
    std::vector<int> counts;
    std::vector<bool> ends;
    std::vector<bool> sent;
    int starts = 0;
};

struct ProgressCase {
    int required;
    int repaired;
    int share;
    std::vector<int> progress;  // onProgressChanged values after the start
    std::vector<int> finishedAt;
};

TEST_F(SessionEvents, GeneratorsTurnIntoProgressAndFinishOnce) {
    // The share is 100 / required rounded up, so the required repairs always reach 100: for three
    // it is 34 and 3 * 34 = 102, where 33 would stop at 99. Repairs beyond the goal still add
    // progress but do not raise it again. A requirement of 0 gives the same share as 1.
    const ProgressCase cases[] = {
        {3, 3, 34, {34, 68, 102}, {3}},
        {4, 5, 25, {25, 50, 75, 100, 125}, {4}},
        {6, 6, 17, {17, 34, 51, 68, 85, 102}, {6}},
        {1, 2, 100, {100, 200}, {1}},
        {0, 1, 100, {100}, {1}},
        {7, 2, 15, {15, 30}, {}},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "required " << c.required);
        GameModeClassic mode(c.required);
        EXPECT_EQ(GameModeClassic::generatorRequired, c.required);
        EXPECT_EQ(mode.progressPerGenerator(), c.share);
        mode.StartSession();
        ClearRecords();
        for (int i = 0; i < c.repaired; ++i)
            mode.OnGeneratorComplete();
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(finishedAt, c.finishedAt);
        EXPECT_EQ(mode.finishedProgress, !c.finishedAt.empty());
        EXPECT_EQ(GameModeClassic::currentGeneratorCount, c.repaired);
        ASSERT_EQ(static_cast<int>(counts.size()), c.repaired);
        EXPECT_EQ(counts.back(), c.repaired);
    }
}

TEST_F(SessionEvents, RepairBeforeStartCountsButAddsNoProgress) {
    GameModeClassic mode(3);
    mode.OnGeneratorComplete();
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(mode.currentProgress, 0);
    EXPECT_EQ(counts, std::vector<int>{1});
    EXPECT_EQ(GameModeClassic::currentGeneratorCount, 1);

    // Starting resets progress to 0; the early repair keeps its count but not a share.
    mode.StartSession();
    mode.OnGeneratorComplete();
    mode.OnGeneratorComplete();
    // The 0 comes from the start, then two shares of 34 follow. Three repairs are counted, but 68
    // is short of 100, so the goal is not raised.
    EXPECT_EQ(progress, (std::vector<int>{0, 34, 68}));
    EXPECT_TRUE(finishedAt.empty());
    EXPECT_EQ(GameModeClassic::currentGeneratorCount, 3);
}

TEST_F(SessionEvents, ConstructorResetsProcessWideCounter) {
    GameModeClassic first(2);
    first.OnGeneratorComplete();
    ASSERT_EQ(GameModeClassic::currentGeneratorCount, 1);
    // Both counters are static, so a new mode overwrites them even while the first is alive. Two
    // modes side by side would share one count.
    GameModeClassic second(5);
    EXPECT_EQ(GameModeClassic::generatorRequired, 5);
    EXPECT_EQ(GameModeClassic::currentGeneratorCount, 0);
}

TEST_F(SessionEvents, StartAndEndAreGuarded) {
    GameModeClassic mode(2);
    mode.EndSession(true);  // not running: ignored
    EXPECT_TRUE(ends.empty());

    mode.StartSession();
    mode.StartSession();  // the second "_StartSession" of another character
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(mode.hasStarted);
    mode.OnGeneratorComplete();
    EXPECT_EQ(mode.currentProgress, 50);

    mode.EndSession(true);
    mode.EndSession(false);  // already ended
    EXPECT_EQ(ends, std::vector<bool>{true});
    EXPECT_FALSE(mode.hasStarted);
    // Ending sets finishedObjective though progress had only reached 50, and puts progress back to
    // 0. The next start clears the flag again.
    EXPECT_TRUE(mode.finishedObjective);
    EXPECT_EQ(mode.currentProgress, 0);

    // Progress is ignored after the end, and a restart may finish the objective again.
    mode.AddProgress(40);
    EXPECT_EQ(mode.currentProgress, 0);
    mode.StartSession();
    EXPECT_FALSE(mode.finishedObjective);
    ClearRecords();
    mode.AddProgress(100);
    // The 1 means that the progress event had been raised before the goal event.
    EXPECT_EQ(finishedAt, std::vector<int>{1});
}

TEST_F(SessionEvents, SetProgressRaisesEvenWhenNotRunning) {
    SessionBase base;
    // Unlike AddProgress, this does not ask whether the session runs: it stores the value and
    // raises the event.
    base.SetProgress(42);
    EXPECT_EQ(base.currentProgress, 42);
    EXPECT_EQ(progress, std::vector<int>{42});
}

struct CheckCase {
    const char* name;
    bool started;
    // Each inner list holds the players of one call. True marks a player who has escaped, and the
    // dead are left out of the list.
    std::vector<std::vector<PlayerStatus>> checks;  // successive calls
    std::vector<bool> sent;
};

TEST_F(SessionEvents, ObjectiveCheckEndsTheMatchOnce) {
    // The match is over when nobody in the list is still inside: won if someone escaped, lost if
    // the list is empty. With {true, false} one player is inside and nothing is sent; the next
    // call with {true} sends a win. Later calls send nothing more, even if their lists would
    // qualify.
    const CheckCase cases[] = {
        {"not started", false, {{}, {{true}}}, {}},
        {"nobody alive is lost once", true, {{}, {}}, {false}},
        {"last survivor escapes while others are dead", true, {{{true}}}, {true}},
        {"someone still inside", true, {{{true}, {false}}}, {}},
        {"all escaped, checked twice", true, {{{true}, {true}}, {{true}, {true}}}, {true}},
        {"escape then the others' deaths", true, {{{true}, {false}}, {{true}}, {{true}}}, {true}},
        {"last survivor dies", true, {{{false}}, {}}, {false}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        GameModeClassic mode(1);
        if (c.started)
            mode.StartSession();
        for (const auto& players : c.checks)
            mode.CheckPlayerCount(players);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(mode.finished, !c.sent.empty());
    }
}

TEST_F(SessionEvents, ObjectiveCheckWithoutLocalCharacterSendsNothing) {
    // With no hook set there is no way to send the result. The check must see that before it marks
    // the match finished, or the result would be lost.
    SessionBase::sendEndSession = nullptr;
    GameModeClassic mode(1);
    mode.StartSession();
    mode.CheckPlayerCount({});
    EXPECT_FALSE(mode.finished);  // a later check, with a character, can still end it
    SessionBase::sendEndSession = [this](bool won) { sent.push_back(won); };
    mode.CheckPlayerCount({});
    EXPECT_EQ(sent, std::vector<bool>{false});
}

TEST_F(SessionEvents, InitializeSubscribesToTheGeneratorsItFinds) {
    // Declared outside the block so that they outlive the mode and their handlers can be counted
    // after it is gone.
    Event<> genA, genB;
    {
        GameModeClassic mode(2);
        // The null entry has to be skipped, which is why the count below is 2 and not 3.
        mode.findGenerators = [&] { return std::vector<Event<>*>{&genA, &genB, nullptr}; };
        mode.OnGeneratorComplete();  // counted before initialisation
        mode.Initialize();
        EXPECT_EQ(mode.generatorCount(), 2);
        // Initialising drops the early repair and reports the new count, hence 1 and then 0 in the
        // recorded list.
        EXPECT_EQ(GameModeClassic::currentGeneratorCount, 0);
        EXPECT_EQ(counts, (std::vector<int>{1, 0}));

        mode.StartSession();
        genA.Invoke();
        genB.Invoke();
        EXPECT_EQ(mode.currentProgress, 100);
        EXPECT_EQ(GameModeClassic::currentGeneratorCount, 2);

        // A second initialisation (world rebuilt) does not double the subscriptions.
        mode.Initialize();
        genA.Invoke();
        // The count started again from 0, so one repair gives 1; a doubled subscription would give
        // 2.
        EXPECT_EQ(GameModeClassic::currentGeneratorCount, 1);
    }
    // The mode is gone: its subscriptions went with it.
    EXPECT_EQ(genA.HandlerCount(), 0u);
    EXPECT_EQ(genB.HandlerCount(), 0u);
}

TEST_F(SessionEvents, InitializeWithNoGeneratorSource) {
    GameModeClassic mode(3);
    // findGenerators is left unset and must be tested before it is called. The count of 0 is
    // reported all the same.
    mode.Initialize();
    EXPECT_EQ(mode.generatorCount(), 0);
    EXPECT_EQ(counts, std::vector<int>{0});
}

}  // namespace
}  // namespace hf::session
