/*
 * Runs a machine of named states that moves between them on conditions or on request and calls
 * their enter, logic and exit hooks. States are added first, then transitions between them, then
 * Start is called once and Tick repeatedly. Names are resolved to positions in states, which stay
 * valid because entries are only appended. Request decides whether a change happens now or waits
 * in pendingIndex for StateCanExit, and ChangeTo carries it out.
 */
#include "engine/fsm/StateMachine.h"

#include <stdexcept>
#include <utility>

namespace hf {

namespace {
// Enter hooks that request again and again (a state forcing itself from OnEnter) would
// otherwise recurse until the stack runs out.
constexpr int MAX_NESTED_CHANGES = 32;
const std::string EMPTY_NAME;
}  // namespace

State::State(Hook onEnter, Hook onLogic, Hook onExit, bool needsExitTime, Hook onExitRequest)
    : StateBase(needsExitTime),
      enter(std::move(onEnter)),
      logic(std::move(onLogic)),
      exit(std::move(onExit)),
      exitRequest(std::move(onExitRequest)) {}

// Calling an empty std::function throws std::bad_function_call, so each of these wrappers tests
// its hook first.
void State::OnEnter() {
    if (enter)
        enter(*this);
}
void State::OnLogic() {
    if (logic)
        logic(*this);
}
void State::OnExit() {
    if (exit)
        exit(*this);
}
void State::OnExitRequest() {
    if (exitRequest)
        exitRequest(*this);
}

StateBase& StateMachine::AddState(std::string_view name, StateBase& state) {
    if (name.empty())
        throw std::invalid_argument("StateMachine::AddState: empty state name");
    if (IndexOf(name) >= 0) {
        throw std::invalid_argument("StateMachine::AddState: duplicate state \"" +
                                    std::string(name) + "\"");
    }
    // A state holds one name and one fsm pointer, so a second registration would overwrite the
    // first.
    if (state.fsm != nullptr) {
        throw std::invalid_argument("StateMachine::AddState: state \"" + std::string(name) +
                                    "\" already belongs to a machine");
    }
    state.name = std::string(name);
    state.fsm = this;
    states.push_back(Entry{&state, nullptr, {}});
    return state;
}

StateBase& StateMachine::AddState(std::string_view name, std::unique_ptr<StateBase> state) {
    if (!state)
        throw std::invalid_argument("StateMachine::AddState: null state");
    // Ownership moves only after registration succeeds; if this call throws, the parameter still
    // holds the state and destroys it.
    StateBase& added = AddState(name, *state);
    states.back().owned = std::move(state);
    return added;
}

void StateMachine::AddTransition(std::string_view from, std::string_view to, Condition condition,
                                 bool forceInstantly) {
    if (!condition)
        throw std::invalid_argument("StateMachine::AddTransition: empty condition");
    int source = RequireIndex(from, "AddTransition");
    int target = RequireIndex(to, "AddTransition");
    states[source].transitions.push_back(Transition{target, std::move(condition), forceInstantly});
}

void StateMachine::SetStartState(std::string_view name) {
    startIndex = RequireIndex(name, "SetStartState");
}

void StateMachine::Start() {
    if (active)
        throw std::logic_error("StateMachine::Start: already started");
    if (states.empty())
        throw std::logic_error("StateMachine::Start: no state was added");
    // ChangeTo sets active before the enter hook runs, so the machine counts as started even if
    // that hook throws.
    ChangeTo(startIndex >= 0 ? startIndex : 0);
}

void StateMachine::Tick() {
    if (!active)
        throw std::logic_error("StateMachine::Tick: machine not started; call Start()");
    // At most one transition per tick; the loop ends as soon as one was taken, so hooks run by
    // the change cannot invalidate the list being read.
    for (const Transition& transition : states[activeIndex].transitions) {
        if (!transition.condition())
            continue;
        // If the change has to wait, the active state stays, and each later tick that picks this
        // transition again calls OnExitRequest again.
        Request(transition.to, transition.forceInstantly);
        break;
    }
    // Reads active afresh: after a change from A to B, B's logic runs in this same tick.
    active->OnLogic();
}

void StateMachine::RequestStateChange(std::string_view name, bool forceInstantly) {
    if (!active) {
        throw std::logic_error(
            "StateMachine::RequestStateChange: machine not started; call Start()");
    }
    Request(RequireIndex(name, "RequestStateChange"), forceInstantly);
}

void StateMachine::StateCanExit() {
    if (pendingIndex < 0)
        return;
    int target = pendingIndex;
    // Cleared before the change, so an exit hook that calls StateCanExit again finds nothing
    // waiting and starts no second change.
    pendingIndex = -1;
    ChangeTo(target);
}

const std::string& StateMachine::ActiveStateName() const {
    return active ? active->Name() : EMPTY_NAME;
}

const std::string& StateMachine::PendingStateName() const {
    return pendingIndex >= 0 ? states[pendingIndex].state->Name() : EMPTY_NAME;
}

StateBase* StateMachine::FindState(std::string_view name) const {
    int index = IndexOf(name);
    return index >= 0 ? states[index].state : nullptr;
}

int StateMachine::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].state->Name() == name)
            return static_cast<int>(i);
    }
    return -1;
}

int StateMachine::RequireIndex(std::string_view name, const char* what) const {
    int index = IndexOf(name);
    if (index < 0) {
        throw std::invalid_argument(std::string("StateMachine::") + what + ": unknown state \"" +
                                    std::string(name) + "\"");
    }
    return index;
}

void StateMachine::Request(int target, bool forceInstantly) {
    // The ChangeTo that is running the exit hook would still enter its own target after a nested
    // change, so the request is refused.
    if (inExit) {
        throw std::logic_error("StateMachine: state change requested from an exit hook (\"" +
                               active->Name() + "\")");
    }
    if (forceInstantly || !active->needsExitTime) {
        pendingIndex = -1;
        ChangeTo(target);
        return;
    }
    // The active state decides when it may be left; the newest request replaces an older one.
    pendingIndex = target;
    // pendingIndex is set first because this hook may call StateCanExit directly.
    active->OnExitRequest();
}

void StateMachine::ChangeTo(int target) {
    // Thrown before this change runs any hook, so the current state stays active.
    if (changeDepth >= MAX_NESTED_CHANGES) {
        throw std::logic_error(
            "StateMachine: state changes nest too deep; does an enter hook of \"" +
            states[target].state->Name() + "\" request a change every time?");
    }
    ++changeDepth;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{changeDepth};

    if (active) {
        inExit = true;
        try {
            active->OnExit();
        } catch (...) {
            // Without this reset, a throwing exit hook would leave the still active state unable
            // to take requests.
            inExit = false;
            throw;
        }
        inExit = false;
    }
    pendingIndex = -1;
    activeIndex = target;
    active = states[target].state;
    // The fields already name the new state, so its enter hook may request another change: if B
    // forces a change to C while being entered, B's exit and C's enter both run before this call
    // returns.
    active->OnEnter();
}

}  // namespace hf
