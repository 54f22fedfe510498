/*
 * Drives state machines by hand and compares the exact order in which the hooks of their states
 * run. Most tests use the Recorder below, whose hooks write to one log; Take returns that log and
 * empties it, so a check sees just what happened since the last Take. A tick first looks for a
 * transition out of the active state and then runs the logic of the state that is active
 * afterwards. Changes can also be requested directly, from a test or from inside a hook, and a
 * state that needs exit time holds back a request that is not forced.
 */
#include "engine/fsm/StateMachine.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace hf {
namespace {

// A machine whose states write "enter X", "logic X", "exit X" and "request X" to one log.
class Recorder {
public:
    StateMachine fsm;
    std::vector<std::string> log;
    std::map<std::string, std::function<void()>> onLogic;  // extra work in a state's logic
    std::map<std::string, std::function<void()>> onEnter;  // extra work in a state's enter

    // The hooks capture this, so a Recorder must stay at its address once a state is added.
    // onEnter and onLogic are looked up on each call, so a test may fill them after Add. The log
    // line is written before the extra work runs, so the hooks of a change requested in that work
    // appear after it.
    void Add(const std::string& name, bool needsExitTime = false) {
        fsm.AddState(name,
                     std::make_unique<State>(
                         [this, name](State&) {
                             log.push_back("enter " + name);
                             if (auto it = onEnter.find(name); it != onEnter.end())
                                 it->second();
                         },
                         [this, name](State&) {
                             log.push_back("logic " + name);
                             if (auto it = onLogic.find(name); it != onLogic.end())
                                 it->second();
                         },
                         [this, name](State&) { log.push_back("exit " + name); }, needsExitTime,
                         [this, name](State&) { log.push_back("request " + name); }));
    }
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

// Three transitions leave PatrolState, added in the order chase, attack, search. In the row
// {false, true, true} chase is passed over and attack wins although search holds too; with all
// three false the machine stays and runs the patrol logic.
TEST(StateMachine, FirstHoldingTransitionInAddedOrderWins) {
    struct Case {
        bool chase, attack, search;
        const char* expected;
    };
    const Case cases[] = {
        {true, true, true, "ChaseState"},  // seen and attackable in one tick: chase first
        {false, true, true, "AttackState"}, {false, false, true, "SearchState"},
        {true, false, false, "ChaseState"}, {false, false, false, "PatrolState"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chase << c.attack << c.search);
        Recorder r;
        for (const char* name : {"PatrolState", "SearchState", "ChaseState", "AttackState"})
            r.Add(name);
        bool chase = c.chase, attack = c.attack, search = c.search;
        r.fsm.AddTransition("PatrolState", "ChaseState", [&] { return chase; });
        r.fsm.AddTransition("PatrolState", "AttackState", [&] { return attack; });
        // A transition of another state in between must not disturb the patrol order.
        r.fsm.AddTransition("SearchState", "PatrolState", [] { return true; });
        r.fsm.AddTransition("PatrolState", "SearchState", [&] { return search; });
        r.fsm.SetStartState("PatrolState");
        r.fsm.Start();
        // Start enters the start state but runs no logic; that waits for the first Tick.
        EXPECT_EQ(r.Take(), Log{"enter PatrolState"});

        r.fsm.Tick();
        EXPECT_EQ(r.fsm.ActiveStateName(), c.expected);
        std::string target = c.expected;
        if (target == "PatrolState") {
            EXPECT_EQ(r.Take(), Log{"logic PatrolState"});
        } else {
            // The new state's logic runs in the tick that entered it.
            EXPECT_EQ(r.Take(), (Log{"exit PatrolState", "enter " + target, "logic " + target}));
        }
    }
}

// Both conditions hold all the time, so a machine that kept going until no transition fired would
// reach C in the first tick. The transition out of B has to wait for the second tick.
TEST(StateMachine, TakesAtMostOneTransitionPerTick) {
    Recorder r;
    r.Add("A");
    r.Add("B");
    r.Add("C");
    r.fsm.AddTransition("A", "B", [] { return true; });
    r.fsm.AddTransition("B", "C", [] { return true; });
    r.fsm.Start();  // the first added state is the default start
    r.Take();

    r.fsm.Tick();
    EXPECT_EQ(r.Take(), (Log{"exit A", "enter B", "logic B"}));
    r.fsm.Tick();
    EXPECT_EQ(r.Take(), (Log{"exit B", "enter C", "logic C"}));
    r.fsm.Tick();
    EXPECT_EQ(r.Take(), Log{"logic C"});
}

TEST(StateMachine, ForcedRequestToItselfFromLogicRunsExitAndEnterAgain) {
    Recorder r;
    r.Add("AttackState", /*needsExitTime=*/true);
    r.Add("ChaseState");
    int strikes = 0;
    // Strikes 1 and 2 ask for a restart and strike 3 does not, so the third tick logs the logic
    // alone.
    r.onLogic["AttackState"] = [&] {
        if (++strikes < 3)
            r.fsm.RequestStateChange("AttackState", /*forceInstantly=*/true);
    };
    r.fsm.Start();
    r.Take();

    r.fsm.Tick();
    // The change happens in the tick whose logic asked for it, but the logic is not run a second
    // time after the new enter. No "request" line appears, since a forced change does not ask a
    // state that needs exit time.
    EXPECT_EQ(r.Take(), (Log{"logic AttackState", "exit AttackState", "enter AttackState"}));
    r.fsm.Tick();
    EXPECT_EQ(r.Take(), (Log{"logic AttackState", "exit AttackState", "enter AttackState"}));
    r.fsm.Tick();
    EXPECT_EQ(r.Take(), Log{"logic AttackState"});
    EXPECT_EQ(r.fsm.ActiveStateName(), "AttackState");
}

TEST(StateMachine, RequestFromEnterHookChainsChanges) {
    // A search that has already run out hands over to patrol while it is being entered.
    Recorder r;
    r.Add("PatrolState");
    r.Add("SearchState");
    r.onEnter["SearchState"] = [&] { r.fsm.RequestStateChange("PatrolState", true); };
    r.fsm.Start();
    r.Take();

    r.fsm.RequestStateChange("SearchState");
    // SearchState is entered and left again within this one request, without a Tick, and its own
    // enter line comes before its exit.
    EXPECT_EQ(r.Take(), (Log{"exit PatrolState", "enter SearchState", "exit SearchState",
                             "enter PatrolState"}));
    EXPECT_EQ(r.fsm.ActiveStateName(), "PatrolState");
}

TEST(StateMachine, NeedsExitTimeStateLeavesOnNonForcedRequestOnlyWhenAllowed) {
    Recorder r;
    r.Add("AttackState", /*needsExitTime=*/true);
    r.Add("ChaseState");
    r.Add("SearchState");
    bool seen = false;
    r.fsm.AddTransition("AttackState", "ChaseState", [&] { return seen; });
    r.fsm.Start();
    r.Take();

    // A plain request waits: the state is asked, and stays.
    r.fsm.RequestStateChange("ChaseState");
    EXPECT_EQ(r.Take(), Log{"request AttackState"});
    EXPECT_EQ(r.fsm.ActiveStateName(), "AttackState");
    EXPECT_EQ(r.fsm.PendingStateName(), "ChaseState");

    // A newer plain request replaces the waiting one; a transition is one more such request.
    r.fsm.RequestStateChange("SearchState");
    seen = true;
    r.fsm.Tick();
    // The first "request" comes from asking for SearchState, the second from the transition that
    // the tick found. The state has not allowed its exit, so it stays active and its logic still
    // runs.
    EXPECT_EQ(r.Take(), (Log{"request AttackState", "request AttackState", "logic AttackState"}));
    EXPECT_EQ(r.fsm.PendingStateName(), "ChaseState");

    // The state allows it: the waiting request happens now, and only once.
    r.fsm.StateCanExit();
    EXPECT_EQ(r.Take(), (Log{"exit AttackState", "enter ChaseState"}));
    EXPECT_EQ(r.fsm.PendingStateName(), "");
    // Carrying out the waiting request also cleared it, so a second permission finds nothing to
    // do.
    r.fsm.StateCanExit();
    EXPECT_TRUE(r.Take().empty());
}

TEST(StateMachine, ForcedRequestLeavesNeedsExitTimeStateAtOnceAndDropsWaitingRequest) {
    Recorder r;
    r.Add("AttackState", /*needsExitTime=*/true);
    r.Add("ChaseState");
    r.Add("SearchState");
    r.fsm.AddTransition(
        "AttackState", "SearchState", [] { return true; }, /*force=*/true);
    r.fsm.Start();
    r.fsm.RequestStateChange("ChaseState");
    r.Take();

    r.fsm.Tick();  // the forced transition does not wait
    EXPECT_EQ(r.Take(), (Log{"exit AttackState", "enter SearchState", "logic SearchState"}));
    // If the request for ChaseState outlived the forced change, the StateCanExit below would move
    // the machine out of SearchState.
    EXPECT_EQ(r.fsm.PendingStateName(), "");
    r.fsm.StateCanExit();  // the old chase request is gone
    EXPECT_EQ(r.fsm.ActiveStateName(), "SearchState");
}

TEST(StateMachine, StateCanExitFromExitRequestHookChangesAtOnce) {
    StateMachine fsm;
    std::vector<std::string> log;
    State attack([&](State&) { log.push_back("enter attack"); }, {},
                 [&](State&) { log.push_back("exit attack"); }, true,
                 [&](State& self) { self.fsm->StateCanExit(); });
    State chase([&](State&) { log.push_back("enter chase"); }, {}, {});
    // This form of AddState works on the caller's own object: it fills in its name and its fsm
    // pointer, and ActiveState later returns its address. The state therefore has to live as long
    // as the machine uses it.
    fsm.AddState("AttackState", attack);
    fsm.AddState("ChaseState", chase);
    EXPECT_EQ(attack.Name(), "AttackState");
    EXPECT_EQ(attack.fsm, &fsm);
    fsm.Start();
    // The plain request makes the machine ask attack, whose hook gives permission on the spot. The
    // change is complete when this call returns, with no Tick and nothing left waiting.
    fsm.RequestStateChange("ChaseState");
    EXPECT_EQ(log, (Log{"enter attack", "exit attack", "enter chase"}));
    EXPECT_EQ(fsm.ActiveState(), &chase);
}

TEST(StateMachine, MisuseIsReported) {
    StateMachine fresh;
    EXPECT_THROW(fresh.Tick(), std::logic_error);
    // A machine without states has nothing to enter; the failed Start must leave it unstarted.
    EXPECT_THROW(fresh.Start(), std::logic_error);
    EXPECT_FALSE(fresh.IsStarted());
    EXPECT_EQ(fresh.ActiveStateName(), "");

    Recorder r;
    r.Add("A");
    EXPECT_THROW(r.fsm.RequestStateChange("A"), std::logic_error);  // before Start
    EXPECT_THROW(r.Add("A"), std::invalid_argument);
    // The empty name is refused because ActiveStateName and PendingStateName return it to say that
    // there is no such state.
    EXPECT_THROW(r.Add(""), std::invalid_argument);
    EXPECT_THROW(r.fsm.AddTransition("A", "Nowhere", [] { return true; }), std::invalid_argument);
    EXPECT_THROW(r.fsm.AddTransition("Nowhere", "A", [] { return true; }), std::invalid_argument);
    // A missing condition is reported when the transition is added, not when a later tick would
    // call it.
    EXPECT_THROW(r.fsm.AddTransition("A", "A", nullptr), std::invalid_argument);
    EXPECT_THROW(r.fsm.SetStartState("Nowhere"), std::invalid_argument);
    r.fsm.Start();
    EXPECT_THROW(r.fsm.Start(), std::logic_error);
    EXPECT_THROW(r.fsm.RequestStateChange("Nowhere"), std::invalid_argument);
    EXPECT_EQ(r.fsm.ActiveStateName(), "A");

    State other({}, {}, {});
    StateMachine second;
    second.AddState("X", other);
    EXPECT_THROW(r.fsm.AddState("Y", other), std::invalid_argument);  // already in a machine
}

TEST(StateMachine, RequestFromExitHookOrEndlessEnterChainThrows) {
    StateMachine fsm;
    // The exit hook asks for another change while the change to Loop is still under way. The error
    // has to reach the caller of the outer request.
    State leaving({}, {}, [&](State&) { fsm.RequestStateChange("Loop", true); });
    State loop([&](State&) { fsm.RequestStateChange("Loop", true); }, {}, {});
    fsm.AddState("Leaving", leaving);
    fsm.AddState("Loop", loop);
    fsm.Start();
    EXPECT_THROW(fsm.RequestStateChange("Loop", true), std::logic_error);

    StateMachine endless;
    // Entering Self requests Self again, so the chain has no natural end. The machine has to
    // notice this and throw out of Start instead of running on.
    State self([&](State&) { endless.RequestStateChange("Self", true); }, {}, {});
    endless.AddState("Self", self);
    EXPECT_THROW(endless.Start(), std::logic_error);
}

}  // namespace
}  // namespace hf
