// Small JSON helpers of the routes (internal; includes nlohmann/json).
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace hf::backend {

// Parses a body that must be one JSON object; nullopt otherwise.
inline std::optional<nlohmann::json> ParseObject(const std::string& body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

// Reads a string member; a missing or null member reads as "" (the client writes null strings
// as ""); any other type fails, and so does a string holding a NUL character (PostgreSQL text
// cannot store one, so both databases refuse it alike).
inline bool ReadString(const nlohmann::json& object, const char* key, std::string& out) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        out.clear();
        return true;
    }
    if (!found->is_string())
        return false;
    out = found->get<std::string>();
    return out.find('\0') == std::string::npos;
}

// ReadString that moves the string out of `object` (for a large member read once).
inline bool TakeString(nlohmann::json& object, const char* key, std::string& out) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        out.clear();
        return true;
    }
    if (!found->is_string())
        return false;
    out = std::move(found->get_ref<std::string&>());
    return out.find('\0') == std::string::npos;
}

}  // namespace hf::backend
