// Each settings record kind through both map forms: its exact text, its reading back and its
// packed twin.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include <gtest/gtest.h>

#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PackedMap.h"

namespace hf::mapdata {
namespace {

using Kind = ObjectData::Kind;

// One record of each kind, every field away from its default, strings with a tag and escapes.
struct KindCase {
    Kind kind;
    // A factory instead of a finished record: the World takes over the record it is given, while
    // this table is const and has to be able to supply another.
    std::function<ObjectDataPtr()> make;
    // The objectData member of an entity as the plain form writes it.
    const char* text;
};

// T is the concrete record type and fill sets its fields. The result is wrapped as an
// ObjectDataPtr, so rows of different types fit in one table.
template <class T, class F>
std::function<ObjectDataPtr()> Make(F fill) {
    // fill is captured by copy because the returned function is called long after Make's parameter
    // is gone.
    return [fill] {
        auto d = std::make_unique<T>();
        fill(*d);
        return ObjectDataPtr(std::move(d));
    };
}

// The texts are compared character by character, so their indentation must match the depth at
// which an entity's objectData is written. In the Note row the record holds "$type" inside its
// content and the expected text has "_type" there: the renaming reaches string values as well as
// the tag.
const KindCase CASES[] = {
    {Kind::Note, Make<NoteData>([](NoteData& d) { d.content = "say \"$type\"\n"; }), R"({
            "_type": "Hollowfen.Gameplay.World.Data.NoteData, Hollowfen",
            "content": "say \"_type\"\n"
          })"},
    {Kind::Ambient, Make<AmbientData>([](AmbientData& d) {
         // Negative zero must keep its sign and is written as -0.0. A comparison of values would
         // miss the loss, since -0.0f == 0.0f, but the text shows it.
         d.size = {2.5f, -0.0f};
         d.ambientName = "rain";
     }),
     R"({
            "_type": "Hollowfen.Gameplay.World.Data.AmbientData, Hollowfen",
            "size": {
              "x": 2.5,
              "y": -0.0
            },
            "ambientName": "rain"
          })"},
    {Kind::Vent, Make<VentData>([](VentData& d) { d.targetID = -7; }), R"({
            "_type": "Hollowfen.Gameplay.World.Data.VentData, Hollowfen",
            "targetID": -7
          })"},
    {Kind::Trigger, Make<TriggerData>([](TriggerData& d) {
         d.oneTime = true;
         // remoteData is optional, so emplace() has to create it before the next line can reach
         // through it. Nested here it is written without a "_type" of its own, unlike the Remote
         // row below.
         d.remoteData.emplace().targetID = 12;
         d.remoteData->targetAction = "Spawn";
         d.size = {3.0f, 0.1f};
     }),
     R"({
            "_type": "Hollowfen.Gameplay.World.Data.TriggerData, Hollowfen",
            "oneTime": true,
            "remoteData": {
              "targetID": 12,
              "targetAction": "Spawn"
            },
            "size": {
              "x": 3.0,
              "y": 0.1
            }
          })"},
    {Kind::Remote, Make<RemoteData>([](RemoteData& d) {
         // The largest 32-bit signed value, to show that it is written in full. The empty action
         // below is written as "", which stays distinct from the null of a missing name.
         d.targetID = 2147483647;
         d.targetAction = "";
     }),
     R"({
            "_type": "Hollowfen.Gameplay.World.Data.RemoteData, Hollowfen",
            "targetID": 2147483647,
            "targetAction": ""
          })"},
    {Kind::Door, Make<DoorData>([](DoorData& d) {
         d.keyName = "Cellar Key";
         d.keyID = "k\u00e9y";
     }),
     R"({
            "_type": "Hollowfen.Gameplay.World.Data.DoorData, Hollowfen",
            "keyName": "Cellar Key",
            "keyID": "kéy"
          })"},
    {Kind::Key, Make<KeyData>([](KeyData& d) { d.keyID = "Cellar Key"; }), R"({
            "_type": "Hollowfen.Gameplay.World.Data.KeyData, Hollowfen",
            "keyID": "Cellar Key"
          })"},
    {Kind::InteractGroup, Make<InteractGroupData>([](InteractGroupData& d) {
         // An action without a name still writes its actionName member, with null as the value, so
         // the member is not dropped.
         d.actions = {{4, "Open"}, {-1, std::nullopt}};
     }),
     R"({
            "_type": "Hollowfen.Gameplay.World.Data.InteractGroupData, Hollowfen",
            "actions": [
              {
                "id": 4,
                "actionName": "Open"
              },
              {
                "id": -1,
                "actionName": null
              }
            ]
          })"},
    {Kind::Light, Make<LightData>([](LightData& d) {
         // One third as a float is written as 0.33333334, enough digits to read back as the same
         // float. Whole values keep a decimal part, as in 1.0.
         d.lightColor = {0.25f, 1.0f / 3.0f, 0.0f, 1.0f};
         // The enum is written as its number, here 1, so renumbering the enumerators would change
         // the meaning of saved maps.
         d.lightBehaviorType = LightData::LightBehaviorType::Flickering;
         d.castShadows = false;
         d.lightSize = 20.0f;
         d.lightSpriteID = "Cone";
     }),
     R"({
            "_type": "Hollowfen.Gameplay.World.Data.LightData, Hollowfen",
            "lightColor": {
              "r": 0.25,
              "g": 0.33333334,
              "b": 0.0,
              "a": 1.0
            },
            "lightBehaviorType": 1,
            "castShadows": false,
            "lightSize": 20.0,
            "lightSpriteID": "Cone"
          })"},
    {Kind::Base, [] { return ObjectDataPtr(std::make_unique<ObjectData>()); }, R"({})"},
};

// Puts the record into the only entity of the only worldData element. ObjectDataText relies on
// this shape to find where the record ends.
World WorldWith(ObjectDataPtr data) {
    World w;
    Entity& e = w.worldData.emplace_back().props.emplace_back();
    e.objectName = "Prop";
    e.objectData = std::move(data);
    return w;
}

// The text of the single entity's objectData member.
std::string ObjectDataText(const std::string& map) {
    const std::string key = "\"objectData\": ";
    std::size_t from = map.find(key);
    // The end is the entity's closing brace followed by the closing bracket of its list, at
    // exactly these indents. This works only while objectData is the entity's last member and the
    // entity is the last in the list. If the key was not found, from is npos and this search fails
    // too, so the check below covers both.
    std::size_t to = map.find("\n        }\n      ]", from);
    if (from == std::string::npos || to == std::string::npos)
        return "<not found>";
    // Skips the key itself, which is 14 characters long. With from at 100 and to at 130, the
    // result starts at 114 and is 16 characters long.
    return map.substr(from + key.size(), to - from - key.size());
}

// The text is checked against the literal first, and then serves as the reference for both round
// trips. A wrong text thus shows up as its own failure. The Base row writes {} without a tag and
// must still read back as a record, not as null.
TEST(SettingsRecords, EveryKindWritesItsExactTextAndReadsBack) {
    for (const KindCase& c : CASES) {
        SCOPED_TRACE(std::string(ObjectData::KindName(c.kind)));
        World w = WorldWith(c.make());
        const std::string text = World::Write(w);
        EXPECT_EQ(ObjectDataText(text), c.text);

        World back = World::Read(text);
        const ObjectDataPtr& read = back.worldData.at(0).props.at(0).objectData;
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetKind(), c.kind);
        // Writing the map again compares all written fields at once, so no field-by-field
        // comparison is needed for each kind.
        EXPECT_EQ(World::Write(back), text);

        // The packed form is never compared with a literal. It goes out and back, and the plain
        // text of the result must equal the first text, so a field lost in packing appears as a
        // difference.
        World packed = WorldRaw::Read(WorldRaw::Write(w));
        EXPECT_EQ(World::Write(packed), text);
    }
}

TEST(SettingsRecords, TheTableNamesCreatesAndVisitsEveryKind) {
    for (Kind kind : SETTINGS_KINDS) {
        const std::string name(ObjectData::KindName(kind));
        SCOPED_TRACE(name);
        std::unique_ptr<ObjectData> made = ObjectData::Create(kind);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetKind(), kind);
        // Clone is called through the base pointer, so this fails if a record type is copied as a
        // plain ObjectData.
        EXPECT_EQ(made->Clone()->GetKind(), kind);
        // The visitor hands over the record under the name the table gives it.
        std::string_view visited = VisitSettings(*made, [](const auto& record) {
            using Record = std::decay_t<decltype(record)>;
            // The plain base record is answered here by hand. In this generic lambda the branch
            // not taken is not instantiated, so SettingsFields<ObjectData> is not needed.
            if constexpr (std::is_same_v<Record, ObjectData>) {
                return std::string_view("ObjectData");
            } else {
                return SettingsFields<Record>::NAME;
            }
        });
        EXPECT_EQ(visited, name);
        // A tag with that name reads as that kind.
        World w = World::Read(R"({"worldData":[{"props":[{"objectData":{"_type":")" +
                              std::string(RECORD_NAMESPACE) + name + R"(, Other"}}]}]})");
        // The tag above ends in ", Other" where the written texts have ", Hollowfen", so the kind
        // must come from the type name before the comma. The JSON is also compact, which shows
        // that reading does not depend on the written layout.
        EXPECT_EQ(w.worldData.at(0).props.at(0).objectData->GetKind(), kind);

        // Ties the two tables together: a kind added to SETTINGS_KINDS without a row in CASES
        // fails here, so it cannot go without a text check.
        bool covered = false;
        for (const KindCase& c : CASES)
            covered = covered || c.kind == kind;
        EXPECT_TRUE(covered) << "a kind without a text case above";
    }
    EXPECT_EQ(ObjectData::KindName(Kind::Base), "ObjectData");
    EXPECT_EQ(ObjectData::Create(Kind::Base)->GetKind(), Kind::Base);
}

}  // namespace
}  // namespace hf::mapdata
