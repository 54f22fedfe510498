/*
 * Runs a controller: it keeps the parameter values, the current state and the time spent in it.
 * Names are hashed without regard to case into ids that lead to slots in one value list, which
 * setters, conditions and speed parameters share. Update first tries a transition, then advances
 * the state time and reports the clip events passed on the way. State time runs on past the clip's
 * length, and the clip position and exit-time checks are derived from it.
 */
#include "engine/anim/AnimatorStateMachine.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace hf {

namespace {
// Tolerance for event times against accumulated frame times.
constexpr double EVENT_EPS = 1e-5;
// At most this many loops of one clip are replayed in a single step.
constexpr long MAX_LOOPS_PER_STEP = 1000;

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

const char* TypeName(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Int:
            return "int";
        case AnimatorParameterType::Bool:
            return "bool";
        case AnimatorParameterType::Trigger:
            return "trigger";
    }
    return "?";
}
}  // namespace

int AnimatorStateMachine::StringToHash(std::string_view name) {
    // FNV-1a over the lower-cased name.
    std::uint32_t h = 2166136261u;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        h ^= static_cast<std::uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

// A null controller is replaced by an empty one, so the other methods can use the pointer without
// a check.
AnimatorStateMachine::AnimatorStateMachine(std::shared_ptr<const AnimatorController> ctl)
    : controller(ctl ? std::move(ctl) : std::make_shared<AnimatorController>()) {
    for (const AnimatorParameter& p : controller->parameters) {
        const int id = StringToHash(p.name);
        if (index.count(id))
            continue;  // duplicate names: the first wins
        index[id] = values.size();
        values.push_back({p.type, p.defaultValue});
    }
    Reset();
}

void AnimatorStateMachine::Reset() {
    // Here v counts the slots the constructor filled and i the listed parameters. A duplicate
    // leads to the first one's slot, which no longer equals v, so it is skipped: "a", "A", "b"
    // lead to slots 0, 0, 1, and "b" resets slot 1.
    for (std::size_t i = 0, v = 0; i < controller->parameters.size(); ++i) {
        const AnimatorParameter& p = controller->parameters[i];
        auto it = index.find(StringToHash(p.name));
        if (it == index.end() || it->second != v)
            continue;
        float d = p.defaultValue;
        if (p.type == AnimatorParameterType::Int)
            d = std::round(d);
        if (p.type == AnimatorParameterType::Bool)
            d = d != 0.0f ? 1.0f : 0.0f;
        if (p.type == AnimatorParameterType::Trigger)
            d = 0.0f;
        values[v++].value = d;
    }
    int start =
        controller->defaultState.empty() ? 0 : controller->FindState(controller->defaultState);
    if (start < 0)
        start = 0;
    current = controller->states.empty() ? -1 : start;
    stateTime = 0.0f;
    justEntered = true;
}

// Gives the slot only when both id and type match, so a setter of the wrong type changes nothing.
// An id is reported once, whatever the operation, which keeps a call made every frame from filling
// the log.
AnimatorStateMachine::Value* AnimatorStateMachine::Find(int id, AnimatorParameterType type,
                                                        const char* op) {
    auto it = index.find(id);
    Value* v = it == index.end() ? nullptr : &values[it->second];
    if (v && v->type == type)
        return v;
    if (std::find(reported.begin(), reported.end(), id) == reported.end()) {
        reported.push_back(id);
        Log::Warning(std::string("ANIMATOR: ") + op +
                     (v ? " on a " + std::string(TypeName(v->type)) + " parameter"
                        : " on a parameter that does not exist"));
    }
    return nullptr;
}

void AnimatorStateMachine::SetFloat(int id, float value) {
    if (Value* v = Find(id, AnimatorParameterType::Float, "SetFloat"))
        v->value = value;
}
void AnimatorStateMachine::SetInteger(int id, int value) {
    if (Value* v = Find(id, AnimatorParameterType::Int, "SetInteger"))
        v->value = static_cast<float>(value);
}
void AnimatorStateMachine::SetBool(int id, bool value) {
    if (Value* v = Find(id, AnimatorParameterType::Bool, "SetBool"))
        v->value = value ? 1.0f : 0.0f;
}
void AnimatorStateMachine::SetTrigger(int id) {
    if (Value* v = Find(id, AnimatorParameterType::Trigger, "SetTrigger"))
        v->value = 1.0f;
}
void AnimatorStateMachine::ResetTrigger(int id) {
    if (Value* v = Find(id, AnimatorParameterType::Trigger, "ResetTrigger"))
        v->value = 0.0f;
}

float AnimatorStateMachine::GetFloat(int id) const {
    auto it = index.find(id);
    return it == index.end() ? 0.0f : values[it->second].value;
}
int AnimatorStateMachine::GetInteger(int id) const {
    return static_cast<int>(std::lround(GetFloat(id)));
}
bool AnimatorStateMachine::GetBool(int id) const {
    return GetFloat(id) != 0.0f;
}

const std::string& AnimatorStateMachine::CurrentStateName() const {
    static const std::string none;
    return current < 0 ? none : controller->states[static_cast<std::size_t>(current)].name;
}

bool AnimatorStateMachine::IsInState(std::string_view name) const {
    return current >= 0 && Lower(CurrentStateName()) == Lower(name);
}

const AnimationClip* AnimatorStateMachine::CurrentClip() const {
    return current < 0 ? nullptr : controller->states[static_cast<std::size_t>(current)].clip.get();
}

// Not wrapped for looping clips: 1.25 seconds in a 0.5 second clip gives 2.5, so an exit time of 2
// means two full loops.
float AnimatorStateMachine::NormalizedTime() const {
    const AnimationClip* c = CurrentClip();
    return c ? stateTime / c->length : 0.0f;
}

float AnimatorStateMachine::ClipTime() const {
    const AnimationClip* c = CurrentClip();
    if (!c)
        return 0.0f;
    if (!c->loop)
        return std::min(stateTime, c->length);
    float t = std::fmod(stateTime, c->length);
    // Exactly at the end of a loop the clip shows its last pose, not its first.
    if (t == 0.0f && stateTime > 0.0f)
        t = c->length;
    return t;
}

float AnimatorStateMachine::CurrentSpeed() const {
    if (current < 0)
        return 0.0f;
    const AnimatorStateDef& s = controller->states[static_cast<std::size_t>(current)];
    float speed = s.speed;
    if (!s.speedParameter.empty())
        speed *= GetFloat(StringToHash(s.speedParameter));
    // A speed of 2 with a parameter of 0.5 gives 1. A missing parameter reads as 0 and holds the
    // state still, and a negative product becomes 0, so time does not run backward.
    return std::max(0.0f, speed);
}

bool AnimatorStateMachine::ConditionHolds(const AnimatorCondition& c) const {
    auto it = index.find(StringToHash(c.parameter));
    // An unknown parameter fails the condition in every mode, IfNot included.
    if (it == index.end())
        return false;
    const Value& v = values[it->second];
    switch (c.mode) {
        case ConditionMode::If:
            return v.value != 0.0f;
        case ConditionMode::IfNot:
            return v.value == 0.0f;
        case ConditionMode::Greater:
            return v.value > c.threshold;
        case ConditionMode::Less:
            return v.value < c.threshold;
        case ConditionMode::Equals:
            return v.value == c.threshold;
        case ConditionMode::NotEqual:
            return v.value != c.threshold;
    }
    return false;
}

// Any-state transitions get the first pass and the current state's own the second, both in list
// order. The first one that qualifies is taken and ends the search, so a call makes at most one
// transition.
bool AnimatorStateMachine::TryTransition() {
    if (current < 0)
        return false;
    const std::string currentName = Lower(CurrentStateName());
    auto attempt = [&](bool anyState) {
        for (const AnimatorTransition& t : controller->transitions) {
            const std::string from = Lower(t.from);
            const bool isAny = from.empty() || from == "any state";
            if (isAny != anyState)
                continue;
            if (!isAny && from != currentName)
                continue;
            const int target = controller->FindState(t.to);
            if (target < 0)
                continue;
            if (isAny && target == current && !t.canTransitionToSelf)
                continue;
            // The margin absorbs rounding in the summed time. Without a clip the normalised time
            // stays 0, so an exit time of 1 is not reached from such a state.
            if (t.hasExitTime && NormalizedTime() + EVENT_EPS < t.exitTime)
                continue;
            if (!t.hasExitTime && t.conditions.empty())
                continue;  // would fire every frame
            bool ok = true;
            for (const AnimatorCondition& c : t.conditions)
                ok = ok && ConditionHolds(c);
            if (!ok)
                continue;
            // Triggers tested by the taken transition are used up.
            for (const AnimatorCondition& c : t.conditions) {
                // Clearing waits until all conditions hold, so a trigger is not lost when another
                // condition fails; it stays set for a later attempt.
                auto it = index.find(StringToHash(c.parameter));
                if (it != index.end() &&
                    values[it->second].type == AnimatorParameterType::Trigger) {
                    values[it->second].value = 0.0f;
                }
            }
            Enter(target);
            return true;
        }
        return false;
    };
    return attempt(true) || attempt(false);
}

void AnimatorStateMachine::Enter(int state) {
    current = state;
    stateTime = 0.0f;
    justEntered = true;
    ++transitions;
}

bool AnimatorStateMachine::Play(std::string_view state, float normalizedTime) {
    const int s = controller->FindState(state);
    if (s < 0)
        return false;
    Enter(s);
    const AnimationClip* c = CurrentClip();
    stateTime = c ? std::max(0.0f, normalizedTime) * c->length : 0.0f;
    // A start past 0 does not count as just entered, so an event exactly at the starting point is
    // skipped; normalizedTime 0.5 in a 0.8 second clip starts at 0.4.
    justEntered = stateTime == 0.0f;
    return true;
}

void AnimatorStateMachine::Update(float dt,
                                  const std::function<void(const AnimationEvent&)>& onEvent) {
    if (current < 0)
        return;
    // Must come before t0 is read, because entering a state sets its time to 0; the whole step
    // then goes to the new state.
    TryTransition();
    const AnimationClip* clip = CurrentClip();
    const double t0 = stateTime;
    const double t1 = t0 + static_cast<double>(std::max(0.0f, dt)) * CurrentSpeed();
    const bool entered = justEntered;
    // The flag and the time are stored before events go out, so a Play call made by a handler is
    // not overwritten afterwards. The loops below carry on with the local clip and times.
    justEntered = false;
    stateTime = static_cast<float>(t1);
    if (!clip || clip->events.empty() || !onEvent)
        return;
    const double len = clip->length;
    auto due = [&](double t) {
        // A step covers times after t0 up to and including t1, so an event on the boundary of two
        // steps fires once: going from 0.2 to 0.25 fires an event at 0.25, and the step starting
        // at 0.25 does not. On entry t0 counts too, which lets events at time 0 fire.
        return (t > t0 + EVENT_EPS || (entered && t >= t0 - EVENT_EPS)) && t <= t1 + EVENT_EPS;
    };
    if (!clip->loop) {
        for (const AnimationEvent& e : clip->events) {
            if (due(e.time))
                onEvent(e);
        }
        return;
    }
    // With length 0.5 and a step from 0.4 to 1.1, loops 0 to 2 are tried; an event at 0.25 is
    // tested at 0.25, 0.75 and 1.25 and fires for 0.75. The margin on t0 brings in the previous
    // loop when a step starts at its end.
    const long firstLoop = static_cast<long>(std::floor((t0 - EVENT_EPS) / len));
    long lastLoop = static_cast<long>(std::floor((t1 + EVENT_EPS) / len));
    // Bounds the work when a step is huge against a short clip. The state time has already moved
    // by the full step, and events in the loops cut off are not sent.
    lastLoop = std::min(lastLoop, firstLoop + MAX_LOOPS_PER_STEP);
    for (long k = std::max(0L, firstLoop); k <= lastLoop; ++k) {
        for (const AnimationEvent& e : clip->events) {
            // An event at the very end of a loop and one at the start of the next are distinct.
            if (due(static_cast<double>(k) * len + e.time))
                onEvent(e);
        }
    }
}

}  // namespace hf
