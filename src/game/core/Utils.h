// Small shared helpers: text, the MD5 text hash, child lookups and jittered random values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace hf {
class Transform;
}

namespace hf::core {

class Utils {
public:
    Utils() = delete;

    // The text without leading and trailing white space (ASCII and Unicode spaces), or "" for
    // a null text.
    static std::string TrimNull(const char* str);
    static std::string TrimNull(std::string_view str);
    static std::string TrimNull(const std::optional<std::string>& str);

    // The map hash of a text: the text as ASCII (every UTF-16 code unit above 127 becomes
    // '?'), MD5 of those bytes, 32 upper-case hexadecimal digits. A failure is logged and
    // yields no value.
    static std::optional<std::string> CreateMD5Hash(std::string_view input);

    // The first direct child of t whose name equals name ignoring case, or null.
    static Transform* GetChild(const Transform& t, std::string_view name);
    // A new list of the direct children of t, in order.
    static std::vector<Transform*> GetChildren(const Transform& t);

    // A uniform value in [f × from, f × to], from the engine's random generator.
    static float Randomize(float f, float from, float to);
    // f plus a uniform random point inside the circle of radius, from the engine's random
    // generator.
    static Vec2 Randomize(Vec2 f, float radius);
    // f × f.
    static constexpr float Squared(float f) { return f * f; }
};

}  // namespace hf::core
