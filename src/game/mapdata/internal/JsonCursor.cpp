/*
 * Walks JSON text with one cursor, pos_, which moves forward as values are read or skipped. String
 * readers lean on PlainRunEnd to find the next byte that needs attention, and fall back to
 * ReadString when a plain slice of text_ cannot serve as the result. Number readers try short
 * exact paths first, which leave pos_ alone when they decline, and then ReadNumberText, which
 * applies the JSON grammar. With replaceTags_ set, an underscore also ends a plain run, and that
 * is how ReadString gets to turn "_type" into "$type". Errors are thrown as MapReadError, with
 * line and column worked out from the byte offset.
 */
#include "game/mapdata/internal/JsonCursor.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hf::mapdata::internal {

// Splits cp into groups of six bits behind a lead byte that tells the length: 0xE9 becomes 0xC3
// 0xA9. Surrogates and values above 0x10FFFF are not checked here, so the caller has to replace
// them first, as ReadString does for lone surrogates.
void AppendUtf8(std::string& out, std::uint32_t cp) {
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

// Returns the length (1 to 4) of the well-formed sequence at s[i]. On 0, invalidLength holds how
// many bytes the caller should replace and step over; on success it is left untouched.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i, std::size_t& invalidLength) {
    auto byte = [&](std::size_t k) -> unsigned {
        // Past the end this yields 0x100, which is above every upper bound used below, so a
        // sequence cut off by the end of the text fails like one with a wrong continuation byte.
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u;
    };
    unsigned b0 = byte(0);
    std::size_t need;
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        // Only the second byte has a narrowed range. After 0xE0 it starts at 0xA0 to refuse
        // overlong forms, and after 0xED it stops at 0x9F to refuse the surrogates U+D800 to
        // U+DFFF.
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        // The same for four bytes: 0xF0 needs at least 0x90 to avoid overlong forms, and 0xF4 at
        // most 0x8F to stay within U+10FFFF.
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        invalidLength = 1;
        return 0;
    }
    // Maximal subpart rule: a truncated sequence becomes one replacement character.
    for (std::size_t k = 1; k < need; ++k) {
        unsigned b = byte(k);
        unsigned l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) {
            // The offending byte is not counted, so it is looked at again on its own. For E2 82 41
            // the check fails at k = 2: two bytes are replaced and the 'A' survives.
            invalidLength = k;
            return 0;
        }
    }
    return need;
}

// Bytes outside printable ASCII are given in hex, so a line feed reads "byte 0x0A" and the message
// itself stays plain ASCII.
std::string JsonCursor::Describe(std::size_t offset) const {
    if (offset >= text_.size())
        return "end of text";
    char c = text_[offset];
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned char>(c));
        return std::string("byte ") + buf;
    }
    return std::string("'") + c + "'";
}

void JsonCursor::FailAt(std::size_t offset, std::string reason) const {
    std::size_t line = 1, column = 1;
    std::size_t end = offset < text_.size() ? offset : text_.size();
    for (std::size_t i = 0; i < end; ++i) {
        if (text_[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    throw MapReadError(std::move(reason), line, column);
}

void JsonCursor::FailExpected(std::string_view what) const {
    Fail("expected " + std::string(what) + " but found " + Describe(pos_));
}

void JsonCursor::ExpectEnd() {
    // The second test tells a real NUL byte in the text from the '\0' that stands for the end.
    if (Peek() != '\0' || pos_ < text_.size())
        Fail("unexpected " + Describe(pos_) + " after the end of the value");
}

// False leaves the value in place for another reader, but a leading 'n' commits to null and
// anything else is an error. What follows the four letters is not looked at here; the next
// separator check meets it.
bool JsonCursor::TryNull() {
    if (Peek() != 'n')
        return false;
    if (text_.substr(pos_, 4) != "null")
        Fail("invalid literal");
    pos_ += 4;
    return true;
}

namespace {

// Multiplying ONES by a byte value copies that byte into all eight positions, which lets one XOR
// compare eight characters at once.
constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

// The high bit of every byte of `word` that is zero; exact for the lowest such byte.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
    // The subtraction sets the high bit of a zero byte, and ~word drops bytes that had it set
    // already. The borrow out of a zero byte can also flag a 0x01 just above it, which is why only
    // the lowest flag can be relied on.
    return (word - ONES) & ~word & HIGHS;
}

#if defined(__SSE2__)
// One bit per byte of p[0..15] that ends a plain run (see PlainRunEnd); a signed compare below
// 0x20 also takes every byte from 0x80.
inline unsigned StopMask16(const char* p, bool underscore) {
    // Reads sixteen bytes with no alignment needed, so the caller must have made sure that p[15]
    // is still inside the text.
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i quoteOrBackslash =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    // Without the underscore stop this compares with the quote a second time, which adds no stops
    // and spares a branch.
    __m128i underscoreOrControl =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(underscore ? '_' : '"')),
                     _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(quoteOrBackslash, underscoreOrControl)));
}
#endif

// The one-byte form of the rule. It has to agree with StopMask16 and the eight-byte test in
// PlainRunEnd, or the place where a run ends would depend on how much text is left.
bool EndsPlainRun(unsigned char b, bool underscore) {
    return b == '"' || b == '\\' || b < 0x20 || b >= 0x80 || (b == '_' && underscore);
}

}  // namespace

// The line-break shortcut reads text_[pos_] without a bounds check, so SkipLineBreak may return
// true only with pos_ on a byte inside the text. The ordinary path reports the end as '\0'.
char JsonCursor::PeekAfterWs() {
    const std::size_t n = text_.size();
    if (pos_ < n && text_[pos_] == '\n' && SkipLineBreak())
        return text_[pos_];
    SkipWs();
    return pos_ < n ? text_[pos_] : '\0';
}

void JsonCursor::SkipWs() {
    const std::size_t n = text_.size();
    const char* p = text_.data();
#if defined(__SSE2__)
    // The indentation after a line break, sixteen bytes at a time.
    const __m128i space = _mm_set1_epi8(' '), lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r'), tab = _mm_set1_epi8('\t');
    while (pos_ + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos_));
        __m128i ws = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, lf)),
                                  _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, tab)));
        // The complement turns the whitespace mask into a mask of other bytes. Without the 0xFFFF
        // the upper sixteen bits would be set too, and a block of pure whitespace would look like
        // a hit. For a line feed, four spaces and a quote, bit 5 is the lowest and pos_ moves by
        // 5.
        if (unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(ws)) & 0xFFFFu) {
            pos_ += static_cast<std::size_t>(std::countr_zero(other));
            return;
        }
        pos_ += 16;
    }
#endif
    // Handles the last bytes, fewer than sixteen, or the whole run in a build without SSE2.
    while (pos_ < n) {
        char c = p[pos_];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            break;
        ++pos_;
    }
}

// Returns the index of the first byte from i that is a quote, a backslash, a control character or
// non-ASCII, or an underscore when replaceTags_ is set; the text size if there is none. The cursor
// does not move, so callers can look ahead and still start over.
std::size_t JsonCursor::PlainRunEnd(std::size_t i) const {
    const std::size_t n = text_.size();
    const char* p = text_.data();
#if defined(__SSE2__)
    // Long strings (a packed map's payload) go 32 bytes a round, then 16.
    while (i + 32 <= n) {
        // The second block's mask goes into the upper half, so that a bit number is also a byte
        // offset: a stop at byte 3 of that block is bit 19.
        unsigned mask = StopMask16(p + i, replaceTags_) | StopMask16(p + i + 16, replaceTags_)
                                                              << 16;
        if (mask)
            return i + static_cast<std::size_t>(std::countr_zero(mask));
        i += 32;
    }
    while (i + 16 <= n) {
        if (unsigned mask = StopMask16(p + i, replaceTags_))
            return i + static_cast<std::size_t>(std::countr_zero(mask));
        i += 16;
    }
#endif
    // The word test needs the first text byte in the lowest bits. On a big-endian target the
    // lowest flag would belong to the last byte, so the plain loop below does the work there.
    if constexpr (std::endian::native == std::endian::little) {
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            // Quotes, backslashes, bytes below 0x20 and bytes from 0x80: the lowest flag is
            // always a real one, which is all the scan needs.
            std::uint64_t stop = ZeroBytes(w ^ (ONES * '"')) | ZeroBytes(w ^ (ONES * '\\')) |
                                 ((w - ONES * 0x20) & ~w & HIGHS) | (w & HIGHS);
            if (replaceTags_)
                stop |= ZeroBytes(w ^ (ONES * '_'));
            // The flag for byte k is bit 8k + 7, so shifting the bit number right by 3 gives k:
            // bit 23 means byte 2.
            if (stop)
                return i + static_cast<std::size_t>(std::countr_zero(stop) >> 3);
            i += 8;
        }
    }
    while (i < n && !EndsPlainRun(static_cast<unsigned char>(p[i]), replaceTags_))
        ++i;
    return i;
}

void JsonCursor::FailSeparator(char close) const {
    Fail(std::string("expected ',' or '") + close + "' but found " + Describe(pos_));
}

// Expects pos_ to be on the opening quote already, since no whitespace is skipped before the
// check, and also consumes the colon. The key is a slice of text_ when the name is plain,
// otherwise a view of keyBuffer_, which the next name needing ReadString overwrites; copy it if it
// must live longer.
void JsonCursor::ReadMemberName(std::string_view& key) {
    if (pos_ >= text_.size() || text_[pos_] != '"')
        Fail("expected a member name but found " + Describe(pos_));
    std::size_t end;
#if defined(__SSE2__)
    // Names are short: one look at the next sixteen bytes mostly finds the closing quote.
    unsigned mask =
        pos_ + 17 <= text_.size() ? StopMask16(text_.data() + pos_ + 1, replaceTags_) : 0;
    // Bit 0 stands for the byte after the opening quote. For "id" the closing quote is bit 2, so
    // end is pos_ + 3 and the key has two characters. A zero mask means no stop within sixteen
    // bytes or too little text left, and PlainRunEnd then scans from the same place.
    end =
        mask ? pos_ + 1 + static_cast<std::size_t>(std::countr_zero(mask)) : PlainRunEnd(pos_ + 1);
#else
    end = PlainRunEnd(pos_ + 1);
#endif
    // Any other stop, such as an escape or a tag underscore, goes to ReadString, which can start
    // at the opening quote because pos_ has not moved yet.
    if (end < text_.size() && text_[end] == '"') {
        key = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
    } else {
        ReadString(keyBuffer_);
        key = keyBuffer_;
    }
    // Most often the colon follows at once.
    if (pos_ < text_.size() && text_[pos_] == ':')
        ++pos_;
    else
        Expect(':', "':'");
}

// The view points into text_ if the string is plain and into buffer otherwise, so it must not
// outlive either one or a change to buffer. When the next value is no string, ReadString raises
// the error.
std::string_view JsonCursor::ReadStringView(std::string& buffer) {
    if (Peek() == '"') {
        std::size_t end = PlainRunEnd(pos_ + 1);
        if (end < text_.size() && text_[end] == '"') {
            std::string_view view = text_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            return view;
        }
    }
    ReadString(buffer);
    return buffer;
}

// Applies the same rules for escapes, control characters and termination as ReadString, but builds
// no output and does not look at UTF-8 validity or surrogate pairs. The start is kept so that an
// unterminated string is reported at its opening quote.
void JsonCursor::SkipString() {
    if (Peek() != '"')
        Fail("expected a string but found " + Describe(pos_));
    const std::size_t start = pos_, n = text_.size();
    auto isHex = [](char h) {
        return (h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F');
    };
    ++pos_;
    for (;;) {
        // Underscores and non-ASCII bytes never fail a string; only these stops matter.
        pos_ = PlainRunEnd(pos_);
        // PlainRunEnd also stops at bytes that are harmless here, so this loop steps over each one
        // and resumes the scan behind it.
        while (pos_ < n) {
            unsigned char b = static_cast<unsigned char>(text_[pos_]);
            if (b == '"' || b == '\\' || b < 0x20)
                break;
            pos_ = PlainRunEnd(pos_ + 1);
        }
        if (pos_ >= n)
            FailAt(start, "unterminated string");
        unsigned char b = static_cast<unsigned char>(text_[pos_]);
        if (b == '"') {
            ++pos_;
            return;
        }
        if (b < 0x20)
            Fail("control character inside a string");
        if (pos_ + 1 >= n)
            FailAt(start, "unterminated string");
        char e = text_[pos_ + 1];
        // The backslash and its letter are consumed before the letter is judged, hence the pos_ -
        // 2 when the error should point at the backslash.
        pos_ += 2;
        switch (e) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u':
                // The length test must come first, since it keeps the four reads after it inside
                // the text.
                if (pos_ + 4 > n || !isHex(text_[pos_]) || !isHex(text_[pos_ + 1]) ||
                    !isHex(text_[pos_ + 2]) || !isHex(text_[pos_ + 3]))
                    Fail("invalid \\u escape");
                pos_ += 4;
                break;
            default:
                FailAt(pos_ - 2, "invalid escape sequence in a string");
        }
    }
}

// Call it before each element, with pos_ past the '[' and first set to true. For [1,2] the first
// call only clears first, the second consumes the comma, and the third consumes the ']' and
// returns false.
bool JsonCursor::NextElement(bool& first) {
    char c = Peek();
    if (c == ']') {
        ++pos_;
        return false;
    }
    if (!first) {
        if (c != ',')
            Fail("expected ',' or ']' but found " + Describe(pos_));
        ++pos_;
        // Refuses a trailing comma as in [1,], where the next call would otherwise have no way to
        // tell it from a proper end.
        if (Peek() == ']')
            Fail("expected a value but found ']'");
    }
    first = false;
    return true;
}

// Replaces the content of out with the decoded string. Malformed UTF-8 does not fail but becomes
// U+FFFD; bad escapes, raw control characters and a missing closing quote do, and may leave out
// partly filled.
void JsonCursor::ReadString(std::string& out) {
    if (Peek() != '"')
        Fail("expected a string but found " + Describe(pos_));
    std::size_t start = pos_;
    ++pos_;
    out.clear();
    const std::size_t n = text_.size();
    for (;;) {
        // Copy the plain run in one go.
        std::size_t run = PlainRunEnd(pos_);
        out.append(text_.data() + pos_, run - pos_);
        pos_ = run;
        if (pos_ >= n)
            FailAt(start, "unterminated string");
        unsigned char b = static_cast<unsigned char>(text_[pos_]);
        if (b == '"') {
            ++pos_;
            return;
        }
        if (b == '_') {
            // PlainRunEnd stops here only when replaceTags_ is set. The match works at any place
            // in a string, in values as well as names. Both branches must move past the
            // underscore, or the next round would stop at it again.
            if (text_.compare(pos_, 5, "_type") == 0) {
                out.append("$type");
                pos_ += 5;
            } else {
                out.push_back('_');
                ++pos_;
            }
            continue;
        }
        if (b < 0x20)
            Fail("control character inside a string");
        if (b >= 0x80) {
            std::size_t bad = 1;
            std::size_t len = Utf8SequenceLength(text_, pos_, bad);
            if (len) {
                out.append(text_.data() + pos_, len);
                pos_ += len;
            } else {
                // The UTF-8 form of U+FFFD, written once for the whole bad stretch. With E2 82
                // before the closing quote, pos_ moves by 2 and the quote still ends the string.
                out.append("\xEF\xBF\xBD");
                pos_ += bad;
            }
            continue;
        }
        // An escape sequence.
        if (pos_ + 1 >= n)
            FailAt(start, "unterminated string");
        char e = text_[pos_ + 1];
        pos_ += 2;
        switch (e) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                // Takes the position as an argument and leaves pos_ alone, so the second half of a
                // surrogate pair can be tried without consuming it.
                auto hex4 = [&](std::size_t at, std::uint32_t& v) {
                    if (at + 4 > n)
                        return false;
                    v = 0;
                    for (std::size_t k = 0; k < 4; ++k) {
                        char h = text_[at + k];
                        v <<= 4;
                        if (h >= '0' && h <= '9')
                            v |= static_cast<std::uint32_t>(h - '0');
                        else if (h >= 'a' && h <= 'f')
                            v |= static_cast<std::uint32_t>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F')
                            v |= static_cast<std::uint32_t>(h - 'A' + 10);
                        else
                            return false;
                    }
                    return true;
                };
                std::uint32_t cp;
                if (!hex4(pos_, cp))
                    Fail("invalid \\u escape");
                pos_ += 4;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low;
                    if (pos_ + 6 <= n && text_[pos_] == '\\' && text_[pos_ + 1] == 'u' &&
                        hex4(pos_ + 2, low) && low >= 0xDC00 && low <= 0xDFFF) {
                        pos_ += 6;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    cp = 0xFFFD;
                }
                AppendUtf8(out, cp);
                break;
            }
            default:
                FailAt(pos_ - 2, "invalid escape sequence in a string");
        }
    }
}

// Returns the longest piece that fits the JSON number grammar and moves pos_ behind it. What
// follows is not judged: for "01" the result is "0", and the 1 is left for whoever reads next.
std::string_view JsonCursor::ReadNumberText() {
    // Called for its effect only: it skips whitespace, so that start lies on the first character
    // of the number.
    Peek();
    const std::size_t start = pos_, n = text_.size();
    auto digit = [&](std::size_t i) { return i < n && text_[i] >= '0' && text_[i] <= '9'; };
    std::size_t i = pos_;
    if (i < n && text_[i] == '-')
        ++i;
    if (!digit(i))
        Fail("expected a number but found " + Describe(pos_));
    if (text_[i] == '0') {
        ++i;
    } else {
        while (digit(i))
            ++i;
    }
    if (i < n && text_[i] == '.') {
        ++i;
        if (!digit(i))
            FailAt(i, "invalid number");
        while (digit(i))
            ++i;
    }
    if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
        ++i;
        if (i < n && (text_[i] == '+' || text_[i] == '-'))
            ++i;
        if (!digit(i))
            FailAt(i, "invalid number");
        while (digit(i))
            ++i;
    }
    pos_ = i;
    return text_.substr(start, i - start);
}

namespace {

// Reads a short decimal without exponent ("-39.5", "0.125") at text[pos] and moves pos past it
// when its float is exact to compute: fewer than 2^24 as digits and at most ten decimals make
// both operands of digits / 10^decimals exact floats, so the one division rounds correctly.
// Anything else (also every malformed number) is left to the full path: nullopt, pos unmoved.
std::optional<float> ShortDecimal(std::string_view text, std::size_t& pos) {
    // 10^10 is the last power of ten that a float holds exactly, since 5^10 still fits in 24 bits
    // and 5^11 does not. The table therefore ends where the limit on decimals does.
    static constexpr float POW10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                      1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const std::size_t n = text.size();
    std::size_t i = pos;
    auto digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    const bool negative = i < n && text[i] == '-';
    if (negative)
        ++i;
    // JSON's integer part: "0" alone or a digit run without a leading zero.
    if (!digit(i) || (text[i] == '0' && digit(i + 1)))
        return std::nullopt;
    std::uint32_t digits = 0;
    int decimals = 0;
    auto take = [&](std::size_t k) {
        // The limit is 1677721, so the largest value let through, 1677720, grows to at most
        // 16777209, which is still below 2^24 = 16777216.
        if (digits >= (1u << 24) / 10)
            return false;
        digits = digits * 10 + static_cast<std::uint32_t>(text[k] - '0');
        return true;
    };
    for (; digit(i); ++i)
        if (!take(i))
            return std::nullopt;
    if (i < n && text[i] == '.') {
        ++i;
        if (!digit(i))
            return std::nullopt;
        for (; digit(i); ++i)
            if (++decimals > 10 || !take(i))
                return std::nullopt;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E'))
        return std::nullopt;
    // Moved only once the whole number is accepted. For "-39.5" digits is 395 and decimals is 1,
    // so 395 / 10 gives 39.5, and the sign is applied last, which also makes "-0" a negative zero.
    pos = i;
    float value = static_cast<float>(digits) / POW10[decimals];
    return negative ? -value : value;
}

// ShortDecimal where at least 24 bytes of text follow `pos`, without a bounds check per byte:
// at most seven digits are taken (fewer than 2^24, and so exact), so every read stays within
// the next dozen bytes.
// nullopt (pos unmoved) for anything it does not take; ShortDecimal then decides.
std::optional<float> ShortDecimalUnchecked(const char* text, std::size_t& pos) {
    static constexpr float POW10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const char* p = text + pos;
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    // The subtraction is unsigned, so characters below '0' wrap round to huge values and a single
    // comparison with 9 rejects everything that is not a digit.
    auto digitAt = [](const char* q) {
        return static_cast<unsigned>(static_cast<unsigned char>(*q)) - '0';
    };
    unsigned d = digitAt(p);
    if (d > 9 || (d == 0 && digitAt(p + 1) <= 9))
        return std::nullopt;
    std::uint32_t digits = d;
    // Counts each digit, even the zero before the point: "0.1234567" has eight, so it is declined
    // here and taken by ShortDecimal.
    int count = 1;
    ++p;
    while ((d = digitAt(p)) <= 9) {
        if (++count > 7)
            return std::nullopt;
        digits = digits * 10 + d;
        ++p;
    }
    int decimals = 0;
    if (*p == '.') {
        ++p;
        if ((d = digitAt(p)) > 9)
            return std::nullopt;
        do {
            if (++count > 7)
                return std::nullopt;
            digits = digits * 10 + d;
            ++decimals;
            ++p;
        } while ((d = digitAt(p)) <= 9);
    }
    if (*p == 'e' || *p == 'E')
        return std::nullopt;
    pos = static_cast<std::size_t>(p - text);
    // A multiplication instead of the division where that rounds the same: the product in double
    // is within a few units of its last place of digits / 10^decimals, so it rounds to the same
    // float unless it lies that close to a point halfway between two floats.
    static constexpr double INVERSE_POW10[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
    const double product = static_cast<double>(digits) * INVERSE_POW10[decimals];
    // The 29 bits of a double's fraction below a float's 23; 2^28 there is halfway.
    constexpr std::uint64_t BELOW_FLOAT = (1ull << 29) - 1, HALF = 1ull << 28, NEAR = 64;
    const std::uint64_t below = std::bit_cast<std::uint64_t>(product) & BELOW_FLOAT;
    // The subtraction is unsigned as well: a value of below under HALF - NEAR wraps and fails the
    // test, so one comparison covers the band of 64 units on both sides of halfway. For "0.5"
    // below is 0, and the product is simply converted.
    float value = below - (HALF - NEAR) <= 2 * NEAR ? static_cast<float>(digits) / POW10[decimals]
                                                    : static_cast<float>(product);
    return negative ? -value : value;
}

}  // namespace

int JsonCursor::ReadInt() {
    std::size_t start = (Peek(), pos_);
    // Up to nine digits always fit; the text after them decides nothing unless it continues the
    // number, which the full path below reads (and rejects) as before.
    if (pos_ + 16 <= text_.size()) {
        const char* p = text_.data() + pos_;
        const bool negative = *p == '-';
        p += negative ? 1 : 0;
        auto digitAt = [](const char* q) {
            return static_cast<unsigned>(static_cast<unsigned char>(*q)) - '0';
        };
        unsigned d = digitAt(p);
        // A zero followed by another digit is not taken, which leaves such text to ReadNumberText.
        if (d <= 9 && (d != 0 || digitAt(p + 1) > 9)) {
            int value = static_cast<int>(d);
            int count = 1;
            // Stops on the first non-digit or after nine digits, with d and p on the character
            // that ended it. With the sign that is at most eleven bytes, within the sixteen
            // checked above.
            while ((d = digitAt(++p)) <= 9 && count < 9) {
                value = value * 10 + static_cast<int>(d);
                ++count;
            }
            // If d is still a digit here, the number has ten or more and may not fit an int. In
            // that case, or with a fraction or an exponent, pos_ has not moved and the full path
            // starts over.
            if (d > 9 && *p != '.' && *p != 'e' && *p != 'E') {
                pos_ = static_cast<std::size_t>(p - text_.data());
                return negative ? -value : value;
            }
        }
    }
    std::string_view t = ReadNumberText();
    int value = 0;
    // An integer parse stops at a point or an exponent, so "1.5" and "1e3" leave end short of the
    // text and are refused below, even where the value would be whole.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec == std::errc::result_out_of_range)
        FailAt(start, "integer " + std::string(t) + " is out of range");
    if (ec != std::errc() || end != t.data() + t.size())
        FailAt(start, "expected an integer but found " + std::string(t));
    return value;
}

// JSON numbers cannot express NaN or the infinities, so these three are accepted as strings;
// another string is an error. Plain numbers go through the two short paths and then the general
// one, and all of them round to the nearest float.
float JsonCursor::ReadFloat() {
    char c = Peek();
    std::size_t start = pos_;
    if (c == '"') {
        std::string s;
        ReadString(s);
        if (s == "NaN")
            return std::numeric_limits<float>::quiet_NaN();
        if (s == "Infinity")
            return std::numeric_limits<float>::infinity();
        if (s == "-Infinity")
            return -std::numeric_limits<float>::infinity();
        FailAt(start, "expected a number but found a string");
    }
    // ShortDecimalUnchecked has no bounds checks of its own, so this test is its precondition.
    // Nearer to the end, ShortDecimal does the same work with checks.
    if (pos_ + 24 <= text_.size()) {
        if (std::optional<float> quick = ShortDecimalUnchecked(text_.data(), pos_))
            return *quick;
    }
    if (std::optional<float> quick = ShortDecimal(text_, pos_))
        return *quick;
    std::string_view t = ReadNumberText();
    float value = 0.0f;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The same error code covers too large and too small, so a second parse as double tells them
    // apart: 1e-50 is below 1 and reads as zero, 1e50 fails. A number such as 1e-400 is out of
    // range for a double too, and there the negative exponent decides.
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow has no single-precision value.
        double d = 0.0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), d);
        bool tiny = (r.ec == std::errc() && std::fabs(d) < 1.0) ||
                    (r.ec == std::errc::result_out_of_range && t.find("e-") != t.npos) ||
                    (r.ec == std::errc::result_out_of_range && t.find("E-") != t.npos);
        if (!tiny)
            FailAt(start, "number " + std::string(t) + " is out of range");
        return t.front() == '-' ? -0.0f : 0.0f;
    }
    if (ec != std::errc() || end != t.data() + t.size())
        FailAt(start, "invalid number");
    return value;
}

// Compares whole words; substr is cut short at the end of the text, so "tru" there simply does not
// match. pos_ moves only on a match.
bool JsonCursor::ReadBool() {
    char c = Peek();
    if (c == 't' && text_.substr(pos_, 4) == "true") {
        pos_ += 4;
        return true;
    }
    if (c == 'f' && text_.substr(pos_, 5) == "false") {
        pos_ += 5;
        return false;
    }
    Fail("expected true or false but found " + Describe(pos_));
}

// Checks the syntax of the value while skipping it. The stack holds the closing character of each
// container still open, and the outer loop begins where a value is due: for object members the
// name and colon are consumed beforehand.
void JsonCursor::SkipValue() {
    // Iterative, so that deep nesting cannot exhaust the stack.
    std::vector<char> stack;
    for (;;) {
        char c = Peek();
        switch (c) {
            case '{':
            case '[': {
                ++pos_;
                // depth_ and the containers opened here count together towards the one limit.
                if (depth_ + stack.size() >= MAX_DEPTH)
                    Fail("nesting is too deep");
                char close = c == '{' ? '}' : ']';
                // An empty container is finished at once and not pushed. Otherwise "{}" would be
                // asked for a member name.
                if (Peek() == close) {
                    ++pos_;
                    break;
                }
                stack.push_back(close);
                if (close == '}') {
                    SkipString();
                    Expect(':', "':'");
                }
                // Goes straight to the first item, since no value is complete yet and the
                // separator loop below must not run.
                continue;
            }
            case '"':
                SkipString();
                break;
            case 't':
            case 'f':
                ReadBool();
                break;
            case 'n':
                if (!TryNull())
                    Fail("invalid literal");
                break;
            default:
                // Everything else lands here, so a stray character, a ']' after a trailing comma
                // or the end of the text is reported as a missing number.
                ReadNumberText();
                break;
        }
        // After a complete value: close finished containers, or move to the next item.
        for (;;) {
            if (stack.empty())
                return;
            char n = Peek();
            // Closing a container completes a value of its parent, so the loop checks again. In
            // [1,{"a":2}] the '}' and then the ']' are popped after the 2, and the empty stack
            // ends the skip.
            if (n == stack.back()) {
                ++pos_;
                stack.pop_back();
                continue;
            }
            if (n != ',') {
                Fail(std::string("expected ',' or '") + stack.back() + "' but found " +
                     Describe(pos_));
            }
            ++pos_;
            // After a comma in an object a name must follow, so {"a":1,} fails in SkipString at
            // the brace.
            if (stack.back() == '}') {
                SkipString();
                Expect(':', "':'");
            }
            break;
        }
    }
}

}  // namespace hf::mapdata::internal
