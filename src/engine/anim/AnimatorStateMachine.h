#pragma once
// The running state of one animator: parameter values, current state and its clip time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/AnimatorController.h"

namespace hf {

class AnimatorStateMachine {
public:
    // Starts in the controller's default state with every parameter at its default.
    explicit AnimatorStateMachine(std::shared_ptr<const AnimatorController> controller);

    // The id of a parameter name (ignoring case); the same for every animator.
    static int StringToHash(std::string_view name);

    // Parameter writes; an unknown parameter or one of another type is ignored (logged once).
    void SetFloat(int id, float value);
    void SetInteger(int id, int value);
    void SetBool(int id, bool value);
    // Sets a trigger until a transition that tests it is taken (or ResetTrigger).
    void SetTrigger(int id);
    void ResetTrigger(int id);
    void SetFloat(std::string_view name, float v) { SetFloat(StringToHash(name), v); }
    void SetInteger(std::string_view name, int v) { SetInteger(StringToHash(name), v); }
    void SetBool(std::string_view name, bool v) { SetBool(StringToHash(name), v); }
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
    void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
    // Parameter reads (0 / false for an unknown parameter).
    float GetFloat(int id) const;
    int GetInteger(int id) const;
    bool GetBool(int id) const;
    float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
    int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
    bool HasParameter(int id) const { return index.count(id) > 0; }

    // One step of dt seconds: takes at most one transition whose conditions hold (any-state
    // transitions first, then the current state's, in list order), then plays the current state
    // for dt, calling onEvent for every clip event whose time was passed (an event at time t
    // fires when playback moves from before t to t or beyond; on entering a state, events at
    // time 0 fire too). Looping clips fire their events once per loop.
    void Update(float dt, const std::function<void(const AnimationEvent&)>& onEvent = {});
    // Jumps to a state by name at a normalised time (no events for the skipped part); false
    // when there is no such state.
    bool Play(std::string_view state, float normalizedTime = 0.0f);
    // Back to the default state at time 0 with default parameter values.
    void Reset();

    int CurrentStateIndex() const { return current; }
    // The current state's name ("" when the controller has no states).
    const std::string& CurrentStateName() const;
    bool IsInState(std::string_view name) const;
    // The current state's clip, or null.
    const AnimationClip* CurrentClip() const;
    // Seconds played in the current state (keeps growing through loops).
    float StateTime() const { return stateTime; }
    // StateTime over the clip length (1.5 = halfway through the second loop).
    float NormalizedTime() const;
    // Time within the clip used for sampling (wrapped for loops, clamped otherwise).
    float ClipTime() const;
    // Number of state changes since construction (each transition or Play).
    std::uint64_t TransitionCount() const { return transitions; }

    const AnimatorController& Controller() const { return *controller; }

private:
    struct Value {
        AnimatorParameterType type;
        float value;
    };
    Value* Find(int id, AnimatorParameterType type, const char* op);
    bool ConditionHolds(const AnimatorCondition& c) const;
    bool TryTransition();
    void Enter(int state);
    float CurrentSpeed() const;

    std::shared_ptr<const AnimatorController> controller;
    std::vector<Value> values;
    // Parameter id -> index into values.
    std::unordered_map<int, std::size_t> index;
    // Index of the current state; -1 only when the controller has no states.
    int current = -1;
    float stateTime = 0.0f;
    // The current state was entered since the last played step (events at 0 are still due).
    bool justEntered = true;
    std::uint64_t transitions = 0;
    // Ids already reported as unknown or mistyped.
    std::vector<int> reported;
};

}  // namespace hf
