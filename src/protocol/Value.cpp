/*
 * Turns protocol values into text for logs and applies property updates. ToDisplayString visits
 * the variant, and overload resolution picks the Show for the alternative it holds. The array
 * template calls Show again for the elements it prints, so strings inside an array are quoted and
 * cut like single ones. MergeProperties edits the target map in place and shares no state with the
 * text functions.
 */
#include "protocol/Value.h"

#include <algorithm>
#include <cstdio>

namespace hf::protocol {

const char* TypeName(ValueType t) {
    switch (t) {
        case ValueType::Null:
            return "null";
        case ValueType::Int:
            return "int";
        case ValueType::Float:
            return "float";
        case ValueType::Bool:
            return "bool";
        case ValueType::String:
            return "string";
        case ValueType::Vector2:
            return "vector2";
        case ValueType::Vector3:
            return "vector3";
        case ValueType::IntArray:
            return "int[]";
        case ValueType::FloatArray:
            return "float[]";
        case ValueType::BoolArray:
            return "bool[]";
        case ValueType::StringArray:
            return "string[]";
        case ValueType::Vector2Array:
            return "vector2[]";
        case ValueType::Vector3Array:
            return "vector3[]";
        // Count is no real type. It leaves the switch like a number outside the enum would, and
        // both end at "?".
        case ValueType::Count:
            break;
    }
    return "?";
}

namespace {

std::string Num(float f) {
    char buf[32];
    // %g keeps six significant digits, so 1234567.0f shows as 1.23457e+06; the text is for
    // reading, not for parsing back.
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}

std::string Show(std::monostate) {
    return "null";
}
std::string Show(int32_t i) {
    return std::to_string(i);
}
std::string Show(float f) {
    return Num(f);
}
std::string Show(bool b) {
    return b ? "true" : "false";
}
std::string Show(const std::string& s) {
    constexpr size_t MAX_SHOWN = 40;
    std::string out;
    out.reserve(std::min(s.size(), MAX_SHOWN) + 32);
    out.push_back('"');
    if (s.size() <= MAX_SHOWN) {
        out.append(s);
        out.push_back('"');
        return out;
    }
    // A string of 100 bytes shows its first 40, the closing quote after the dots, then (100
    // bytes).
    out.append(s, 0, MAX_SHOWN);
    out.append("...\" (");
    out.append(std::to_string(s.size()));
    out.append(" bytes)");
    return out;
}
std::string Show(const Vec2& v) {
    std::string out = "(";
    out.append(Num(v.x)).append(", ").append(Num(v.y)).append(")");
    return out;
}
std::string Show(const Vec3& v) {
    std::string out = "(";
    out.append(Num(v.x)).append(", ").append(Num(v.y)).append(", ").append(Num(v.z)).append(")");
    return out;
}
template <class T>
std::string Show(const std::vector<T>& list) {
    constexpr size_t MAX_SHOWN = 8;
    std::string out = "[";
    for (size_t i = 0; i < list.size() && i < MAX_SHOWN; ++i) {
        if (i > 0) {
            out += ", ";
        }
        // The cast makes the element a plain T before an overload is chosen, since some standard
        // libraries index std::vector<bool> through a proxy.
        out += Show(static_cast<T>(list[i]));
    }
    if (list.size() > MAX_SHOWN) {
        // The number is the whole length, not the rest: ten ints end in "8, ... 10 items]".
        out += ", ... " + std::to_string(list.size()) + " items";
    }
    return out + "]";
}

}  // namespace

std::string ToDisplayString(const Value& v) {
    return std::visit([](const auto& x) { return Show(x); }, v);
}

void MergeProperties(Properties& target, const Properties& changes) {
    for (const auto& [key, value] : changes) {
        if (std::holds_alternative<std::monostate>(value)) {
            // Erasing a key that is absent does nothing, so a removal may be applied twice. Keys
            // not named in the changes stay as they are.
            target.erase(key);
        } else {
            target[key] = value;
        }
    }
}

}  // namespace hf::protocol
