#include "game/mapdata/internal/Base64.h"

#include <array>
#include <cstdint>

#include <openssl/evp.h>

namespace hf::mapdata::internal {

std::string Base64Encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    if (bytes.empty())
        return out;
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

namespace {

// What a byte is to the decoder: its 6-bit value, or one of these.
constexpr std::uint8_t INVALID = 0xFF;
constexpr std::uint8_t SPACE = 0xFE;
constexpr std::uint8_t PAD = 0xFD;

constexpr std::array<std::uint8_t, 256> DECODE = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(INVALID);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    for (unsigned char c : {' ', '\t', '\r', '\n'})
        table[c] = SPACE;
    table['='] = PAD;
    return table;
}();

// DECODE moved to its place in a group of four (the first character's bits on top), with bit 31
// set for every byte outside the alphabet: four lookups or'ed give the group's 24 bits.
constexpr std::uint32_t OUTSIDE = 0x80000000u;
constexpr auto Placed(int shift) {
    std::array<std::uint32_t, 256> table{};
    for (std::size_t c = 0; c < 256; ++c)
        table[c] = DECODE[c] < 64 ? std::uint32_t{DECODE[c]} << shift : OUTSIDE;
    return table;
}
constexpr std::array<std::uint32_t, 256> PLACED[4] = {Placed(18), Placed(12), Placed(6), Placed(0)};

}  // namespace

std::optional<std::string> Base64Decode(std::string_view text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    std::uint32_t group = 0;
    int have = 0;     // characters of the current group of four
    int padding = 0;  // '=' seen; nothing but white space and more '=' may follow
    while (p < end) {
        // Whole groups of four alphabet characters, the body of every payload.
        if (have == 0 && padding == 0) {
            while (end - p >= 8) {
                std::uint32_t v =
                    PLACED[0][p[0]] | PLACED[1][p[1]] | PLACED[2][p[2]] | PLACED[3][p[3]];
                std::uint32_t w =
                    PLACED[0][p[4]] | PLACED[1][p[5]] | PLACED[2][p[6]] | PLACED[3][p[7]];
                if ((v | w) & OUTSIDE)
                    break;
                dst[0] = static_cast<unsigned char>(v >> 16);
                dst[1] = static_cast<unsigned char>(v >> 8);
                dst[2] = static_cast<unsigned char>(v);
                dst[3] = static_cast<unsigned char>(w >> 16);
                dst[4] = static_cast<unsigned char>(w >> 8);
                dst[5] = static_cast<unsigned char>(w);
                dst += 6;
                p += 8;
            }
            if (p >= end)
                break;
        }
        // One character at a time: white space, padding, a group cut by white space.
        std::uint8_t v = DECODE[*p++];
        if (v == SPACE)
            continue;
        if (v == PAD) {
            if (++padding > 2)
                return std::nullopt;
            continue;
        }
        if (v == INVALID || padding)
            return std::nullopt;
        group = group << 6 | v;
        if (++have == 4) {
            dst[0] = static_cast<unsigned char>(group >> 16);
            dst[1] = static_cast<unsigned char>(group >> 8);
            dst[2] = static_cast<unsigned char>(group);
            dst += 3;
            have = 0;
            group = 0;
        }
    }
    // The last group: complete, or two or three characters filled up with as many '='.
    if (padding == 0 ? have != 0 : have + padding != 4)
        return std::nullopt;
    if (have == 3) {
        group <<= 6;
        *dst++ = static_cast<unsigned char>(group >> 16);
        *dst++ = static_cast<unsigned char>(group >> 8);
    } else if (have == 2) {
        group <<= 12;
        *dst++ = static_cast<unsigned char>(group >> 16);
    }
    out.resize(static_cast<std::size_t>(dst - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

}  // namespace hf::mapdata::internal
