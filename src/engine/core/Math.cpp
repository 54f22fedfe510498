/*
 * Converts colours to and from hexadecimal text, two digits per channel.
 */
#include "engine/core/Math.h"

#include <cstdio>

namespace hf {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

bool Color::TryParseHex(std::string_view text, Color& out) {
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8)
        return false;
    // Alpha starts at 255, so six digits give an opaque colour.
    std::uint8_t bytes[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
        int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // For example, "8F" gives 8 * 16 + 15 = 143.
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    // Written only after every digit has passed, which keeps out untouched on failure.
    out = FromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

std::string Color::ToHex() const {
    // '#', eight digits and the terminating null make 10.
    char buf[10];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", R8(), G8(), B8(), A8());
    return buf;
}

}  // namespace hf
