#pragma once
// A strict pull reader over JSON text (RFC 8259) for the map readers: no DOM, member order kept,
// numbers handed over as their raw text. Every failure throws MapReadError with line and column.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/mapdata/MapError.h"

namespace hf::mapdata::internal {

// A member name as the writer puts it: quoted and followed by its colon, padded to 32 bytes so
// that it compares against the text in one go. `size` is 0 for a name that cannot stand for
// itself that way (too long, or holding a byte that reading would change or stop at).
struct QuotedKey {
    std::array<char, 32> text{};
    std::uint32_t size = 0;
    // The low `size` bits set.
    std::uint32_t mask = 0;
};

// The quoted form of `name` without checking it.
constexpr QuotedKey MakeRawQuotedKey(std::string_view name) {
    QuotedKey k;
    k.text[0] = '"';
    for (std::size_t i = 0; i < name.size(); ++i)
        k.text[i + 1] = name[i];
    k.text[name.size() + 1] = '"';
    k.text[name.size() + 2] = ':';
    k.size = static_cast<std::uint32_t>(name.size() + 3);
    k.mask = k.size >= 32 ? ~0u : (1u << k.size) - 1;
    return k;
}

constexpr QuotedKey MakeQuotedKey(std::string_view name) {
    QuotedKey k;
    if (name.size() + 3 > k.text.size())
        return k;
    for (char ch : name) {
        auto b = static_cast<unsigned char>(ch);
        if (b == '"' || b == '\\' || b == '_' || b < 0x20 || b >= 0x80)
            return k;
    }
    return MakeRawQuotedKey(name);
}

template <std::size_t N>
constexpr std::array<QuotedKey, N> MakeQuotedKeys(const std::string_view (&names)[N]) {
    std::array<QuotedKey, N> keys{};
    for (std::size_t i = 0; i < N; ++i)
        keys[i] = MakeQuotedKey(names[i]);
    return keys;
}

class JsonCursor {
public:
    // Deepest nesting accepted; deeper text is rejected instead of exhausting the stack.
    static constexpr std::size_t MAX_DEPTH = 512;

    // Reads `text` (not owned; must outlive the cursor). With `replaceTags` every "_type" inside
    // strings and member names reads as "$type", which equals replacing it in the whole text.
    JsonCursor(std::string_view text, bool replaceTags) : text_(text), replaceTags_(replaceTags) {}

    // Skips white space and returns the next byte, or '\0' at the end of the text.
    char Peek() {
        // No white space byte is above ' '; the one space after a member's colon is common.
        const std::size_t n = text_.size();
        const char* p = text_.data();
        if (pos_<n&& static_cast<unsigned char>(p[pos_])> ' ')
            return p[pos_];
        if (pos_ + 1 < n && p[pos_] == ' ' && static_cast<unsigned char>(p[pos_ + 1]) > ' ')
            return p[++pos_];
        return PeekAfterWs();
    }
    // Consumes `c` after white space or fails naming what was expected.
    void Expect(char c, std::string_view what) {
        if (Peek() != c)
            FailExpected(what);
        ++pos_;
    }
    // Fails unless only white space is left.
    void ExpectEnd();

    // Consumes "null" when it comes next and returns true.
    bool TryNull();

    // Starts an object; call NextMember until it returns false.
    void BeginObject() { Expect('{', "'{'"); }
    // Reads the next member name and its ':' into `key`; false (and the '}' consumed) at the end.
    // `first` must start true for each object. The name is a view of the text, or of a buffer of
    // the cursor when it had to be decoded (KeyIsDecoded); that buffer holds only until the next
    // member name is read.
    bool NextMember(bool& first, std::string_view& key) {
        if (!NextMemberStart(first))
            return false;
        ReadMemberName(key);
        return true;
    }
    // NextMember for a reader that knows which name most likely comes next: when the text holds
    // exactly `expected` there, `hit` is set and `key` is left alone; otherwise the name is read
    // into `key` as NextMember does.
    bool NextMember(bool& first, std::string_view& key, const QuotedKey& expected, bool& hit) {
        if (!NextMemberStart(first))
            return false;
        hit = expected.size != 0 && TryQuotedKey(expected);
        if (!hit)
            ReadMemberName(key);
        return true;
    }
    // The type tag's member name as it stands in the text ("_type" where tags are replaced).
    const QuotedKey& TypeTagKey() const {
        static constexpr QuotedKey REPLACED = MakeRawQuotedKey("_type");
        static constexpr QuotedKey PLAIN = MakeRawQuotedKey("$type");
        return replaceTags_ ? REPLACED : PLAIN;
    }
    // True when `key` (from NextMember) lives in the cursor's buffer rather than in the text.
    bool KeyIsDecoded(std::string_view key) const { return key.data() == keyBuffer_.data(); }
    // Starts an array; call NextElement until it returns false.
    void BeginArray() { Expect('[', "'['"); }
    // Moves to the next element; false (and the ']' consumed) at the end.
    bool NextElement(bool& first);

    // Reads a string value into `out` (UTF-8; invalid bytes become U+FFFD).
    void ReadString(std::string& out);
    // Reads a string value as a view of the text when it reads as its raw bytes (no escape, no
    // invalid UTF-8, no replaced tag); otherwise decodes it into `buffer` and views that.
    std::string_view ReadStringView(std::string& buffer);
    // Checks a string value's syntax and moves past it without keeping its text.
    void SkipString();
    // Reads a 32-bit signed integer literal.
    int ReadInt();
    // Reads a number (or the strings "NaN", "Infinity", "-Infinity") as a single-precision float.
    float ReadFloat();
    // Reads true or false.
    bool ReadBool();
    // Skips one value of any kind, checking its syntax.
    void SkipValue();

    // Byte offset of the next unread byte.
    std::size_t Offset() const { return pos_; }
    // The text from the next unread byte on, for a caller that reads a value of its own kind
    // straight from it, and moves past what it read with Consume.
    std::string_view Remaining() const { return text_.substr(pos_); }
    void Consume(std::size_t bytes) { pos_ += bytes; }
    // Throws MapReadError with the position of `offset`.
    [[noreturn]] void FailAt(std::size_t offset, std::string reason) const;
    // Throws MapReadError at the current position.
    [[noreturn]] void Fail(std::string reason) const { FailAt(pos_, std::move(reason)); }

    // Nesting bookkeeping for the record readers (objects and arrays they enter).
    void Enter() {
        if (++depth_ > MAX_DEPTH)
            Fail("nesting is too deep");
    }
    void Leave() { --depth_; }

private:
    // Consumes a separating ',' when `first` is false and stops before the member name; false
    // (and the '}' consumed) at the end of the object.
    bool NextMemberStart(bool& first) {
        char c = Peek();
        if (c == '}') {
            ++pos_;
            return false;
        }
        if (!first) {
            if (c != ',')
                FailSeparator('}');
            ++pos_;
            Peek();
        }
        first = false;
        return true;
    }
    [[noreturn]] void FailSeparator(char close) const;
    [[noreturn]] void FailExpected(std::string_view what) const;
    // Reads the member name at the current position and its ':'.
    void ReadMemberName(std::string_view& key);
    // Consumes `key` when the text holds exactly its bytes at the current position.
    bool TryQuotedKey(const QuotedKey& key);
    // Peek past any other white space: most often a line break and the indentation of the
    // line before.
    char PeekAfterWs();
    // At a line break: skips it and the spaces after it when only spaces follow up to a byte
    // that is not white space; false (nothing consumed) otherwise.
    bool SkipLineBreak();
    void SkipWs();
    // Offset of the first byte at or after `from` that ends a run of plain string bytes: a
    // quote, a backslash, a control or non-ASCII byte, or "_" when tags are replaced.
    std::size_t PlainRunEnd(std::size_t from) const;
    std::string_view ReadNumberText();
    std::string Describe(std::size_t offset) const;

    std::string_view text_;
    bool replaceTags_;
    // A member name that had to be decoded (escapes, replaced tag, invalid UTF-8).
    std::string keyBuffer_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    // Spaces after the last line break skipped, and how many more one level of nesting adds.
    std::size_t indent_ = 0;
    std::size_t step_ = 2;
};

inline bool JsonCursor::TryQuotedKey(const QuotedKey& key) {
    const char* p = text_.data() + pos_;
#if defined(__SSE2__)
    if (pos_ + 32 <= text_.size()) {
        const auto* k = reinterpret_cast<const __m128i*>(key.text.data());
        __m128i lo = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                    _mm_loadu_si128(k));
        __m128i hi = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                                    _mm_loadu_si128(k + 1));
        auto same = static_cast<std::uint32_t>(_mm_movemask_epi8(lo)) |
                    static_cast<std::uint32_t>(_mm_movemask_epi8(hi)) << 16;
        if ((same & key.mask) != key.mask)
            return false;
        pos_ += key.size;
        return true;
    }
#endif
    if (text_.size() - pos_ < key.size || std::memcmp(p, key.text.data(), key.size) != 0)
        return false;
    pos_ += key.size;
    return true;
}

inline bool JsonCursor::SkipLineBreak() {
    const std::size_t n = text_.size();
    const char* p = text_.data();
#if defined(__SSE2__)
    if (pos_ + 33 <= n) {
        const __m128i space = _mm_set1_epi8(' ');
        const auto* v = reinterpret_cast<const __m128i*>(p + pos_ + 1);
        auto spaces = static_cast<std::uint32_t>(
                          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(v), space))) |
                      static_cast<std::uint32_t>(
                          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(v + 1), space)))
                          << 16;
        // The indentation checked rather than searched for: a line after a ',' is indented as
        // the line before, one after an opening bracket by one step more, any other (the end
        // of an object or array follows) by one step less.
        const char before = pos_ > 0 ? p[pos_ - 1] : ',';
        std::size_t guess = indent_;
        if (before == '{' || before == '[')
            guess += step_;
        else if (before != ',')
            guess -= step_;
        if (guess < 32) {
            std::uint32_t want = (1u << guess) - 1;
            if ((spaces & (want | 1u << guess)) == want &&
                static_cast<unsigned char>(p[pos_ + 1 + guess]) > ' ') {
                indent_ = guess;
                pos_ += 1 + guess;
                return true;
            }
        }
        auto run = static_cast<std::size_t>(std::countr_one(spaces));
        if (run < 32 && static_cast<unsigned char>(p[pos_ + 1 + run]) > ' ') {
            if ((before == '{' || before == '[') && run > indent_)
                step_ = run - indent_;
            indent_ = run;
            pos_ += 1 + run;
            return true;
        }
        return false;
    }
#endif
    std::size_t i = pos_ + 1;
    while (i < n && p[i] == ' ')
        ++i;
    if (i >= n || static_cast<unsigned char>(p[i]) <= ' ')
        return false;
    pos_ = i;
    return true;
}

// Appends the UTF-8 form of code point `cp` (must be a scalar value) to `out`.
void AppendUtf8(std::string& out, std::uint32_t cp);
// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not valid UTF-8;
// `invalidLength` receives how many bytes one replacement character stands for.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i, std::size_t& invalidLength);

}  // namespace hf::mapdata::internal
