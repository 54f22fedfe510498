#pragma once

// The argument and property value of the room service: a small closed set of types that
// every peer can read back exactly (remote-call arguments, streamed state, custom properties).

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace hf::protocol {

// A 2D vector in world units.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Vec2&) const = default;
};

// A 3D vector in world units.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Vec3&) const = default;
};

// Index order of Value's alternatives; the wire tag of a value is this number.
enum class ValueType : uint8_t {
    Null = 0,
    Int,
    Float,
    Bool,
    String,
    Vector2,
    Vector3,
    IntArray,
    FloatArray,
    BoolArray,
    StringArray,
    Vector2Array,
    Vector3Array,
    Count,
};

// One argument or property value. Null stands for "no value" (a removed property).
using Value = std::variant<std::monostate, int32_t, float, bool, std::string, Vec2, Vec3,
                           std::vector<int32_t>, std::vector<float>, std::vector<bool>,
                           std::vector<std::string>, std::vector<Vec2>, std::vector<Vec3>>;

static_assert(std::variant_size_v<Value> == static_cast<size_t>(ValueType::Count),
              "ValueType must list every alternative of Value in order");

// Custom properties of a room or a player, keyed by name.
using Properties = std::map<std::string, Value>;

// A list of call arguments, instantiation data or streamed state values.
using ValueList = std::vector<Value>;

// The type tag of a value.
inline ValueType TypeOf(const Value& v) {
    return static_cast<ValueType>(v.index());
}

// The name of a value type ("int", "vector2[]", ...), for logs and error messages.
const char* TypeName(ValueType t);

// A short readable form of a value for log lines (long strings and arrays are elided).
std::string ToDisplayString(const Value& v);

// Merges `changes` into `target`: a Null value removes its key, any other value sets it.
void MergeProperties(Properties& target, const Properties& changes);

}  // namespace hf::protocol
