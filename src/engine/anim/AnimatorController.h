#pragma once
// Animation data: clips (sprite frames, transform curves, events) and the controller that joins
// them into states with parameter-driven transitions. Immutable once built; shared.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

// A named call made by a clip when its playback passes `time` (seconds from the clip start).
struct AnimationEvent {
    float time = 0.0f;
    // The handler's name, matched ignoring case.
    std::string function;
    float floatParameter = 0.0f;
    int intParameter = 0;
    std::string stringParameter;
};

// Which value a curve drives.
enum class CurveProperty { PositionX, PositionY, Rotation, ScaleX, ScaleY, ColorAlpha };

struct CurveKey {
    float time = 0.0f;
    float value = 0.0f;
};

// Keyframes of one property of the object at `path` ("" = the animated object itself, else a
// child path "a/b"). Values between keys are interpolated linearly; outside they hold.
struct AnimationCurve {
    std::string path;
    CurveProperty property = CurveProperty::PositionX;
    // Sorted by time.
    std::vector<CurveKey> keys;

    // The value at time t.
    float Evaluate(float t) const;
};

// From `time` on, the sprite renderer at `spritePath` shows `sprite` (a sprite name).
struct SpriteKey {
    float time = 0.0f;
    std::string sprite;
};

struct AnimationClip {
    std::string name;
    // Seconds; > 0 (a clip with only a pose at time 0 gets a small length).
    float length = 1.0f;
    bool loop = true;
    // Sprite frames, sorted by time.
    std::vector<SpriteKey> sprites;
    // Child path of the sprite renderer the frames go to ("" = the animated object).
    std::string spritePath;
    std::vector<AnimationCurve> curves;
    // Sorted by time; times within [0, length].
    std::vector<AnimationEvent> events;

    // Index of the sprite frame shown at clip time t, or -1 when there are none.
    int SpriteIndexAt(float t) const;
    // Sorts keys and events and clamps their times into [0, length].
    void Normalise();
};

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    // Initial value (ints and bools use it too: nonzero is true).
    float defaultValue = 0.0f;
};

enum class ConditionMode {
    // Bool true / trigger set.
    If,
    // Bool false.
    IfNot,
    Greater,
    Less,
    Equals,
    NotEqual,
};

struct AnimatorCondition {
    std::string parameter;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0.0f;
};

struct AnimatorTransition {
    // Source state name; "" (or "Any State") leaves from any state, checked before the
    // current state's own transitions.
    std::string from;
    std::string to;
    // All must hold.
    std::vector<AnimatorCondition> conditions;
    // Also wait until the source state has played this fraction of its clip (1 = once through).
    bool hasExitTime = false;
    float exitTime = 1.0f;
    // An any-state transition may re-enter the state it leads to (restarting it).
    bool canTransitionToSelf = false;
};

struct AnimatorStateDef {
    std::string name;
    // May be null: a state without motion (parameters and transitions still work).
    std::shared_ptr<const AnimationClip> clip;
    // Playback speed multiplier.
    float speed = 1.0f;
    // When set, the speed is further multiplied by this float parameter.
    std::string speedParameter;
};

class AnimatorController {
public:
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorStateDef> states;
    std::vector<AnimatorTransition> transitions;
    // Entered at start and after a reset; the first state when empty.
    std::string defaultState;

    // Index of the state called name ignoring case, or -1.
    int FindState(std::string_view name) const;
    // Index of the parameter called name ignoring case, or -1.
    int FindParameter(std::string_view name) const;
    // Checks names used by transitions and states; returns problems ("" when sound).
    std::string Validate() const;

    // Reads the JSON form (see AnimatorController.cpp); throws std::runtime_error with the
    // offending item on bad input.
    static std::shared_ptr<AnimatorController> FromJson(std::string_view text);
    // Reads a JSON file; throws std::runtime_error when missing or bad.
    static std::shared_ptr<AnimatorController> LoadFile(const std::string& path);
};

}  // namespace hf
