#include "protocol/Value.h"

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
        case ValueType::Count:
            break;
    }
    return "?";
}

namespace {

std::string Num(float f) {
    char buf[32];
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
    if (s.size() <= MAX_SHOWN) {
        return "\"" + s + "\"";
    }
    return "\"" + s.substr(0, MAX_SHOWN) + "...\" (" + std::to_string(s.size()) + " bytes)";
}
std::string Show(const Vec2& v) {
    return "(" + Num(v.x) + ", " + Num(v.y) + ")";
}
std::string Show(const Vec3& v) {
    return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ")";
}
template <class T>
std::string Show(const std::vector<T>& list) {
    constexpr size_t MAX_SHOWN = 8;
    std::string out = "[";
    for (size_t i = 0; i < list.size() && i < MAX_SHOWN; ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += Show(static_cast<T>(list[i]));
    }
    if (list.size() > MAX_SHOWN) {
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
            target.erase(key);
        } else {
            target[key] = value;
        }
    }
}

}  // namespace hf::protocol
