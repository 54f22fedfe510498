/*
 * Checks the packed form of a map, in which an outer JSON record carries the map info in clear and
 * everything else as base64 text of a second JSON document, the payload. Small helpers build such
 * texts by hand and turn a rejected read into its message, so the tests can feed in layouts and
 * faults that the writer would not produce. Round trips start from the fixture, go through
 * WorldRaw and are compared in the plain form that World writes. The later tests cover the map
 * hash, which is taken over the text and not over the values, and the compact text form of
 * MapInfo. No state is shared between tests.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Encoding.h"

#include "game/mapdata/MapError.h"
#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PackedMap.h"
#include "game/mapdata/TestFiles.h"
#include "game/mapdata/internal/AsciiText.h"
#include "game/mapdata/internal/Base64.h"

namespace hf::mapdata {
namespace {

using internal::Base64Decode;
using internal::Base64Encode;
using test::ReadTestFile;

// `mapInfo` is inserted as raw JSON, while the payload is encoded without any check, so it may
// hold malformed JSON or invalid UTF-8. Base64 text contains no quote or backslash and needs no
// escaping.
std::string Packed(const std::string& mapInfo, const std::string& payload) {
    return R"({"mapInfo":)" + mapInfo + R"(,"data":")" + Base64Encode(payload) + "\"}";
}

// Only a MapReadError is turned into text; any other exception escapes and fails the test. The
// text for a successful read contains none of the expected message parts, so a faulty map that
// reads fails its case.
std::string PackedReadError(const std::string& text) {
    try {
        WorldRaw::Read(text);
    } catch (const MapReadError& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(PackedForm, Base64MatchesTheStandardVectors) {
    const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (auto [plain, encoded] : cases) {
        // The plain texts run from zero to six bytes and so cover each padding: none, one '=' and
        // two.
        EXPECT_EQ(Base64Encode(plain), encoded);
        EXPECT_EQ(Base64Decode(encoded), std::string(plain));
    }
    // White space may stand anywhere, also inside a group and between the '='.
    const std::pair<const char*, const char*> spaced[] = {{"Zm9v\r\nYmFy", "foobar"},
                                                          {" Zm 9v\tYm\nFy ", "foobar"},
                                                          {"Zg= =", "f"},
                                                          {"Zm8=\n", "fo"},
                                                          {"\n\n", ""}};
    for (auto [encoded, plain] : spaced)
        EXPECT_EQ(Base64Decode(encoded), std::string(plain)) << encoded;
    // Covers padding that is missing, too short or too long, characters after the padding, and
    // bytes outside the alphabet, including one above 0x7F. The decoder returns no value for them
    // and does not hand back the part it could read.
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v!mFy", "=Zg=", "Zg==Zg==", "Zm9v=", "Zm9vY",
                            "Zm8=A", "Zm9v\x80mFy", "Zm9vYmF\"", "Zm9v===="})
        EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;

    // A long text, as one line and broken every 76 characters, with every byte value.
    std::string bytes;
    // 7 is odd, so `i * 7` runs through all 256 byte values in each stretch of 256. Adding `i /
    // 256` shifts every stretch by one: byte 0 is 0 and byte 256 is 1, so the stretches are not
    // copies of each other.
    for (int i = 0; i < 3000; ++i)
        bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
    std::string encoded = Base64Encode(bytes), broken;
    // substr stops at the end of the text, so the last line may be shorter. It gets a line break
    // as well, which the decoder has to accept after the final group.
    for (std::size_t i = 0; i < encoded.size(); i += 76)
        broken += encoded.substr(i, 76) + "\r\n";
    EXPECT_EQ(Base64Decode(encoded), bytes);
    EXPECT_EQ(Base64Decode(broken), bytes);
}

TEST(PackedForm, EscapedDataStringStillReads) {
    // A JSON writer may escape the slash of the base64 alphabet.
    std::string payload = "{\"worldData\":[{\"ambientName\":\"a?b?c?d?e?f?\"}]}";
    std::string data = Base64Encode(payload);
    // Guards the test itself: without a slash in the data the escaping below would change nothing.
    // A '?' that falls third in a group of three bytes ends in six set bits, which base64 writes
    // as '/'.
    ASSERT_NE(data.find('/'), std::string::npos);
    std::string escaped;
    for (char c : data)
        escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    World w = WorldRaw::Read(R"({"mapInfo":{},"data":")" + escaped + "\"}");
    EXPECT_EQ(w.worldData.at(0).ambientName, "a?b?c?d?e?f?");
}

TEST(PackedForm, PayloadRoundTripsThroughTheOuterRecord) {
    World world = World::Read(ReadTestFile("fixture.json"));
    std::string payload = WorldRawData::Write(world);
    // The payload opens directly with the floors. The map info is left out because the outer
    // record carries it.
    EXPECT_EQ(payload.rfind("{\n  \"worldData\": [", 0), 0u);
    EXPECT_EQ(payload.find("mapInfo"), std::string::npos);
    // Holds for the whole payload, including the text of a note that contains "$type". The writer
    // spells it "_type" everywhere and the reader turns it back, which is why the note's content
    // is compared below.
    EXPECT_EQ(payload.find("$type"), std::string::npos);
    EXPECT_NE(payload.find("\"_type\": \"Hollowfen.Gameplay.World.Data.LightData, Hollowfen\""),
              std::string::npos);
    EXPECT_EQ(WorldRaw::EncodePayload(world), Base64Encode(payload));

    std::string outer = WorldRaw::Write(world);
    World back = WorldRaw::Read(outer);
    // The worlds are compared through their plain text, which covers every written field without a
    // comparison for each record type.
    EXPECT_EQ(World::Write(back), World::Write(world));
    EXPECT_EQ(back.worldData[0].props[2].objectData.As<NoteData>()->content,
              "Whoever reads the $type of this note:\tpray ✝ 🕯\x01");
}

TEST(PackedForm, OuterMapInfoWinsAndOuterTextIsNotReplaced) {
    std::string payload =
        R"({"mapInfo":{"mapName":"inner"},"worldData":[{"width":9}],"playerSpawnPoints":[]})";
    // The payload carries a map info of its own, named "inner", which must be ignored. The outer
    // name contains "_type" and keeps it, since only the payload has its tags respelt.
    World w =
        WorldRaw::Read(Packed(R"({"mapName":"outer _type","mapID":"m1","upvotes":3})", payload));
    EXPECT_EQ(w.mapInfo.mapName, "outer _type");
    EXPECT_EQ(w.mapInfo.mapID, "m1");
    EXPECT_EQ(w.mapInfo.upvotes, 3);
    ASSERT_EQ(w.worldData.size(), 1u);
    EXPECT_EQ(w.worldData[0].width, 9);
    EXPECT_TRUE(w.playerSpawnPoints.empty());
}

TEST(PackedForm, PayloadTagsFollowThePlainRules) {
    // The tag names "Any" after the comma where the writer puts "Hollowfen", and the record is
    // still found: the part before the comma decides.
    WorldRawData raw = WorldRawData::Read(
        R"({"worldData":[{"props":[{"objectData":{"_type":"Hollowfen.Gameplay.World.Data.KeyData, Any","keyID":"k _type"}}]}]})");
    const KeyData* key = raw.worldData.at(0).props.at(0).objectData.As<KeyData>();
    ASSERT_NE(key, nullptr);
    // The respelling works on the text of the payload and does not tell tags from values, so
    // "_type" inside this value changes too.
    EXPECT_EQ(key->keyID, "k $type");
}

TEST(PackedForm, InvalidUtf8InThePayloadBecomesReplacementCharacters) {
    // The bytes FF and FE cannot occur in UTF-8. Each becomes one U+FFFD, written EF BF BD, and
    // the read goes on instead of failing.
    World w = WorldRaw::Read(Packed("{}", "{\"worldData\":[{\"ambientName\":\"a\xFF\xFE z\"}]}"));
    EXPECT_EQ(w.worldData.at(0).ambientName, "a\xEF\xBF\xBD\xEF\xBF\xBD z");
}

TEST(PackedForm, FailuresCarryTheirReason) {
    struct Case {
        std::string text;
        // Only part of the message is compared. The prefix "packed data:" marks errors found
        // inside the payload; errors of the outer record come without it.
        const char* part;
    };
    // "e30" is the encoding of "{}" without its closing '=', so it fails as base64 before any JSON
    // is read. Absent data and null data give the same message.
    const Case cases[] = {
        {"{\"mapInfo\":{}", "expected ',' or '}'"},
        {R"({"mapInfo":{}})", "the packed map has no data"},
        {R"({"mapInfo":{},"data":null})", "the packed map has no data"},
        {R"({"mapInfo":{},"data":"%%%%"})", "not valid base64"},
        {R"({"mapInfo":{},"data":"e30"})", "not valid base64"},
        {R"({"mapInfo":{},"data":5})", "expected a string"},
        {Packed("{}", "{\"worldData\":[}"), "packed data: expected"},
        {Packed("{}", "{\"worldData\":[{\"props\":[{\"objectData\":{\"_type\":\"Nope\"}}]}]}"),
         "packed data: type tag 'Nope' names no known record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string message = PackedReadError(c.text);
        EXPECT_NE(message.find(c.part), std::string::npos) << message;
    }
}

TEST(MapHash, DigestsTheAsciiEncodedText) {
    struct Case {
        std::string text;
        const char* hash;
    };
    // The digests are compared as upper-case hexadecimal text, so lower-case digits would fail.
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(World::CalculateHash(c.text), c.hash) << c.text;
}

TEST(MapHash, NonAsciiCountsPerUtf16CodeUnit) {
    auto hash = [](std::string_view s) { return World::CalculateHash(s).value(); };
    // Same positions, different characters: same hash.
    EXPECT_EQ(hash("{\"mapName\":\"Дом\"}"), hash("{\"mapName\":\"Сад\"}"));
    // Characters outside ASCII are hashed as '?', one for each UTF-16 code unit. An "é" and a real
    // question mark therefore give the same hash.
    EXPECT_EQ(hash("a é b"), hash("a ? b"));
    EXPECT_EQ(hash("a ✝ b"), hash("a ? b"));
    // A character outside the Basic Multilingual Plane is two code units.
    EXPECT_EQ(hash("a 🕯 b"), hash("a ?? b"));
    // Counting the candle as one character instead of two code units would make these equal.
    EXPECT_NE(hash("a 🕯 b"), hash("a ? b"));
    // An invalid byte is one replacement character, a cut sequence too.
    EXPECT_EQ(hash("a \xFF b"), hash("a ? b"));
    // E2 82 is the start of a three-byte character whose last byte is missing. The two bytes
    // together count as one replacement, not two.
    EXPECT_EQ(hash("a \xE2\x82 b"), hash("a ? b"));
    EXPECT_NE(hash("abc"), hash("abd"));
}

TEST(MapHash, FastAsciiEncodingAgreesWithTheEngineEncoder) {
    // The list concentrates on sequences where two encoders could differ in how many '?' they
    // write: cut, overlong, surrogate and above the highest code point. The text with a NUL is
    // given its length of 10, because a plain C string would end at the NUL. The last case puts
    // other characters between runs of plain digits.
    const std::string cases[] = {
        "",
        "plain ascii long enough for the word loop",
        "é",
        "Старый дом",
        "🕯 candle",
        "a\xFF",
        "\x80\x80\x80",
        "cut \xE2\x82",
        "cut4 \xF0\x9F\x95",
        "overlong \xC0\xAF and \xE0\x80\xAF",
        "surrogate \xED\xA0\x80 end",
        "above max \xF4\x90\x80\x80 and \xF5\x80",
        "max \xF4\x8F\xBF\xBF ok",
        std::string("nul\0inside", 10),
        std::string("mixed 12345678é12345678🕯12345678\xFF") + "12345678",
    };
    for (const std::string& text : cases)
        EXPECT_EQ(internal::EncodeAsciiFast(text), EncodeAscii(text))
            << ::testing::PrintToString(text);
}

TEST(MapHash, PackedMapsHashTheirWholeOuterText) {
    World w = World::Read(ReadTestFile("fixture.json"));
    std::string a = WorldRaw::Write(w);
    // Only a vote count differs, yet the hash must change, since the outer text contains the map
    // info.
    w.mapInfo.upvotes += 1;
    std::string votes = WorldRaw::Write(w);
    EXPECT_NE(World::CalculateHash(a), World::CalculateHash(votes));
    std::string spaced = a;
    // Puts a space right after the opening brace, where JSON allows it. The values stay the same
    // and only the hash differs.
    spaced.insert(1, " ");
    EXPECT_NE(World::CalculateHash(a), World::CalculateHash(spaced));
    // Both still read to the same floors.
    EXPECT_EQ(WorldRaw::Read(spaced).worldData.size(), WorldRaw::Read(votes).worldData.size());
}

TEST(MapInfoForm, CompactFormHoldsAllThirteenFields) {
    MapInfo m;
    m.mapName = "Manor \"2\"";
    m.maxGenerators = 3;
    // An author without a value is written as an empty string, so it comes back as "" and not as
    // missing.
    m.author = std::nullopt;
    m.upvotes = 5;
    m.downvotes = 2;
    m.mapID = "abc";
    m.mapFileType = MapInfo::MapFileType::Workshop;
    m.hash = "FEED";
    EXPECT_EQ(m.ToString(),
              R"({"jsonAPIVersion":1,"mapName":"Manor \"2\"","description":"","maxGenerators":3,)"
              R"("author":"","version":"","dateUpdated":"","upvotes":5,"downvotes":2,)"
              R"("mapID":"abc","mapFileType":1,"hash":"FEED","fileName":""})");

    MapInfo back = MapInfo::FromString(m.ToString());
    EXPECT_EQ(back.mapName, m.mapName);
    EXPECT_EQ(back.mapFileType, MapInfo::MapFileType::Workshop);
    EXPECT_EQ(back.hash, "FEED");
    EXPECT_EQ(back.fileName, "");
    EXPECT_EQ(back.author, "");
    EXPECT_EQ(back.upvotes, 5);

    MapInfo partial = MapInfo::FromString(R"({"mapName":"x"})");
    // Fields absent from the text keep their defaults: the API version stays 1 and `mapID` has no
    // value, unlike after a full round trip, where an empty text stands.
    EXPECT_EQ(partial.jsonAPIVersion, 1);
    EXPECT_EQ(partial.mapName, "x");
    EXPECT_FALSE(partial.mapID.has_value());
    EXPECT_THROW(MapInfo::FromString("{\"mapName\":"), MapReadError);
}

}  // namespace
}  // namespace hf::mapdata
