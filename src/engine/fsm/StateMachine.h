#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

class StateMachine;

// One state of a StateMachine: a name, the machine it belongs to and three hooks.
// A state that needs exit time is left by a non-forced request only once it calls
// StateMachine::StateCanExit(); forced requests always leave it at once.
class StateBase {
public:
    explicit StateBase(bool needsExitTime = false) : needsExitTime(needsExitTime) {}
    virtual ~StateBase() = default;
    StateBase(const StateBase&) = delete;
    StateBase& operator=(const StateBase&) = delete;

    // Runs when the machine enters this state.
    virtual void OnEnter() {}
    // Runs once per tick while this state is active, after the transitions were evaluated.
    virtual void OnLogic() {}
    // Runs when the machine leaves this state (also on a self-transition).
    virtual void OnExit() {}
    // Runs when a non-forced change is requested while this needs-exit-time state is active;
    // call fsm->StateCanExit() (here or later) to let the change happen.
    virtual void OnExitRequest() {}

    // The name the state was registered under; empty until added to a machine.
    const std::string& Name() const { return name; }

    // Whether non-forced requests wait for StateCanExit(). Fixed while the state is active.
    bool needsExitTime = false;
    // The machine this state was added to; null before AddState.
    StateMachine* fsm = nullptr;

private:
    friend class StateMachine;
    std::string name;
};

// A state built from callbacks, for small machines and tests; unset hooks do nothing.
class State : public StateBase {
public:
    using Hook = std::function<void(State&)>;

    State(Hook onEnter, Hook onLogic, Hook onExit, bool needsExitTime = false,
          Hook onExitRequest = {});

    void OnEnter() override;
    void OnLogic() override;
    void OnExit() override;
    void OnExitRequest() override;

private:
    Hook enter, logic, exit, exitRequest;
};

// A finite-state machine of named states with ordered conditional transitions.
// Each Tick() evaluates the active state's transitions in the order they were added, takes
// the first whose condition holds (at most one per tick), then runs the active state's logic.
// Requests may be made from inside any hook except OnExit; they take effect immediately.
class StateMachine {
public:
    using Condition = std::function<bool()>;

    StateMachine() = default;
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    // Registers a state the caller keeps alive at least as long as the machine.
    // Throws std::invalid_argument on an empty or duplicate name, or a state already in a machine.
    StateBase& AddState(std::string_view name, StateBase& state);
    // Registers a state the machine owns; returns it.
    StateBase& AddState(std::string_view name, std::unique_ptr<StateBase> state);

    // Adds a transition from one registered state to another, evaluated after the earlier ones
    // of the same source. A forced transition leaves a needs-exit-time state without waiting.
    // Throws std::invalid_argument when either state is unknown or the condition is empty.
    void AddTransition(std::string_view from, std::string_view to, Condition condition,
                       bool forceInstantly = false);

    // Chooses the state Start() enters. Throws std::invalid_argument for an unknown name.
    void SetStartState(std::string_view name);
    // Enters the start state (the first added when none was chosen). Throws std::logic_error
    // when the machine has no state or is already started.
    void Start();

    // Evaluates transitions and runs the active state's logic.
    // Throws std::logic_error when the machine was never started.
    void Tick();

    // Asks to change to the named state (may be the active one: exit and enter run again).
    // Forced requests, and requests while the active state needs no exit time, happen now;
    // otherwise the request waits until the active state calls StateCanExit().
    // Throws std::invalid_argument for an unknown name, std::logic_error before Start().
    void RequestStateChange(std::string_view name, bool forceInstantly = false);

    // Called by a needs-exit-time state when it may be left: performs the pending request,
    // if any. Does nothing when no request waits.
    void StateCanExit();

    // True after Start().
    bool IsStarted() const { return active != nullptr; }
    // The active state, null before Start().
    StateBase* ActiveState() const { return active; }
    // The active state's name, empty before Start().
    const std::string& ActiveStateName() const;
    // The name of the request waiting for the active state's permission, empty when none.
    const std::string& PendingStateName() const;

    // Looks a state up by name; null when unknown.
    StateBase* FindState(std::string_view name) const;

private:
    struct Transition {
        int to;  // index into states
        Condition condition;
        bool forceInstantly;
    };
    struct Entry {
        StateBase* state;
        std::unique_ptr<StateBase> owned;  // null for states the caller keeps
        std::vector<Transition> transitions;
    };

    int IndexOf(std::string_view name) const;
    int RequireIndex(std::string_view name, const char* what) const;
    void Request(int target, bool forceInstantly);
    void ChangeTo(int target);

    std::vector<Entry> states;
    StateBase* active = nullptr;
    int activeIndex = -1;
    int startIndex = -1;
    // Index of the state a non-forced request waits to enter; -1 when none waits.
    int pendingIndex = -1;
    // Number of state changes currently running inside each other (enter hooks requesting).
    int changeDepth = 0;
    // True while an exit hook runs; a request from there is a programming error.
    bool inExit = false;
};

}  // namespace hf
