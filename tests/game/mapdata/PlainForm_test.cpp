/*
 * Drives World::Read and World::Write through the plain JSON form of a map and checks the records,
 * the written bytes or the message of the thrown MapReadError. Small fragments are wrapped into a
 * full text by MapWithObjectData, then read by ReadObjectData when they should succeed or by
 * ReadError when they should fail. Other tests build a World in memory, write it and often read
 * the result back, so both directions are pinned against each other. Each test makes its own
 * World, so they share no state and can run in any order. The last test leaves text aside and
 * checks how LightData limits its size.
 */
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/mapdata/MapError.h"
#include "game/mapdata/MapRecords.h"
#include "game/mapdata/TestFiles.h"

namespace hf::mapdata {
namespace {

using test::ReadTestFile;

// A World text with one entity whose objectData member is `objectData` (raw JSON).
std::string MapWithObjectData(const std::string& objectData) {
    // The fragment is pasted in unquoted, so "null" becomes a JSON null and an object needs its
    // own braces. The entity always sits at worldData[0].props[0], the path that the error checks
    // look for.
    return R"({"worldData":[{"props":[{"objectName":"X","objectData":)" + objectData + "}]}]}";
}

// Returns a copy of the pointer object, so the result stays usable after the local World is
// destroyed. A text that fails to read throws out of here and fails the calling test.
ObjectDataPtr ReadObjectData(const std::string& objectData) {
    World w = World::Read(MapWithObjectData(objectData));
    return w.worldData.at(0).props.at(0).objectData;
}

// Only MapReadError is turned into text; an exception of another type escapes and fails the test.
std::string ReadError(const std::string& text) {
    try {
        World::Read(text);
    } catch (const MapReadError& e) {
        return e.what();
    }
    // This marker contains none of the message parts the tests search for, so a text that reads
    // without complaint still fails the check.
    return "<no error>";
}

TEST(PlainForm, FixtureRoundTripsByteForByte) {
    const std::string text = ReadTestFile("fixture.json");
    World world = World::Read(text);
    // The fixture must already be in the exact layout the writer produces: a change of
    // indentation, member order or number spelling in it breaks this comparison.
    EXPECT_EQ(World::Write(world), text);
}

TEST(PlainForm, FixtureReadsEveryRecordKind) {
    World w = World::Read(ReadTestFile("fixture.json"));
    // Fatal asserts guard the sizes here because the lines below index without bounds checks.
    ASSERT_EQ(w.worldData.size(), 2u);
    EXPECT_EQ(w.mapInfo.mapName, "Hollow Manor — Старый дом");
    EXPECT_EQ(w.mapInfo.description, "Two floors.\nBring a \"light\" and a \\ spare.");
    EXPECT_EQ(w.mapInfo.maxGenerators, 3);
    EXPECT_EQ(w.mapInfo.mapID, "hollow-manor");

    const Floor& f0 = w.worldData[0];
    EXPECT_EQ(f0.width, 7);
    EXPECT_FALSE(f0.exitPoint.has_value());
    ASSERT_EQ(f0.props.size(), 14u);
    EXPECT_EQ(f0.props[0].objectData.get(), nullptr);
    EXPECT_EQ(f0.props[0].resID, "wood_dark");
    EXPECT_FALSE(f0.props[1].resID.has_value());

    // As gives a plain pointer into the entity's settings, so it is checked for null before the
    // fields are read.
    auto* light = f0.props[1].objectData.As<LightData>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->lightBehaviorType, LightData::LightBehaviorType::Flickering);
    EXPECT_FLOAT_EQ(light->lightColor.g, 0.8f);
    EXPECT_EQ(light->lightSpriteID, "Round");

    auto* note = f0.props[2].objectData.As<NoteData>();
    ASSERT_NE(note, nullptr);
    // Writing spells every such tag "_type", and the fixture round trips, so the file itself holds
    // "_type" in this sentence; reading turns it into "$type" even inside ordinary content.
    EXPECT_EQ(note->content, "Whoever reads the $type of this note:\tpray ✝ 🕯\x01");

    auto* trigger = f0.props[5].objectData.As<TriggerData>();
    ASSERT_NE(trigger, nullptr);
    ASSERT_TRUE(trigger->remoteData.has_value());
    EXPECT_EQ(trigger->remoteData->targetID, 4);
    EXPECT_EQ(trigger->remoteData->targetAction, "Open");
    EXPECT_FALSE(f0.props[6].objectData.As<TriggerData>()->remoteData.has_value());
    EXPECT_FALSE(f0.props[6].canInteract);

    auto* group = f0.props[7].objectData.As<InteractGroupData>();
    ASSERT_NE(group, nullptr);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(group->actions, (std::vector<InteractionGroupAction>{{4, "Open"}, {2, "Toggle"}}));
    EXPECT_EQ(f0.props[10].objectData->GetKind(), ObjectData::Kind::Remote);
    EXPECT_EQ(f0.props[12].objectData->GetKind(), ObjectData::Kind::Base);

    EXPECT_TRUE(w.worldData[1].hiddenFloor);
    EXPECT_TRUE(w.worldData[1].exitPoint.has_value());
    EXPECT_FALSE(w.worldData[1].ambientName.has_value());
    ASSERT_EQ(w.enemySpawnPoints.size(), 1u);
    EXPECT_EQ(w.enemySpawnPoints[0].spawnType, EnemySpawnPoint::SpawnType::OnFirstGenerator);
    EXPECT_EQ(w.enemySpawnPoints[0].enemyType, "Pig Killer");
    EXPECT_FLOAT_EQ(w.playerSpawnPoints.at(0).angle, 180.0f);
}

TEST(PlainForm, CopiesOwnTheirSettings) {
    World w = World::Read(ReadTestFile("fixture.json"));
    World copy = w;
    // Copying a World must copy the settings behind each objectData too. If the pointer were
    // shared, setting 11 here would also change the 7.5 in the original.
    copy.worldData[0].props[1].objectData.As<LightData>()->lightSize = 11.0f;
    EXPECT_FLOAT_EQ(w.worldData[0].props[1].objectData.As<LightData>()->lightSize, 7.5f);
    // The search covers the whole written text, so it also relies on no other light in the fixture
    // having the size 7.5.
    EXPECT_EQ(World::Write(copy).find("\"lightSize\": 7.5"), std::string::npos);
}

TEST(PlainForm, TypeTagsAreReplacedInTheWholeText) {
    World w;
    Entity e;
    auto note = std::make_unique<NoteData>();
    // The content mixes both spellings with "$typ", which is one letter short of a tag and so must
    // come through unchanged. It is set before the move below, which leaves note empty.
    note->content = "a $type b _type c $typ";
    e.objectData = std::move(note);
    e.objectName = "$type";
    w.worldData.emplace_back().props.push_back(e);
    const std::string text = World::Write(w);
    // The whole text is searched, so this covers the tag of the NoteData itself as well as the
    // content and the object name.
    EXPECT_EQ(text.find("$type"), std::string::npos);
    EXPECT_NE(text.find("\"content\": \"a _type b _type c $typ\""), std::string::npos);
    EXPECT_NE(text.find("\"objectName\": \"_type\""), std::string::npos);

    // Reading turns every "_type" back into "$type", also the ones that were "_type" before.
    World back = World::Read(text);
    EXPECT_EQ(back.worldData[0].props[0].objectData.As<NoteData>()->content,
              "a $type b $type c $typ");
    EXPECT_EQ(back.worldData[0].props[0].objectName, "$type");
}

TEST(PlainForm, TagIsHonouredOnlyAsTheFirstMember) {
    // Held without braces so that it can be placed before or after another member.
    const std::string tag = R"("_type":"Hollowfen.Gameplay.World.Data.NoteData, Hollowfen")";
    auto first = ReadObjectData("{" + tag + R"(,"content":"hi"})");
    ASSERT_NE(first.As<NoteData>(), nullptr);
    EXPECT_EQ(first.As<NoteData>()->content, "hi");

    // With the tag in second place the object still reads, but as the base kind: the result is not
    // null, no error is raised, and the note content has no field to go to.
    auto second = ReadObjectData(R"({"content":"hi",)" + tag + "}");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetKind(), ObjectData::Kind::Base);

    // The same holds for the "$type" spelling, which reads identically.
    auto dollar =
        ReadObjectData(R"({"$type":"Hollowfen.Gameplay.World.Data.VentData, X","targetID":3})");
    ASSERT_NE(dollar.As<VentData>(), nullptr);
    EXPECT_EQ(dollar.As<VentData>()->targetID, 3);
}

// The part before the first comma picks the record, with case respected; what follows the comma
// may differ or be absent. A name of a real record that is not an objectData kind, such as Floor,
// gives another message than a name that is not known at all.
TEST(PlainForm, TagResolution) {
    struct Case {
        const char* tag;
        ObjectData::Kind kind;  // expected kind when it reads
        const char* error;      // expected part of the message when it fails
    };
    const Case cases[] = {
        {"Hollowfen.Gameplay.World.Data.LightData, Hollowfen", ObjectData::Kind::Light, nullptr},
        {"Hollowfen.Gameplay.World.Data.LightData, Other.Tool, Version=1.0.0.0",
         ObjectData::Kind::Light, nullptr},
        {"Hollowfen.Gameplay.World.Data.KeyData", ObjectData::Kind::Key, nullptr},
        {"Hollowfen.Gameplay.World.Data.ObjectData, Hollowfen", ObjectData::Kind::Base, nullptr},
        {"Hollowfen.Gameplay.World.Data.RemoteData, Hollowfen", ObjectData::Kind::Remote, nullptr},
        {"Hollowfen.Gameplay.World.Data.Floor, Hollowfen", {}, "does not fit here"},
        {"Hollowfen.Gameplay.World.Data.Entity, Hollowfen", {}, "does not fit here"},
        {"Hollowfen.Gameplay.World.Data.SecretData, Hollowfen", {}, "names no known record"},
        {"hollowfen.gameplay.world.data.lightdata, Hollowfen", {}, "names no known record"},
        {"System.Object, mscorlib", {}, "names no known record"},
        {"", {}, "names no known record"},
    };
    for (const Case& c : cases) {
        // Adds the tag to the output of a failing check, since all rows share the same lines.
        SCOPED_TRACE(c.tag);
        // The tag goes into the JSON unescaped, so a row must not contain quotes or backslashes.
        std::string od = std::string(R"({"_type":")") + c.tag + R"("})";
        // A null error marks a row that must read; in rows with an error the kind is only a filler
        // and is not looked at.
        if (c.error) {
            std::string message = ReadError(MapWithObjectData(od));
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
            EXPECT_NE(message.find("worldData[0].props[0].objectData"), std::string::npos)
                << message;
        } else {
            EXPECT_EQ(ReadObjectData(od)->GetKind(), c.kind);
        }
    }
    EXPECT_NE(ReadError(MapWithObjectData(R"({"_type":5})")).find("type tag must be a string"),
              std::string::npos);
}

TEST(PlainForm, TagsOnOtherRecordsMustNameTheirOwnRecord) {
    // The outermost World and a Floor may carry a tag as long as it names their own record; the
    // "A" and "B" after the comma do not matter.
    EXPECT_NO_THROW(World::Read(
        R"({"_type":"Hollowfen.Gameplay.World.Data.World, A","worldData":[{"_type":"Hollowfen.Gameplay.World.Data.Floor, B","width":3}]})"));
    World w = World::Read(
        R"({"worldData":[{"width":3,"_type":"Hollowfen.Gameplay.World.Data.Entity, B"}]})");
    EXPECT_EQ(w.worldData.at(0).width, 3);  // not first: ignored
    // The same wrong tag as above, now in first place, makes the read fail, and the message names
    // the record that was expected.
    EXPECT_NE(ReadError(R"({"worldData":[{"_type":"Hollowfen.Gameplay.World.Data.Entity, B"}]})")
                  .find("does not fit here (expected Floor)"),
              std::string::npos);
    // The two kinds of spawn point are not interchangeable, even though both are spawn records.
    EXPECT_NE(
        ReadError(
            R"({"playerSpawnPoints":[{"_type":"Hollowfen.Gameplay.World.Data.EnemySpawnPoint, B"}]})")
            .find("does not fit"),
        std::string::npos);
}

TEST(PlainForm, NullAndMissingSettings) {
    World w = World::Read(MapWithObjectData("null"));
    EXPECT_FALSE(w.worldData[0].props[0].objectData);
    // An empty pointer is written as an explicit null rather than left out, so null and a missing
    // member read alike but only null is ever written.
    EXPECT_NE(World::Write(w).find("\"objectData\": null"), std::string::npos);

    World missing = World::Read(R"({"worldData":[{"props":[{}]}]})");
    EXPECT_FALSE(missing.worldData[0].props[0].objectData);
}

TEST(PlainForm, MissingMembersKeepTheirDefaults) {
    // mapInfo is missing altogether here, so its defaults must hold without its object ever being
    // opened.
    World w = World::Read(R"({"worldData":[{"props":[{}]}]})");
    EXPECT_EQ(w.mapInfo.jsonAPIVersion, 1);
    EXPECT_EQ(w.mapInfo.mapName, "");
    EXPECT_EQ(w.mapInfo.description, "");
    EXPECT_FALSE(w.mapInfo.mapID.has_value());
    const Entity& e = w.worldData[0].props[0];
    EXPECT_TRUE(e.castShadows);
    EXPECT_TRUE(e.canInteract);
    EXPECT_FALSE(e.objectName.has_value());
    EXPECT_FALSE(w.worldData[0].exitPoint.has_value());

    auto light = ReadObjectData(R"({"_type":"Hollowfen.Gameplay.World.Data.LightData, H"})");
    const LightData* l = light.As<LightData>();
    ASSERT_NE(l, nullptr);
    // With lightColor absent, the light keeps its own default of opaque white. The case further
    // down, where the member is present but incomplete, gives a different result.
    EXPECT_EQ(l->lightColor, (Color{1, 1, 1, 1}));
    EXPECT_TRUE(l->castShadows);
    EXPECT_FLOAT_EQ(l->lightSize, 5.0f);
    EXPECT_FALSE(l->lightSpriteID.has_value());

    // A colour object read from the file starts from zero, like every vector.
    auto partial = ReadObjectData(
        R"({"_type":"Hollowfen.Gameplay.World.Data.LightData, H","lightColor":{"r":0.5}})");
    // Only r was given, so g, b and also a are 0: the white default is replaced as a whole, not
    // filled in member by member.
    EXPECT_EQ(partial.As<LightData>()->lightColor, (Color{0.5f, 0, 0, 0}));

    auto group =
        ReadObjectData(R"({"_type":"Hollowfen.Gameplay.World.Data.InteractGroupData, H"})");
    EXPECT_TRUE(group.As<InteractGroupData>()->actions.empty());
}

TEST(PlainForm, IgnoredAndUnknownMembersHaveNoEffect) {
    // Three sorts of member are mixed: fields the records have but the text form does not load
    // (hash, fileName, mapFileType), a derived one (floorSize), and unknown ones whose nested
    // values must be skipped whole.
    World w = World::Read(R"({
        "mapInfo": {"mapName": "A", "hash": "FEED", "fileName": "/etc/passwd", "mapFileType": 2,
                    "extra": {"deep": [1, {"x": null}, "s"]}},
        "worldData": [{"width": 4, "height": 2, "floorSize": {"x": 99.0, "y": 99.0},
                       "unknown": [[], {}, true, -1.5e3]}],
        "somethingElse": 1
    })");
    EXPECT_EQ(w.mapInfo.mapName, "A");
    EXPECT_FALSE(w.mapInfo.hash.has_value());
    EXPECT_FALSE(w.mapInfo.fileName.has_value());
    EXPECT_EQ(w.mapInfo.mapFileType, MapInfo::MapFileType::Default);
    // floorSize() is derived from width 4 and height 2, so the 99 by 99 in the text has no
    // influence.
    EXPECT_EQ(w.worldData[0].floorSize(), (Vector2{4.0f, 2.0f}));

    // Written back, the ignored fields do not appear and floorSize follows the size.
    std::string text = World::Write(w);
    EXPECT_EQ(text.find("\"hash\""), std::string::npos);
    EXPECT_EQ(text.find("fileName"), std::string::npos);
    EXPECT_EQ(text.find("mapFileType"), std::string::npos);
    // The indentation is part of the check: two spaces per level puts x and y at eight spaces and
    // the closing brace at six.
    EXPECT_NE(text.find("\"floorSize\": {\n        \"x\": 4.0,\n        \"y\": 2.0\n      }"),
              std::string::npos);
}

TEST(PlainForm, MemberNamesFallBackToCaseInsensitiveMatch) {
    // None of "WorldData", "PROPS" and "OBJECTNAME" matches a member exactly, and width appears
    // twice in different case.
    World w = World::Read(R"({"WorldData":[{"Width":6,"width":7,"PROPS":[{"OBJECTNAME":"A"}]}]})");
    ASSERT_EQ(w.worldData.size(), 1u);
    EXPECT_EQ(w.worldData[0].width, 7);  // the later member wins
    EXPECT_EQ(w.worldData[0].props.at(0).objectName, "A");
}

TEST(PlainForm, JsonApiVersionIsSetOnWriteAndAcceptedOnRead) {
    World w = World::Read(R"({"mapInfo":{"jsonAPIVersion":7}})");
    EXPECT_EQ(w.mapInfo.jsonAPIVersion, 7);
    // Write changes the World it is given: the 7 that was read is overwritten with 1 in w itself,
    // not just in the text. This is why it needs a World that is not const.
    std::string text = World::Write(w);
    EXPECT_EQ(w.mapInfo.jsonAPIVersion, 1);
    EXPECT_NE(text.find("\"jsonAPIVersion\": 1,"), std::string::npos);
    // The reader does not check the version, so even a negative one is kept as it stands.
    EXPECT_EQ(World::Read(R"({"mapInfo":{"jsonAPIVersion":-3}})").mapInfo.jsonAPIVersion, -3);
}

TEST(PlainForm, ByteOrderMarkIsSkippedAndNeverWritten) {
    // The three bytes are the UTF-8 byte order mark. The escape \xBF ends at the brace because a
    // brace is not a hex digit.
    World w = World::Read("\xEF\xBB\xBF{\"mapInfo\":{\"mapName\":\"B\"}}");
    EXPECT_EQ(w.mapInfo.mapName, "B");
    // Searching backwards from position 0 can only match at the very start, so this says the text
    // begins with the brace.
    EXPECT_EQ(World::Write(w).rfind("{", 0), 0u);
}

TEST(PlainForm, EmptyWorldLayout) {
    World w;
    // Pins the full layout: member order, two-space indentation, empty lists as [] on one line and
    // no line break at the end. An unset mapID becomes null, while unset plain strings become "".
    EXPECT_EQ(World::Write(w),
              "{\n"
              "  \"mapInfo\": {\n"
              "    \"jsonAPIVersion\": 1,\n"
              "    \"mapName\": \"\",\n"
              "    \"description\": \"\",\n"
              "    \"maxGenerators\": 0,\n"
              "    \"author\": \"\",\n"
              "    \"version\": \"\",\n"
              "    \"dateUpdated\": \"\",\n"
              "    \"upvotes\": 0,\n"
              "    \"downvotes\": 0,\n"
              "    \"mapID\": null\n"
              "  },\n"
              "  \"worldData\": [],\n"
              "  \"playerSpawnPoints\": [],\n"
              "  \"enemySpawnPoints\": []\n"
              "}");
}

TEST(PlainForm, StringsEscapeControlsAndKeepNonAscii) {
    World w;
    // The length counts bytes, not characters: 14 single bytes up to \x7f, three spaces, then 2 +
    // 3 + 4 bytes for the three non-ASCII characters, 26 in all. It must change along with the
    // text.
    w.mapInfo.mapName = std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f é ✝ 🕯", 26);
    // One byte that can never occur in UTF-8, and a three-byte sequence cut after two bytes. Each
    // becomes a single U+FFFD, so the cut pair gives one replacement, not two.
    w.mapInfo.description = "bad \xFF byte, cut \xE2\x82 end";
    std::string text = World::Write(w);
    EXPECT_NE(text.find(R"("mapName": "q\"b\\s/\b\f\n\r\t\u0001\u001f)"
                        "\x7f"
                        R"( é ✝ 🕯")"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"description\": \"bad \xEF\xBF\xBD byte, cut \xEF\xBF\xBD end\""),
              std::string::npos);
    // Only the name is compared after reading back; the description lost its invalid bytes on
    // writing and cannot return to what it was.
    World back = World::Read(text);
    EXPECT_EQ(back.mapInfo.mapName, w.mapInfo.mapName);

    // Escapes of every kind read back, surrogate pairs included; lone surrogates and invalid
    // bytes become U+FFFD.
    World esc =
        World::Read("{\"mapInfo\":{\"mapName\":\"\\u00e9\\u2020\\ud83d\\udd6f\\ud800x\\/ \xC3\"}}");
    EXPECT_EQ(esc.mapInfo.mapName, "é†🕯\xEF\xBF\xBDx/ \xEF\xBF\xBD");
}

// The fixed texts sit around the limits of a float. 16777217, for instance, is 2^24 + 1, which a
// float cannot hold; it lies midway between 16777216 and 16777218 and rounds to the even one,
// 16777216.
TEST(PlainForm, DecimalsReadAsTheirCorrectlyRoundedFloat) {
    // Short decimals take a quick path; every text must still read as the nearest float.
    std::vector<std::string> texts = {"0",         "-0",        "0.0",          "-0.0",
                                      "16777215",  "16777216",  "16777217",     "1677721.5",
                                      "1677721.9", "0.1",       "0.0000000001", "0.00000000001",
                                      "9999999.9", "123456.79", "0.33333334",   "1e3",
                                      "2.5E-3",    "-39.5",     "90.125",       "1.0000001"};
    // A fixed seed gives the same 3000 texts on every run, so a failure can be repeated. The
    // multiplication wraps around at 32 bits, which is well defined for unsigned values.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 3000; ++i) {
        std::string t = next() % 4 == 0 ? "-" : "";
        // Odd rounds draw up to eight digits before the point and even rounds up to three, so that
        // both long and short numbers occur.
        t += std::to_string(next() % (i % 2 ? 100000000u : 1000u));
        int decimals = static_cast<int>(next() % 12);
        // With no decimals the point is left out too, because the reader rejects a number such as
        // "1." as invalid.
        if (decimals > 0) {
            t += ".";
            for (int d = 0; d < decimals; ++d)
                t += static_cast<char>('0' + next() % 10);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        float expected = 0.0f;
        // std::from_chars serves as the reference, since it gives the float nearest to the text.
        std::from_chars(t.data(), t.data() + t.size(), expected);
        World w = World::Read(R"({"worldData":[{"position":{"x":)" + t + "}}]}");
        // Comparing bit patterns tells -0 from 0, which an ordinary float comparison treats as
        // equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(w.worldData.at(0).position.x),
                  std::bit_cast<std::uint32_t>(expected))
            << t;
    }
}

TEST(PlainForm, FloatsUseTheShortestRoundTripText) {
    struct Case {
        float value;
        const char* text;
    };
    // Values from 0.0001 up to just below 1e15 are written out in full, with ".0" added to whole
    // numbers; beyond that comes an exponent with a sign and at least two digits. So
    // 999999900000000 stays plain, while 1e15 becomes 1E+15 and 1e-5 becomes 1E-05.
    const Case cases[] = {
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {5.0f, "5.0"},
        {-2.25f, "-2.25"},
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.33333334"},
        {16777216.0f, "16777216.0"},
        {123456.79f, "123456.79"},
        {0.0001f, "0.0001"},
        {0.00012345f, "0.00012345"},
        {1e-5f, "1E-05"},
        {2.5e-5f, "2.5E-05"},
        {1.5e-7f, "1.5E-07"},
        {1e14f, "100000000000000.0"},
        {999999900000000.0f, "999999900000000.0"},
        {1e15f, "1E+15"},
        {1.5e20f, "1.5E+20"},
        {std::numeric_limits<float>::max(), "3.4028235E+38"},
        {std::numeric_limits<float>::denorm_min(), "1E-45"},
        {std::numeric_limits<float>::min(), "1.1754944E-38"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        World w;
        w.worldData.emplace_back().position.x = c.value;
        std::string text = World::Write(w);
        // The comma and line break after the number stop a short text such as 0.1 from matching
        // the start of a longer one.
        EXPECT_NE(text.find(std::string("\"x\": ") + c.text + ",\n"), std::string::npos) << text;
        float back = World::Read(text).worldData[0].position.x;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(c.value));
    }
}

TEST(PlainForm, NonFiniteFloatsSurviveAsStrings) {
    World w;
    // JSON has no number for infinity or NaN, so these go out as quoted strings and the reader
    // must accept those strings where a float belongs.
    w.worldData.emplace_back().position = {std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN()};
    std::string text = World::Write(w);
    EXPECT_NE(text.find("\"x\": \"Infinity\""), std::string::npos);
    EXPECT_NE(text.find("\"y\": \"NaN\""), std::string::npos);
    World back = World::Read(text);
    EXPECT_TRUE(std::isinf(back.worldData[0].position.x));
    // NaN is unequal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(back.worldData[0].position.y));
}

TEST(PlainForm, NumbersOutsideFloatRange) {
    // The two ends differ: 1e-60 is smaller than the smallest float and quietly becomes 0, while
    // 1e39 is above the largest, about 3.4e38, and is an error.
    EXPECT_EQ(World::Read(R"({"worldData":[{"position":{"x":1e-60}}]})").worldData[0].position.x,
              0.0f);
    EXPECT_NE(ReadError(R"({"worldData":[{"position":{"x":1e39}}]})").find("out of range"),
              std::string::npos);
}

TEST(PlainForm, MalformedTextFailsWithReasonAndPosition) {
    struct Case {
        const char* text;
        const char* part;  // expected part of the message
    };
    // Rows under "unknown" show that skipped values are still checked for syntax. In "01" the
    // number ends after the 0, so the complaint is about the missing comma, and 2147483648 is one
    // more than a 32-bit int can hold.
    const Case cases[] = {
        {"", "expected '{' but found end of text at line 1, column 1"},
        {"[]", "expected '{'"},
        {"null", "expected '{'"},
        {"{\"mapInfo\":{}", "expected ',' or '}' but found end of text"},
        {"{\"mapInfo\":{},}", "expected a member name"},
        {"{\n  \"worldData\": [{\"width\": 1.5}]\n}",
         "expected an integer but found 1.5 at line 2"},
        {R"({"worldData":[{"width":"7"}]})", "expected a number"},
        {R"({"worldData":[{"width":2147483648}]})", "out of range"},
        {R"({"worldData":[{"hiddenFloor":1}]})", "expected true or false"},
        {R"({"worldData":[{"props":[null]}]})", "null is not allowed"},
        {R"({"worldData":[{"props":[{},]}]})", "expected a value"},
        {R"({"worldData":[{"index":01}]})", "expected ',' or '}'"},
        {R"({"worldData":[{"position":{"x":.5}}]})", "expected a number"},
        {R"({"worldData":[{"position":{"x":1.}}]})", "invalid number"},
        {R"({"mapInfo":{"mapName":"a)"
         "\n"
         R"("}})",
         "control character inside a string"},
        {R"({"mapInfo":{"mapName":"\x"}})", "invalid escape"},
        {R"({"mapInfo":{"mapName":"abc}})", "unterminated string"},
        {R"({"mapInfo":{"mapName":5}})", "expected a string"},
        {R"({"mapInfo":{}} x)", "after the end of the value"},
        {R"({"unknown":[1,2,}])", "expected a number"},
        {R"({"unknown":{"a" 1}})", "expected ':'"},
        {R"({"unknown":tru})", "expected true or false"},
        {R"({"unknown":nul})", "invalid literal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string message = ReadError(c.text);
        EXPECT_NE(message.find(c.part), std::string::npos) << message;
    }
    // The path in the message counts list positions from 0 and ends with the member, here the
    // second prop of the second floor.
    EXPECT_NE(ReadError(R"({"worldData":[{},{"props":[{},{"id":true}]}]})")
                  .find("(in worldData[1].props[1].id)"),
              std::string::npos);
}

TEST(PlainForm, DeepNestingIsRejectedNotCrashed) {
    // The brackets are balanced, so depth is the only thing wrong with the text. They stand under
    // an unknown member, so the limit must hold while skipping a value as well.
    std::string deep = "{\"unknown\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_NE(ReadError(deep).find("nesting is too deep"), std::string::npos);
}

TEST(PlainForm, LightSizeIsClampedWhenApplied) {
    struct Case {
        float size;
        float drawn;
    };
    // The range is 2 to 12 with both ends allowed. NaN must give 2, which a plain pair of
    // comparisons would not do, as every ordered comparison with NaN is false.
    const Case cases[] = {{20.0f, 12.0f},
                          {0.5f, 2.0f},
                          {5.0f, 5.0f},
                          {2.0f, 2.0f},
                          {12.0f, 12.0f},
                          {-1.0f, 2.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 2.0f}};
    for (const Case& c : cases) {
        LightData light;
        light.lightSize = c.size;
        // This call has to come first, because it also changes the field that the next line
        // checks.
        EXPECT_EQ(light.ClampLightSize(), c.drawn) << c.size;
        EXPECT_EQ(light.lightSize, c.drawn) << "the clamped size is stored back";
    }
}

}  // namespace
}  // namespace hf::mapdata
