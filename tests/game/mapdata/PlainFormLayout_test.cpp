// The plain reader takes shortcuts for text laid out as the writer lays it out (members in their
// order, each line indented as its neighbours): any other layout of the same values must read
// the same, and text that is cut short must still fail as malformed.
#include <bit>
#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/mapdata/MapError.h"
#include "game/mapdata/MapRecords.h"
#include "game/mapdata/TestFiles.h"

namespace hf::mapdata {
namespace {

using test::ReadTestFile;

// Enough white space after a text for every shortcut's look ahead to fit inside it.
const std::string PADDING = "\n" + std::string(70, ' ') + "\n";

// Applies `f` to each byte outside string literals, keeping strings as they are.
std::string OutsideStrings(const std::string& text,
                           const std::function<void(std::string&, char)>& f) {
    // `f` appends what it wants for a byte, or nothing to drop it. Quotes are copied here and not
    // passed to `f`, so it cannot damage the borders of a string.
    std::string out;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            out.push_back(c);
            // An escape is copied as a pair. Otherwise the quote in `\"` would be taken for the
            // end of the string, and the text after it would be changed as if it stood outside.
            if (c == '\\' && i + 1 < text.size())
                out.push_back(text[++i]);
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            out.push_back(c);
            inString = true;
        } else {
            f(out, c);
        }
    }
    return out;
}

// Rewrites the indentation of every line: `indent(line, spaces)` gives the new one.
std::string Reindent(const std::string& text,
                     const std::function<std::string(std::size_t, std::size_t)>& indent) {
    // Counts only leading spaces, which is how the fixture is indented. Lines are numbered from 0,
    // and their content and line breaks are copied unchanged.
    std::string out;
    std::size_t line = 0, i = 0;
    while (i < text.size()) {
        std::size_t spaces = 0;
        while (i + spaces < text.size() && text[i + spaces] == ' ')
            ++spaces;
        out += indent(line++, spaces);
        i += spaces;
        std::size_t end = text.find('\n', i);
        // The line break belongs to the line it ends, so the next round starts at the first
        // character of the next line. A last line without a break runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        out.append(text, i, end - i);
        i = end;
    }
    return out;
}

// The search goes on behind each match and does not look at the replacement, so "\n" can become
// "\n\n" without looping. `from` must not be empty: an empty match would leave `i` where it is and
// the loop would not end.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t i = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, i)) {
        out.append(text, i, at - i).append(to);
        i = at + from.size();
    }
    return out.append(text, i, std::string::npos);
}

TEST(PlainFormLayout, AnyLayoutOfTheSameValuesReadsTheSame) {
    const std::string canonical = ReadTestFile("fixture.json");
    const std::string expected = [&] {
        World w = World::Read(canonical);
        return World::Write(w);
    }();
    // The fixture must already be laid out exactly as the writer does it. Only then is each case
    // below a departure from that layout, and `expected` the right result for all of them.
    ASSERT_EQ(expected, canonical);
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"minified", OutsideStrings(canonical,
                                    [](std::string& out, char c) {
                                        // Spaces and line breaks go only where they stand outside
                                        // strings, so names and texts keep theirs.
                                        if (c != ' ' && c != '\n')
                                            out.push_back(c);
                                    })},
        {"CRLF line ends", ReplaceAll(canonical, "\n", "\r\n")},
        {"tab indentation",
         Reindent(canonical, [](std::size_t, std::size_t n) { return std::string(n / 2, '\t'); })},
        {"wider indentation",
         Reindent(canonical, [](std::size_t, std::size_t n) { return std::string(n * 2, ' '); })},
        {"jagged indentation",
         Reindent(canonical,
                  [](std::size_t line, std::size_t) { return std::string(line * 7 % 40, ' '); })},
        {"indentation past 32 spaces",
         Reindent(canonical, [](std::size_t, std::size_t n) { return std::string(n + 31, ' '); })},
        {"tab then spaces", Reindent(canonical,
                                     [](std::size_t, std::size_t n) {
                                         // One character more than before, so that a line without
                                         // indentation gets its tab too.
                                         std::string indent(n + 1, ' ');
                                         indent[0] = '\t';
                                         return indent;
                                     })},
        {"blank lines", ReplaceAll(canonical, "\n", "\n\n")},
        {"white space around colons", ReplaceAll(canonical, "\": ", "\"\t :  ")},
        {"trailing spaces on lines", ReplaceAll(canonical, "\n", "  \n")},
        {"member names in another case", ReplaceAll(ReplaceAll(canonical, "\"x\":", "\"X\":"),
                                                    "\"objectName\":", "\"OBJECTNAME\":")},
        {"escaped member names", ReplaceAll(ReplaceAll(canonical, "\"y\":", "\"\\u0079\":"),
                                            "\"angle\":", "\"an\\u0067le\":")},
        {"tag spelt as in memory", ReplaceAll(canonical, "\"_type\":", "\"$type\":")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A replacement that matched nothing would leave the text as it was, and the case would
        // pass without testing anything.
        ASSERT_NE(c.text, canonical);
        // The padded text lets a shortcut look ahead without reaching the end; the bare one makes
        // it stop near the end. Both must read the same.
        for (const std::string& text : {c.text, c.text + PADDING}) {
            World w = World::Read(text);
            EXPECT_EQ(World::Write(w), expected);
        }
    }
}

TEST(PlainFormLayout, MembersOutOfOrderOrMissingStillLand) {
    // Each text holds a vector in the floor's position, and the value it must read as.
    struct Case {
        const char* members;
        float x, y;
    };
    // A missing member stays 0. When one appears twice the last value wins, even if the two names
    // differ in case: `"x": 1, "X": 4` reads as 4. Names that merely resemble a member, such as
    // "xx" or "y " with a space, are skipped. So is the nested object under "z", whose own x and y
    // must not reach the vector.
    const Case cases[] = {
        {R"("x": 1, "y": 2)", 1, 2},
        {R"("y": 2, "x": 1)", 1, 2},
        {R"("y": 2)", 0, 2},
        {R"("x": 1, "x": 3)", 3, 0},
        {R"("x": 1, "z": 9, "y": 2)", 1, 2},
        {R"("z": {"x": 5, "y": 6}, "y": 2, "x": 1)", 1, 2},
        {R"("X": 1, "Y": 2)", 1, 2},
        {R"("x": 1, "X": 4)", 4, 0},
        {R"("xx": 7, "x": 1, "y ": 7, "y": 2)", 1, 2},
        {R"("\u0078": 1, "y": 2)", 1, 2},
        {R"("_type": 5, "x": 1, "y": 2)", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        // The line breaks and indentation around the members follow the writer's style, so the
        // reader starts on its fast path and has to leave it when the members do not fit.
        const std::string text = "{\n  \"worldData\": [\n    {\n      \"position\": {\n        " +
                                 std::string(c.members) + "\n      }\n    }\n  ]\n}";
        for (const std::string& t : {text, text + PADDING}) {
            World w = World::Read(t);
            EXPECT_EQ(w.worldData.at(0).position.x, c.x);
            EXPECT_EQ(w.worldData.at(0).position.y, c.y);
        }
    }
}

TEST(PlainFormLayout, SettingsMembersOutOfOrderStillLand) {
    // The tag comes first in every case, and it selects the record type that the other members are
    // read into.
    const std::string tag = R"("_type": "Hollowfen.Gameplay.World.Data.DoorData, Hollowfen")";
    struct Case {
        std::string members;
        const char* keyName;
        const char* keyID;
    };
    const Case cases[] = {
        {tag + R"(, "keyName": "A", "keyID": "k")", "A", "k"},
        {tag + R"(, "keyID": "k", "keyName": "A")", "A", "k"},
        {tag + R"(, "KEYID": "k", "keyname": "A")", "A", "k"},
        {tag + R"(, "keyID": "k", "_type": "x", "keyName": "A")", "A", "k"},
        {tag + R"(, "key\u004eame": "A")", "A", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        const std::string text =
            "{\"worldData\": [{\"props\": [{\n  \"objectData\": {\n    " + c.members + "\n  }}]}]}";
        for (const std::string& t : {text, text + PADDING}) {
            World w = World::Read(t);
            const auto* door = w.worldData.at(0).props.at(0).objectData.As<DoorData>();
            // Stops here if the tag did not lead to a DoorData, since the next checks read through
            // the pointer.
            ASSERT_NE(door, nullptr);
            // The "<null>" makes a name that was not read visible in the failure text. For
            // `keyID`, a missing value and an empty one count as the same.
            EXPECT_EQ(door->keyName.value_or("<null>"), c.keyName);
            EXPECT_EQ(door->keyID.value_or(""), c.keyID);
        }
    }
}

// Line and column of the end of `text`.
std::pair<std::size_t, std::size_t> EndOf(const std::string& text) {
    std::size_t line = 1, column = 1;
    for (char c : text) {
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

TEST(PlainFormLayout, TextCutShortAnywhereFailsWithinWhatIsThere) {
    const std::string text = ReadTestFile("fixture.json");
    // Starts with the empty text and ends one byte short of the whole. Since even the last cut
    // must fail, the fixture has to end with its closing brace and no line break after it.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        const std::string prefix = text.substr(0, cut);
        // With padding the text goes on after the cut, but only with white space, which cannot
        // complete the JSON. Shortcuts that look ahead then run into blanks instead of the end.
        for (const std::string& t : {prefix, prefix + PADDING}) {
            const auto [line, column] = EndOf(t);
            try {
                World::Read(t);
                // Reached only if Read did not throw.
                ADD_FAILURE() << "a text cut after " << cut << " bytes was read";
            } catch (const MapReadError& e) {
                // The error stands inside the text or right at its end, never past it.
                EXPECT_GE(e.line(), 1u) << e.what();
                // On an earlier line any column will do. On the last line the column may be at
                // most the one just after the final byte.
                EXPECT_TRUE(e.line() < line || (e.line() == line && e.column() <= column))
                    << "cut after " << cut << ": " << e.what();
            }
        }
    }
}

TEST(PlainFormLayout, IntegersFollowedByIndentation) {
    // Each text stands for the floor's width, followed by a line break and indentation; `error`
    // is a part of the message when it must not read.
    struct Case {
        const char* text;
        int width;
        const char* error;
    };
    // The value starts at column 25 of the text built below, which is the column the messages
    // name. In "01" the zero is a complete number by itself, so the error points at the 1 in
    // column 26. The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an
    // int.
    const Case cases[] = {
        {"0", 0, nullptr},
        {"-0", 0, nullptr},
        {"7", 7, nullptr},
        {"123456789", 123456789, nullptr},
        {"-123456789", -123456789, nullptr},
        {"1234567890", 1234567890, nullptr},
        {"2147483647", 2147483647, nullptr},
        {"-2147483648", -2147483647 - 1, nullptr},
        {"2147483648", 0, "integer 2147483648 is out of range at line 1, column 25"},
        {"01", 0, "expected ',' or '}' but found '1' at line 1, column 26"},
        {"1.5", 0, "expected an integer but found 1.5 at line 1, column 25"},
        {"1e2", 0, "expected an integer but found 1e2"},
        {"1E2", 0, "expected an integer but found 1E2"},
        {"-", 0, "expected a number but found '-'"},
        {"-x", 0, "expected a number but found '-'"},
        {"x", 0, "expected a number but found 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // PADDING puts a line break and 70 spaces straight after the number, and the closing
        // brackets follow on a line of their own.
        const std::string text =
            R"({"worldData":[{"width": )" + std::string(c.text) + PADDING + "}]}";
        try {
            World w = World::Read(text);
            // Fails when a text that should have been rejected was read.
            EXPECT_EQ(c.error, nullptr);
            EXPECT_EQ(w.worldData.at(0).width, c.width);
        } catch (const MapReadError& e) {
            // Fails on an error that was not expected, and must end the test there because find()
            // on the next line needs a text and not null.
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// `digits` with its last `decimals` digits after a decimal point ("0.05" for 5 and 2).
std::string Decimal(std::uint32_t digits, std::size_t decimals) {
    std::string t = std::to_string(digits);
    if (decimals == 0)
        return t;
    // Fills up with zeros until one digit is left for the place before the point. For 5 with 2
    // decimals, "5" becomes "005", the point goes after the first digit, and the result is "0.05".
    // 1234 with 2 decimals needs no zeros and gives "12.34".
    if (t.size() <= decimals)
        t = std::string(decimals + 1 - t.size(), '0') + t;
    const std::size_t point = t.size() - decimals;
    return t.substr(0, point) + "." + t.substr(point);
}

TEST(PlainFormLayout, DecimalsFollowedByIndentationReadAsTheirNearestFloat) {
    // Every decimal of up to four digits with up to seven decimals, and random longer ones, as
    // the writer lays them out: a line break and more text after each.
    std::vector<std::string> texts;
    for (int digits = 0; digits < 10000; ++digits) {
        for (int decimals = 0; decimals <= 7; ++decimals) {
            std::string t =
                Decimal(static_cast<std::uint32_t>(digits), static_cast<std::size_t>(decimals));
            // Every third number gets a minus sign, 0 included, so "-0" and "-0.00" are among the
            // texts.
            texts.push_back(digits % 3 == 0 ? "-" + t : t);
        }
    }
    std::uint32_t seed = 777;
    // Unsigned arithmetic wraps at 32 bits, which is well defined, and the seed is fixed, so every
    // run tests the same numbers.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 20000; ++i) {
        // At most seven digits, with zero to seven decimals chosen below.
        const std::uint32_t digits = next() % 10000000u;
        texts.push_back(Decimal(digits, static_cast<std::size_t>(next() % 8)));
    }
    // All 100,000 numbers go into one text, each as the x of its own floor, so a single Read
    // covers them. The first floor is written compactly, the others with the writer's line breaks.
    // Read itself sets no limit on the number of floors.
    std::string text = "{\"worldData\":[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        text += (i ? ",\n      {\"index\": 0, \"position\": {\n        \"x\": "
                   : "{\"position\":{\"x\":") +
                texts[i] + "\n      }}";
    text += "]}";
    World w = World::Read(text);
    // The loop below indexes both vectors with the same `i`, so their sizes must match.
    ASSERT_EQ(w.worldData.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        float expected = 0.0f;
        // from_chars gives the float nearest to the decimal text and serves as the reference for
        // the reader's own conversion.
        std::from_chars(texts[i].data(), texts[i].data() + texts[i].size(), expected);
        // Compares bits and not values, so an error in the last place shows, and so does a lost
        // sign: -0.0 and 0.0 are equal as floats but differ in their bits.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(w.worldData[i].position.x),
                  std::bit_cast<std::uint32_t>(expected))
            << texts[i];
    }
}

}  // namespace
}  // namespace hf::mapdata
