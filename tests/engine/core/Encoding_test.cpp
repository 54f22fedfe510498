/*
 * Fixes the exact output of the text conversions, the MD5 digest and the string helpers, with
 * tables of inputs that include malformed UTF-8. The functions are called directly and share no
 * state between cases.
 */
#include "engine/core/Encoding.h"

#include <gtest/gtest.h>

#include "engine/core/Md5.h"
#include "engine/core/Strings.h"

namespace hf {
namespace {

TEST(Encoding, AsciiEncoderReplacesEveryCodeUnitAbove127) {
    struct Case {
        const char* name;
        std::string input;
        std::string ascii;
    };
    // One question mark stands for each UTF-16 unit, so a four-byte character, a surrogate pair,
    // gives two. A cut-off sequence counts once, while each byte of an overlong form counts
    // separately. Some literals are split because a following b or 5 would be read as part of the
    // hex escape.
    const Case cases[] = {
        {"plain", "map {\"a\": 1}\n", "map {\"a\": 1}\n"},
        {"two-byte letter", "caf\xC3\xA9", "caf?"},
        {"three-byte letter",
         "\xE2\x82\xAC"
         "5",
         "?5"},
        {"outside the BMP gives two",
         "a\xF0\x9F\x98\x80"
         "b",
         "a??b"},
        {"stray continuation byte",
         "a\x80"
         "b",
         "a?b"},
        {"invalid lead byte", "\xFF\xFE", "??"},
        {"truncated sequence at the end", "ab\xE2\x82", "ab?"},
        {"truncated sequence before ASCII", "\xE2\x82x", "?x"},
        {"overlong encoding", "\xC0\xAF", "??"},
        {"encoded surrogate", "\xED\xA0\x80", "???"},
        {"DEL stays", "\x7F", "\x7F"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeAscii(c.input), c.ascii);
    }
}

TEST(Encoding, Utf16RoundTripOfValidText) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    std::u16string units = Utf8ToUtf16(text);
    EXPECT_EQ(units, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(units), text);
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), std::u16string(1, char16_t(0xFFFD)));
}

TEST(Md5Test, KnownDigestsInUpperCaseHex) {
    struct Case {
        std::string input;
        const char* hex;
    };
    // The last input is given its length, so the digest covers the zero byte and what follows it.
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6"},
        {std::string("a\0b", 3), "70350F6027BCE3713F6B76473084309B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Md5HexUpper(c.input), c.hex);
    }
}

TEST(Strings, TrimAndCaseInsensitiveCompare) {
    EXPECT_EQ(Trim("  x \t\n"), "x");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_TRUE(EqualsIgnoreCase("MapEditorScene", "mapeditorSCENE"));
    EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
    // Names that compare equal ignoring case must hash alike, or a hash map keyed by them would
    // miss entries.
    EXPECT_EQ(CaseInsensitiveHash{}("Lamp"), CaseInsensitiveHash{}("LAMP"));
}

}  // namespace
}  // namespace hf
