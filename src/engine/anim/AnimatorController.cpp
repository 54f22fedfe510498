// JSON form of a controller:
//   { "parameters": [ { "name": "velocity", "type": "float", "default": 0 } ],
//     "clips": { "walk": { "length": 0.5, "loop": true, "spritePath": "",
//                          "sprites": [ { "time": 0, "sprite": "demo/hero_0" } ],
//                          "curves": [ { "path": "", "property": "rotation",
//                                        "keys": [ [0, 0], [0.5, 10] ] } ],
//                          "events": [ { "time": 0.25, "function": "PlayFootstep" } ] } },
//     "states": [ { "name": "Walk", "clip": "walk", "speed": 1, "speedParameter": "" } ],
//     "defaultState": "Walk",
//     "transitions": [ { "from": "Idle", "to": "Walk", "hasExitTime": false, "exitTime": 1,
//                        "conditions": [ { "parameter": "velocity", "mode": "greater",
//                                          "threshold": 0.01 } ] } ] }
#include "engine/anim/AnimatorController.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Strings.h"

namespace hf {

namespace {

// TryTransition in the state machine makes the same test on its own, so a new spelling has to be
// added in both places; otherwise a transition could pass Validate and then not be taken.
bool IsAnyState(std::string_view s) {
    return s.empty() || ToLower(s) == "any state";
}

// Being noreturn lets ParseType end in this call without returning a value. A runtime_error is not
// a json exception, so calls made inside FromJson's second try block pass its handler unchanged
// and reach LoadFile, which adds the path.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("animator controller: " + what);
}

CurveProperty ParseProperty(const std::string& s) {
    static const std::map<std::string, CurveProperty> names{
        {"positionx", CurveProperty::PositionX}, {"positiony", CurveProperty::PositionY},
        {"rotation", CurveProperty::Rotation},   {"scalex", CurveProperty::ScaleX},
        {"scaley", CurveProperty::ScaleY},       {"coloralpha", CurveProperty::ColorAlpha}};
    auto it = names.find(ToLower(s));
    if (it == names.end())
        Fail("unknown curve property \"" + s + "\"");
    return it->second;
}

AnimatorParameterType ParseType(const std::string& s) {
    const std::string l = ToLower(s);
    if (l == "float")
        return AnimatorParameterType::Float;
    if (l == "int" || l == "integer")
        return AnimatorParameterType::Int;
    if (l == "bool")
        return AnimatorParameterType::Bool;
    if (l == "trigger")
        return AnimatorParameterType::Trigger;
    Fail("unknown parameter type \"" + s + "\"");
}

ConditionMode ParseMode(const std::string& s) {
    static const std::map<std::string, ConditionMode> names{
        {"if", ConditionMode::If},           {"true", ConditionMode::If},
        {"ifnot", ConditionMode::IfNot},     {"false", ConditionMode::IfNot},
        {"greater", ConditionMode::Greater}, {"less", ConditionMode::Less},
        {"equals", ConditionMode::Equals},   {"notequal", ConditionMode::NotEqual}};
    auto it = names.find(ToLower(s));
    if (it == names.end())
        Fail("unknown condition mode \"" + s + "\"");
    return it->second;
}

}  // namespace

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty())
        return 0.0f;
    if (t <= keys.front().time)
        return keys.front().value;
    if (t >= keys.back().time)
        return keys.back().value;
    // The early returns leave t strictly between the first and last key times, so with sorted keys
    // upper_bound finds a key that is neither the first nor the end, and both it and it - 1 are
    // valid. Where two keys share a time, a is the second of them, which gives a sudden step.
    auto it = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float v, const CurveKey& k) { return v < k.time; });
    const CurveKey& b = *it;
    const CurveKey& a = *(it - 1);
    const float span = b.time - a.time;
    if (span <= 0)
        return b.value;
    // For keys (0, 0) and (0.5, 10), t = 0.125 lies a quarter of the way along the span and gives
    // 0 + 10 * 0.25 = 2.5.
    return a.value + (b.value - a.value) * ((t - a.time) / span);
}

int AnimationClip::SpriteIndexAt(float t) const {
    if (sprites.empty())
        return -1;
    // Starting at 0 means a time before the first key still shows the first frame. The loop keeps
    // the last key that is not after t, so of two keys at one time the second wins; with keys at
    // 0, 0.1 and 0.2, t = 0.15 gives index 1.
    int index = 0;
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        if (sprites[i].time <= t + 1e-6f)
            index = static_cast<int>(i);
    }
    return index;
}

void AnimationClip::Normalise() {
    // Written as a negation so that NaN is replaced along with zero and negative lengths. It must
    // come first: the clamp needs an upper bound of at least 0, and the state machine divides by
    // the length.
    if (!(length > 0.0f))
        length = 1.0f / 60.0f;
    auto clampT = [this](float t) { return std::clamp(t, 0.0f, length); };
    for (auto& k : sprites)
        k.time = clampT(k.time);
    // Stable sorting after the clamp keeps the listed order of keys that land on the same time:
    // with length 0.5, keys at 0.7 and 0.6 both become 0.5, and the one listed second is shown
    // there.
    std::stable_sort(sprites.begin(), sprites.end(),
                     [](const SpriteKey& a, const SpriteKey& b) { return a.time < b.time; });
    // Curve keys are sorted but not clamped, so a key past the clip's end still sets the slope
    // leading up to it.
    for (auto& c : curves) {
        std::stable_sort(c.keys.begin(), c.keys.end(),
                         [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
    }
    for (auto& e : events)
        e.time = clampT(e.time);
    std::stable_sort(
        events.begin(), events.end(),
        [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
}

int AnimatorController::FindState(std::string_view name) const {
    const std::string key = ToLower(name);
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (ToLower(states[i].name) == key)
            return static_cast<int>(i);
    }
    return -1;
}

int AnimatorController::FindParameter(std::string_view name) const {
    const std::string key = ToLower(name);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (ToLower(parameters[i].name) == key)
            return static_cast<int>(i);
    }
    return -1;
}

// Gathers the problems into one string rather than stopping at the first, so a single load reports
// them together. An empty default state passes, since the state machine then starts in state 0.
std::string AnimatorController::Validate() const {
    std::ostringstream out;
    if (states.empty())
        out << "no states; ";
    if (!defaultState.empty() && FindState(defaultState) < 0) {
        out << "default state \"" << defaultState << "\" does not exist; ";
    }
    for (const auto& t : transitions) {
        if (!IsAnyState(t.from) && FindState(t.from) < 0)
            out << "no state \"" << t.from << "\"; ";
        if (FindState(t.to) < 0)
            out << "no state \"" << t.to << "\"; ";
        for (const auto& c : t.conditions) {
            if (FindParameter(c.parameter) < 0)
                out << "no parameter \"" << c.parameter << "\"; ";
        }
    }
    for (const auto& s : states) {
        if (!s.speedParameter.empty() && FindParameter(s.speedParameter) < 0) {
            out << "no parameter \"" << s.speedParameter << "\"; ";
        }
    }
    std::string text = out.str();
    if (text.size() >= 2)
        text.resize(text.size() - 2);
    return text;
}

// Builds in dependency order: clips first, so that states can take shared pointers to them by
// name, and Validate last, once the states and parameters that transitions name are in place.
// Optional fields come from value() with a default, required ones from at(), which throws when the
// key is missing.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(std::string_view text) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        Fail(std::string("not JSON: ") + e.what());
    }
    if (!j.is_object())
        Fail("the root is not an object");
    auto ctl = std::make_shared<AnimatorController>();
    try {
        for (const auto& p : j.value("parameters", nlohmann::json::array())) {
            AnimatorParameter par;
            par.name = p.at("name").get<std::string>();
            par.type = ParseType(p.value("type", std::string("float")));
            if (p.contains("default")) {
                const auto& d = p["default"];
                // JSON true becomes 1 and false 0, because defaults of all types are kept as
                // float; without "default" the parameter stays at 0.
                par.defaultValue = d.is_boolean() ? (d.get<bool>() ? 1.0f : 0.0f) : d.get<float>();
            }
            ctl->parameters.push_back(std::move(par));
        }
        std::map<std::string, std::shared_ptr<const AnimationClip>> clips;
        // Held in a named variable because items() refers to the object it is called on; a
        // temporary inside the range-for could be destroyed before the loop body runs.
        const nlohmann::json clipTable = j.value("clips", nlohmann::json::object());
        for (const auto& [name, c] : clipTable.items()) {
            auto clip = std::make_shared<AnimationClip>();
            clip->name = name;
            clip->length = c.value("length", 1.0f);
            clip->loop = c.value("loop", true);
            clip->spritePath = c.value("spritePath", std::string());
            for (const auto& s : c.value("sprites", nlohmann::json::array())) {
                clip->sprites.push_back(
                    {s.at("time").get<float>(), s.at("sprite").get<std::string>()});
            }
            for (const auto& cv : c.value("curves", nlohmann::json::array())) {
                AnimationCurve curve;
                curve.path = cv.value("path", std::string());
                curve.property = ParseProperty(cv.at("property").get<std::string>());
                for (const auto& k : cv.at("keys")) {
                    curve.keys.push_back({k.at(0).get<float>(), k.at(1).get<float>()});
                }
                clip->curves.push_back(std::move(curve));
            }
            for (const auto& e : c.value("events", nlohmann::json::array())) {
                AnimationEvent ev;
                ev.time = e.at("time").get<float>();
                ev.function = e.at("function").get<std::string>();
                ev.floatParameter = e.value("float", 0.0f);
                ev.intParameter = e.value("int", 0);
                ev.stringParameter = e.value("string", std::string());
                clip->events.push_back(std::move(ev));
            }
            clip->Normalise();
            clips[ToLower(name)] = clip;
        }
        for (const auto& s : j.at("states")) {
            AnimatorStateDef st;
            st.name = s.at("name").get<std::string>();
            st.speed = s.value("speed", 1.0f);
            st.speedParameter = s.value("speedParameter", std::string());
            // A missing or empty clip name leaves the pointer null, while a name that is not in
            // the table is an error. contains() comes first because a const json object must not
            // be indexed with an absent key.
            if (s.contains("clip") && !s["clip"].get<std::string>().empty()) {
                const std::string clipName = s["clip"].get<std::string>();
                auto it = clips.find(ToLower(clipName));
                if (it == clips.end())
                    Fail("state \"" + st.name + "\" names missing clip \"" + clipName + "\"");
                st.clip = it->second;
            }
            ctl->states.push_back(std::move(st));
        }
        ctl->defaultState = j.value("defaultState", std::string());
        for (const auto& t : j.value("transitions", nlohmann::json::array())) {
            AnimatorTransition tr;
            // Leaving out "from" makes an any-state transition, because the empty name counts as
            // any state.
            tr.from = t.value("from", std::string());
            tr.to = t.at("to").get<std::string>();
            tr.hasExitTime = t.value("hasExitTime", false);
            tr.exitTime = t.value("exitTime", 1.0f);
            tr.canTransitionToSelf = t.value("canTransitionToSelf", false);
            for (const auto& c : t.value("conditions", nlohmann::json::array())) {
                AnimatorCondition cond;
                cond.parameter = c.at("parameter").get<std::string>();
                cond.mode = ParseMode(c.value("mode", std::string("if")));
                cond.threshold = c.value("threshold", 0.0f);
                tr.conditions.push_back(std::move(cond));
            }
            ctl->transitions.push_back(std::move(tr));
        }
    } catch (const nlohmann::json::exception& e) {
        // Wrong types and missing keys arrive here as json exceptions and leave as runtime_error,
        // the type LoadFile catches.
        Fail(e.what());
    }
    if (std::string problems = ctl->Validate(); !problems.empty())
        Fail(problems);
    return ctl;
}

std::shared_ptr<AnimatorController> AnimatorController::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("animator controller: cannot open " + path);
    std::ostringstream buf;
    buf << in.rdbuf();
    try {
        return FromJson(buf.str());
    } catch (const std::runtime_error& e) {
        // Rethrowing keeps FromJson's text and ends the message with the file it came from.
        throw std::runtime_error(std::string(e.what()) + " (in " + path + ")");
    }
}

}  // namespace hf
