/*
 * Converts text between UTF-8 and UTF-16, turning what cannot be decoded into U+FFFD and carrying
 * on instead of failing. Utf8ToUtf16 checks lead and continuation bytes, gathers a code point and
 * hands it to PushCodePoint, which splits it into surrogates where needed. Utf16ToUtf8 goes the
 * other way. EncodeAscii runs on the decoder's output, so it counts UTF-16 units, not bytes.
 */
#include "engine/core/Encoding.h"

#include <cstdint>

namespace hf {

namespace {
constexpr char16_t REPLACEMENT = 0xFFFD;

// Needs cp to be at most U+10FFFF and not a surrogate, which the decoder's byte ranges ensure. For
// U+1F600 the subtraction leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten,
// 0x200, give 0xDE00.
void PushCodePoint(std::u16string& out, std::uint32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}
}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b0 = s[i];
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        // Well-formed sequences: the length and the allowed range of the second byte follow
        // from the lead byte; later bytes are 80..BF.
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        std::uint32_t cp = 0;
        // C0 and C1 are left out because they could only start overlong forms of values below
        // 0x80.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            cp = b0 & 0x0F;
            if (b0 == 0xE0)
                lo = 0xA0;  // no overlong forms
            if (b0 == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0)
                lo = 0x90;  // no overlong forms
            if (b0 == 0xF4)
                hi = 0x8F;  // nothing above U+10FFFF
        } else {
            out.push_back(REPLACEMENT);  // continuation byte or impossible lead byte
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k < len; ++k) {
            if (i + k >= n)
                break;
            const unsigned char b = s[i + k];
            const unsigned char minB = k == 1 ? lo : 0x80, maxB = k == 1 ? hi : 0xBF;
            if (b < minB || b > maxB)
                break;
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends
            // as 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        if (k < len) {
            // The maximal invalid subpart (lead byte plus the valid continuation bytes seen)
            // becomes one replacement character.
            out.push_back(REPLACEMENT);
            // Skips just the bytes accepted so far; the byte that broke the sequence is read again
            // as a possible lead. E2 82 41 gives U+FFFD, then 'A'.
            i += k;
            continue;
        }
        PushCodePoint(out, cp);
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        std::uint32_t cp = utf16[i];
        // A high surrogate counts only with a low one right after it, and the extra ++i then
        // consumes both. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = REPLACEMENT;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string EncodeAscii(std::string_view utf8) {
    std::u16string units = Utf8ToUtf16(utf8);
    std::string out;
    out.reserve(units.size());
    for (char16_t u : units)
        out.push_back(u > 127 ? '?' : static_cast<char>(u));
    return out;
}

}  // namespace hf
