#include "game/core/Utils.h"

#include <chrono>
#include <cstdint>
#include <exception>

#include "engine/core/Encoding.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Md5.h"
#include "engine/core/Random.h"
#include "engine/core/Strings.h"
#include "engine/core/Transform.h"

namespace hf::core {

namespace {

// Length of the white-space character that starts s (0 when none): ASCII white space and the
// Unicode space separators, line and paragraph separators, NEL and NBSP, in UTF-8.
std::size_t SpaceAt(std::string_view s) {
    if (s.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D))
        return 1;
    if (s.size() >= 2 && b0 == 0xC2) {
        const auto b1 = static_cast<unsigned char>(s[1]);
        if (b1 == 0x85 || b1 == 0xA0)
            return 2;  // U+0085, U+00A0
    }
    if (s.size() >= 3) {
        const auto b1 = static_cast<unsigned char>(s[1]), b2 = static_cast<unsigned char>(s[2]);
        if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80)
            return 3;  // U+1680
        if (b0 == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
            return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
        if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F)
            return 3;  // U+205F
        if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80)
            return 3;  // U+3000
    }
    return 0;
}

// Length of the white-space character that ends s (0 when none).
std::size_t SpaceBefore(std::string_view s) {
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        if (SpaceAt(s.substr(s.size() - len)) == len)
            return len;
    }
    return 0;
}

}  // namespace

std::string Utils::TrimNull(std::string_view str) {
    while (std::size_t n = SpaceAt(str))
        str.remove_prefix(n);
    while (std::size_t n = SpaceBefore(str))
        str.remove_suffix(n);
    return std::string(str);
}

std::string Utils::TrimNull(const char* str) {
    return str ? TrimNull(std::string_view(str)) : std::string();
}

std::string Utils::TrimNull(const std::optional<std::string>& str) {
    return str ? TrimNull(std::string_view(*str)) : std::string();
}

std::optional<std::string> Utils::CreateMD5Hash(std::string_view input) {
    try {
        return Md5HexUpper(EncodeAscii(input));
    } catch (const std::exception& e) {
        Log::Error(std::string("HASH ERROR: ") + e.what());
        return std::nullopt;
    }
}

Transform* Utils::GetChild(const Transform& t, std::string_view name) {
    for (Transform* child : t.children()) {
        if (EqualsIgnoreCase(child->gameObject().name(), name))
            return child;
    }
    return nullptr;
}

std::vector<Transform*> Utils::GetChildren(const Transform& t) {
    return t.children();
}

// Both draw from the shared generator as it stands. Reseeding it from the clock here would
// give two draws in one clock tick the same value and make a seeded match (a bot report, a
// replay) play differently on every run once an item is dropped.
float Utils::Randomize(float f, float from, float to) {
    return Random::Range(f * from, f * to);
}

Vec2 Utils::Randomize(Vec2 f, float radius) {
    return f + Random::InsideUnitCircle() * radius;
}

}  // namespace hf::core
