#pragma once
// The animator component: runs a controller's state machine on its object, applies sprite
// frames and transform curves, and calls clip events on the object's event receivers.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorStateMachine.h"
#include "engine/core/Component.h"

namespace hf {

// Implemented by components that take clip events. The animator offers every event to each
// receiver on its own object, in component order.
class AnimationEventReceiver {
public:
    virtual ~AnimationEventReceiver() = default;
    // Handles the event if it knows its function name; returns true when it did.
    virtual bool OnAnimationEvent(const AnimationEvent& e) = 0;
};

// A receiver with a table of handlers by name (ignoring case): call Bind in Awake.
class AnimationEventHandlers : public AnimationEventReceiver {
public:
    using Handler = std::function<void(const AnimationEvent&)>;
    // Calls handler for events named `function` (replaces an earlier binding of that name).
    void Bind(std::string_view function, Handler handler);
    bool OnAnimationEvent(const AnimationEvent& e) override;

private:
    std::map<std::string, Handler, std::less<>> handlers;
};

class Animator : public Component {
public:
    // Keep the current state, its time and the parameters while disabled (otherwise a disabled
    // animator starts over in the default state with default parameters).
    bool keepAnimatorStateOnDisable = false;
    // Multiplies the frame time.
    float speed = 1.0f;

    // Uses this controller from now on, starting in its default state.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    // Loads a controller JSON file (absolute, or relative to the assets folder); logs and keeps
    // no controller on failure. Returns true on success.
    bool LoadController(const std::string& path);
    // The path given to LoadController ("" when set in code).
    const std::string& controllerPath() const { return controllerPath_; }
    // True once a controller is set or loaded.
    bool HasController() const { return machine != nullptr; }

    // Parameter ids (see AnimatorStateMachine::StringToHash).
    static int StringToHash(std::string_view name) {
        return AnimatorStateMachine::StringToHash(name);
    }
    // Parameter writes and reads by id or name; without a controller they do nothing.
    void SetFloat(int id, float v);
    void SetInteger(int id, int v);
    void SetBool(int id, bool v);
    void SetTrigger(int id);
    void ResetTrigger(int id);
    void SetFloat(std::string_view name, float v) { SetFloat(StringToHash(name), v); }
    void SetInteger(std::string_view name, int v) { SetInteger(StringToHash(name), v); }
    void SetBool(std::string_view name, bool v) { SetBool(StringToHash(name), v); }
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
    void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool GetBool(std::string_view name) const;

    // The state machine (null without a controller).
    AnimatorStateMachine* Machine() { return machine.get(); }
    const AnimatorStateMachine* Machine() const { return machine.get(); }
    // Current state name ("" without a controller).
    std::string CurrentStateName() const;
    // Jumps to a state (see AnimatorStateMachine::Play) and applies its pose.
    bool Play(std::string_view state, float normalizedTime = 0.0f);

    // Advances by dt seconds: transitions, pose, then events (Update calls it with frame time).
    void Advance(float dt);

    void Update() override;
    void OnDisable() override;

private:
    void ApplyPose();
    void Dispatch(const AnimationEvent& e);

    std::shared_ptr<AnimatorStateMachine> machine;
    std::string controllerPath_;
    // Last sprite frame applied (per state entry), so the renderer is touched only on change.
    const AnimationClip* lastClip = nullptr;
    int lastSpriteIndex = -1;
    std::uint64_t lastTransitionCount = ~0ull;
    // Event names already reported as having no receiver.
    std::vector<std::string> unhandled;
};

// Registers Animator with the reflection table ("controller" path, keepAnimatorStateOnDisable,
// speed). Safe to call more than once.
void RegisterAnimComponents();

}  // namespace hf
