#include "game/mapdata/internal/Base64.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HF_BASE64_SSSE3 1

// Decodes whole blocks of sixteen alphabet characters into twelve bytes each (nibble lookups
// check and translate, two multiply-adds pack; W. Mula's method) and stops before the first
// block holding anything else. Writes up to four bytes past the last block it decodes.
__attribute__((target("ssse3"))) void DecodeBlocks(const unsigned char*& p,
                                                   const unsigned char* end, unsigned char*& dst) {
    const __m128i lutLo = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                        0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i lutHi = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                        0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m128i lutRoll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i zero = _mm_setzero_si128();
    const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    while (end - p >= 16) {
        __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hi = _mm_and_si128(_mm_srli_epi32(in, 4), nibble);
        __m128i lo = _mm_and_si128(in, nibble);
        __m128i bad = _mm_and_si128(_mm_shuffle_epi8(lutLo, lo), _mm_shuffle_epi8(lutHi, hi));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, zero)) != 0xFFFF)
            return;
        __m128i roll = _mm_shuffle_epi8(lutRoll, _mm_add_epi8(_mm_cmpeq_epi8(in, slash), hi));
        __m128i values = _mm_add_epi8(in, roll);
        __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
        __m128i words = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(words, pack));
        p += 16;
        dst += 12;
    }
}
// The same, thirty-two characters into twenty-four bytes a round. Writes up to eight bytes past
// the last block it decodes.
__attribute__((target("avx2"))) void DecodeBlocks32(const unsigned char*& p,
                                                    const unsigned char* end, unsigned char*& dst) {
    const __m256i lutLo =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                         0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lutHi =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i lutRoll =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i slash = _mm256_set1_epi8('/');
    const __m256i zero = _mm256_setzero_si256();
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                          1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    // Each lane's twelve bytes together: the lanes' first three words, then nothing.
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    while (end - p >= 32) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibble);
        const __m256i lo = _mm256_and_si256(in, nibble);
        const __m256i bad =
            _mm256_and_si256(_mm256_shuffle_epi8(lutLo, lo), _mm256_shuffle_epi8(lutHi, hi));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(bad, zero)) != -1)
            return;
        const __m256i roll =
            _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(_mm256_cmpeq_epi8(in, slash), hi));
        const __m256i values = _mm256_add_epi8(in, roll);
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, pack), join);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), packed);
        p += 32;
        dst += 24;
    }
}
bool HasAvx2() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
// Whether this processor has SSSE3 (every x86-64 made since about 2008).
bool HasSsse3() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
}
#endif

}  // namespace

std::optional<std::string> Base64Decode(std::string_view text) {
    std::optional<DecodedBytes> bytes = Base64DecodeBytes(text);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->View());
}

std::optional<DecodedBytes> Base64DecodeBytes(std::string_view text, bool allowSpace) {
    DecodedBytes out;
    // Room for the last block's spill of up to eight bytes.
    out.data = std::make_unique_for_overwrite<char[]>(text.size() / 4 * 3 + 16);
    auto* const begin = reinterpret_cast<unsigned char*>(out.data.get());
    auto* dst = begin;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    std::uint32_t group = 0;
    int have = 0;     // characters of the current group of four
    int padding = 0;  // '=' seen; nothing but white space and more '=' may follow
    while (p < end) {
        // Whole groups of four alphabet characters, the body of every payload.
        if (have == 0 && padding == 0) {
#ifdef HF_BASE64_SSSE3
            if (HasAvx2())
                DecodeBlocks32(p, end, dst);
            if (HasSsse3())
                DecodeBlocks(p, end, dst);
#endif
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
        if (v == SPACE) {
            if (!allowSpace)
                return std::nullopt;
            continue;
        }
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
    out.size = static_cast<std::size_t>(dst - begin);
    return out;
}

}  // namespace hf::mapdata::internal
