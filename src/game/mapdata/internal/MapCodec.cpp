/*
 * Turns map records into JSON text and back. The writers walk the records and emit members in a
 * fixed order; the readers pull text through a cursor straight into the records, without a tree.
 * ReadRecord drives most objects: it turns a member name into an index in a name table and passes
 * that to a callback, which reads the value or declines it. Settings records go through their
 * SettingsFields tables in both directions, and ReadObjectData picks the record to build from a
 * leading type tag. A MapReadError gathers member names and list indices as it passes up through
 * the readers.
 */
#include "game/mapdata/internal/MapCodec.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Strings.h"

namespace hf::mapdata::internal {
namespace {

using Kind = ObjectData::Kind;

// Selects the branch of ReadValue that reads null or one record. NullableString has its own branch
// earlier in that chain, so it does not depend on this trait.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
// Selects the branch of ReadValue that reads a list of records.
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// ---------------------------------------------------------------------------------------------
// Writing

void WriteNullable(JsonWriter& w, const NullableString& s) {
    // An unset string becomes null and an empty one becomes "", so ReadNullableString can tell
    // them apart again.
    if (s) {
        w.String(*s);
    } else {
        w.Null();
    }
}

// The members come in the order of the V2 table, so the reader's first guess at each name hits.
// The same holds for WriteVector3 with V3 and WriteColor with RGBA.
void WriteVector2(JsonWriter& w, const Vector2& v) {
    w.BeginObject();
    w.Key("x");
    w.Float(v.x);
    w.Key("y");
    w.Float(v.y);
    w.EndObject();
}

void WriteVector3(JsonWriter& w, const Vector3& v) {
    w.BeginObject();
    w.Key("x");
    w.Float(v.x);
    w.Key("y");
    w.Float(v.y);
    w.Key("z");
    w.Float(v.z);
    w.EndObject();
}

void WriteColor(JsonWriter& w, const Color& c) {
    w.BeginObject();
    w.Key("r");
    w.Float(c.r);
    w.Key("g");
    w.Float(c.g);
    w.Key("b");
    w.Float(c.b);
    w.Key("a");
    w.Float(c.a);
    w.EndObject();
}

// Must be called before any other member of the object is written, because ReadObjectData takes a
// tag into account only in first place. The extra 2 in the reservation is for the ", " between
// record name and qualifier.
void WriteTag(JsonWriter& w, std::string_view recordName) {
    std::string tag;
    tag.reserve(RECORD_NAMESPACE.size() + recordName.size() + TYPE_QUALIFIER.size() + 2);
    tag.append(RECORD_NAMESPACE).append(recordName).append(", ").append(TYPE_QUALIFIER);
    w.Key(World::DEF_TYPE);
    w.String(tag);
}

// Values of the settings table's field types.
void WriteValue(JsonWriter& w, const NullableString& s) {
    WriteNullable(w, s);
}
void WriteValue(JsonWriter& w, int v) {
    w.Int(v);
}
void WriteValue(JsonWriter& w, bool v) {
    w.Bool(v);
}
void WriteValue(JsonWriter& w, float v) {
    w.Float(v);
}
void WriteValue(JsonWriter& w, const Vector2& v) {
    WriteVector2(w, v);
}
void WriteValue(JsonWriter& w, const Color& c) {
    WriteColor(w, c);
}
// Enums are written as their number, which ReadValue reads as an int and casts back.
template <class E>
requires std::is_enum_v<E>
void WriteValue(JsonWriter& w, E e) {
    w.Int(static_cast<int>(e));
}

// A record held by a field of its own declared type: its fields, no tag.
template <class Record>
void WriteUntagged(JsonWriter& w, const Record& r);

// For a NullableString the plain overload above wins over this template, so what arrives here is
// an optional record.
template <class Record>
void WriteValue(JsonWriter& w, const std::optional<Record>& r) {
    if (r) {
        WriteUntagged(w, *r);
    } else {
        w.Null();
    }
}
// An empty list is written as an empty array, not as null; ReadArray accepts both as empty.
template <class Record>
void WriteValue(JsonWriter& w, const std::vector<Record>& items) {
    w.BeginArray();
    for (const Record& r : items)
        WriteUntagged(w, r);
    w.EndArray();
}

// ForEach supplies the name and value of one field after another, and the static type of the value
// picks the WriteValue overload. A new field type therefore needs an overload here and a branch in
// ReadValue.
template <class Record>
void WriteFields(JsonWriter& w, const Record& r) {
    SettingsFields<Record>::ForEach(r, [&](std::string_view name, const auto& value) {
        w.Key(name);
        WriteValue(w, value);
    });
}

// WriteValue calls this for nested records and this calls WriteValue again through WriteFields,
// which is why it is declared ahead of both.
template <class Record>
void WriteUntagged(JsonWriter& w, const Record& r) {
    w.BeginObject();
    WriteFields(w, r);
    w.EndObject();
}

// Writes a settings record held by a field declared as ObjectData: tagged unless bare.
void WriteObjectData(JsonWriter& w, const ObjectDataPtr& ptr) {
    // No settings is written as null and a bare ObjectData as an empty object. ReadObjectData
    // turns the first into nullptr and the second into a base record, so the difference survives a
    // round trip.
    if (!ptr) {
        w.Null();
        return;
    }
    w.BeginObject();
    VisitSettings(*ptr, [&](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        // The visitor is instantiated for the concrete record type, which selects the field table
        // at compile time. The base type has no tag or fields to write, so its object stays empty.
        if constexpr (!std::is_same_v<Record, ObjectData>) {
            WriteTag(w, SettingsFields<Record>::NAME);
            WriteFields(w, record);
        }
    });
    w.EndObject();
}

// Writes members without braces, so that a caller can put its own members first in the object it
// has opened. The order is that of WORLD_OBJECT, which the readers expect at the end of their name
// tables.
void WriteWorldObjectFields(JsonWriter& w, const WorldObject& o) {
    w.Key("id");
    w.Int(o.id);
    w.Key("isStatic");
    w.Bool(o.isStatic);
    w.Key("position");
    WriteVector3(w, o.position);
    w.Key("scale");
    WriteVector3(w, o.scale);
    w.Key("angle");
    w.Float(o.angle);
    w.Key("objectData");
    WriteObjectData(w, o.objectData);
}

// Own members first, then the shared ones: the same order as the name table in ReadEntity.
void WriteEntity(JsonWriter& w, const Entity& e) {
    w.BeginObject();
    w.Key("objectName");
    WriteNullable(w, e.objectName);
    w.Key("resID");
    WriteNullable(w, e.resID);
    w.Key("castShadows");
    w.Bool(e.castShadows);
    w.Key("canInteract");
    w.Bool(e.canInteract);
    WriteWorldObjectFields(w, e);
    w.EndObject();
}

void WriteFloor(JsonWriter& w, const Floor& f) {
    w.BeginObject();
    w.Key("width");
    w.Int(f.width);
    w.Key("height");
    w.Int(f.height);
    w.Key("index");
    w.Int(f.index);
    w.Key("hiddenFloor");
    w.Bool(f.hiddenFloor);
    w.Key("position");
    WriteVector2(w, f.position);
    w.Key("props");
    w.BeginArray();
    for (const auto& e : f.props)
        WriteEntity(w, e);
    w.EndArray();
    // The member is written even without an exit point, as null, which ReadFloor turns back into
    // an empty optional.
    w.Key("exitPoint");
    if (f.exitPoint) {
        w.BeginObject();
        WriteWorldObjectFields(w, *f.exitPoint);
        w.EndObject();
    } else {
        w.Null();
    }
    w.Key("ambientName");
    WriteNullable(w, f.ambientName);
    // Output only: the value comes from a call on the floor, and ReadFloor skips this member.
    w.Key("floorSize");
    WriteVector2(w, f.floorSize());
    w.EndObject();
}

}  // namespace

// `allFields` changes two things: it adds the last three members, and it writes unset strings as
// "" instead of null. Text written that way no longer shows which strings were unset.
void WriteMapInfo(JsonWriter& w, const MapInfo& m, bool allFields) {
    auto str = [&](const NullableString& s) {
        if (allFields) {
            // The default view is empty, so an unset string comes out as "".
            w.String(s ? std::string_view(*s) : std::string_view());
        } else {
            WriteNullable(w, s);
        }
    };
    w.BeginObject();
    w.Key("jsonAPIVersion");
    w.Int(m.jsonAPIVersion);
    w.Key("mapName");
    str(m.mapName);
    w.Key("description");
    str(m.description);
    w.Key("maxGenerators");
    w.Int(m.maxGenerators);
    w.Key("author");
    str(m.author);
    w.Key("version");
    str(m.version);
    w.Key("dateUpdated");
    str(m.dateUpdated);
    w.Key("upvotes");
    w.Int(m.upvotes);
    w.Key("downvotes");
    w.Int(m.downvotes);
    w.Key("mapID");
    str(m.mapID);
    if (allFields) {
        w.Key("mapFileType");
        w.Int(static_cast<int>(m.mapFileType));
        w.Key("hash");
        str(m.hash);
        w.Key("fileName");
        str(m.fileName);
    }
    w.EndObject();
}

// Writes a whole World, not a single WorldObject. `withMapInfo` should agree with the flag given
// to ReadWorld, which skips the mapInfo member when its own flag is false.
void WriteWorldObject(JsonWriter& w, const World& world, bool withMapInfo) {
    w.BeginObject();
    if (withMapInfo) {
        w.Key("mapInfo");
        WriteMapInfo(w, world.mapInfo, false);
    }
    w.Key("worldData");
    w.BeginArray();
    for (const auto& f : world.worldData)
        WriteFloor(w, f);
    w.EndArray();
    w.Key("playerSpawnPoints");
    w.BeginArray();
    // Spawn points are written in place here rather than by functions of their own. Their members
    // must stay in step with the tables in ReadPlayerSpawn and ReadEnemySpawn for the reader's
    // guesses to hit.
    for (const auto& p : world.playerSpawnPoints) {
        w.BeginObject();
        w.Key("forEnemy");
        w.Bool(p.forEnemy);
        w.Key("floor");
        w.Int(p.floor);
        WriteWorldObjectFields(w, p);
        w.EndObject();
    }
    w.EndArray();
    w.Key("enemySpawnPoints");
    w.BeginArray();
    for (const auto& e : world.enemySpawnPoints) {
        w.BeginObject();
        w.Key("enemyType");
        WriteNullable(w, e.enemyType);
        w.Key("spawnType");
        w.Int(static_cast<int>(e.spawnType));
        w.Key("floor");
        w.Int(e.floor);
        WriteWorldObjectFields(w, e);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// Equal texts; member names are short, so a plain loop beats a call into memcmp.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Index of the member name `key` matches: exactly first, else ignoring ASCII case; -1 for none.
int Match(std::string_view key, std::span<const std::string_view> names) {
    // Two separate passes, so that an exact name late in the table wins over an earlier one that
    // differs just in case. Within a pass the first entry wins.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], key))
            return static_cast<int>(i);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (EqualsIgnoreCase(names[i], key))
            return static_cast<int>(i);
    return -1;
}

// The full type name of a tag value: the text before the assembly qualifier, trimmed.
std::string_view TagTypeName(std::string_view tag) {
    // Without a comma, find returns npos and substr keeps the whole tag. Just spaces are trimmed,
    // so " A.B , C" gives "A.B" while a tab would stay part of the name.
    std::size_t comma = tag.find(',');
    std::string_view name = tag.substr(0, comma);
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    return name;
}

// The settings kind a short record name names; nullopt for any other name.
std::optional<Kind> KindNamed(std::string_view name) {
// Expands the list of settings records into pairs of name and kind, so a record added to that list
// can be named by a tag without a change here. ObjectData is added by hand.
#define HF_SETTINGS_KIND_BY_NAME(kind, id, Record) {SettingsFields<Record>::NAME, Kind::kind},
    static constexpr std::pair<std::string_view, Kind> KINDS[] = {
        {"ObjectData", Kind::Base}, HF_SETTINGS_RECORDS(HF_SETTINGS_KIND_BY_NAME)};
#undef HF_SETTINGS_KIND_BY_NAME
    // Case counts here, unlike for member names in Match.
    for (const auto& [kindName, kind] : KINDS)
        if (SameText(kindName, name))
            return kind;
    return std::nullopt;
}

// The record a full type name names, as its short name; empty when it names none of ours.
std::string_view RecordNameOf(std::string_view fullName) {
    // For a name shorter than the namespace, substr returns what there is and the comparison fails
    // without throwing. A name that is the bare namespace gives an empty result too, which the
    // callers treat as no record.
    if (fullName.substr(0, RECORD_NAMESPACE.size()) != RECORD_NAMESPACE)
        return {};
    return fullName.substr(RECORD_NAMESPACE.size());
}

// Serves the wording in FailTag alone: it separates a record in the wrong place from a name that
// is not known at all. Which tags are accepted is decided by ReadRecord and KindNamed.
bool IsKnownRecord(std::string_view name) {
    // The size is spelled out, so a name added to the list means raising it too.
    static constexpr std::array<std::string_view, 16> OTHERS = {
        "World",    "MapInfo",      "Floor",           "WorldObject",
        "Entity",   "ExitPoint",    "SpawnPoint",      "PlayerSpawnPoint",
        "WorldRaw", "WorldRawData", "EnemySpawnPoint", "Vector2",
        "Vector3",  "Color",        "MapFileType",     "SpawnType"};
    if (KindNamed(name) || name == SettingsFields<InteractionGroupAction>::NAME)
        return true;
    for (auto n : OTHERS)
        if (n == name)
            return true;
    return false;
}

// `at` is taken before the tag is read, so the reported position is at the tag's value and not
// behind it. The tag arrives as a string of its own because the readers hold it as a view,
// possibly of tagBuffer_.
[[noreturn]] void FailTag(JsonCursor& c, std::size_t at, const std::string& tag,
                          std::string_view expected) {
    std::string_view full = TagTypeName(tag);
    std::string_view name = RecordNameOf(full);
    if (name.empty() || !IsKnownRecord(name))
        c.FailAt(at, "type tag '" + tag + "' names no known record");
    c.FailAt(at,
             "type tag '" + tag + "' does not fit here (expected " + std::string(expected) + ")");
}

// The position of a name in such a table is the index its callback tests for, so reordering a
// table means renumbering the cases that go with it.
constexpr std::string_view V2[] = {"x", "y"};
constexpr std::string_view V3[] = {"x", "y", "z"};
constexpr std::string_view RGBA[] = {"r", "g", "b", "a"};
// ReadWorldObjectMember switches on these positions, and the tables of the records built on
// WorldObject must end with the same names in the same order.
constexpr std::string_view WORLD_OBJECT[] = {"id",    "isStatic", "position",
                                             "scale", "angle",    "objectData"};

// Whether a record's member names are `own` names of its own followed by WORLD_OBJECT's.
template <std::size_t N>
constexpr bool EndsWithWorldObject(const std::string_view (&names)[N], std::size_t own) {
    // The exact length also keeps the loop below inside `names`. For Entity it is 4 own names plus
    // 6 shared ones, 10 in all.
    if (N != own + std::size(WORLD_OBJECT))
        return false;
    for (std::size_t i = 0; i < std::size(WORLD_OBJECT); ++i)
        if (names[own + i] != WORLD_OBJECT[i])
            return false;
    return true;
}

// The quoted forms of a table of member names.
template <const auto& NAMES>
inline constexpr auto QUOTED = MakeQuotedKeys(NAMES);

// Stands for "no name expected": never matches.
constexpr QuotedKey NO_KEY{};

}  // namespace

// Reads one object and calls onMember(index, name) for its members, with index -1 for a name not
// in the table. The callback must either read the whole value and return true, or leave the cursor
// alone and return false, upon which the value is skipped here. `keys` must be the quoted forms of
// `names` in the same order. With a non-empty `declared`, a leading type tag must name that
// record; with an empty one, a tag is just an unknown member. Members missing from the text cause
// no call, so their fields stay as they were.
template <class F>
void RecordReader::ReadRecord(std::string_view declared, std::span<const std::string_view> names,
                              std::span<const QuotedKey> keys, F&& onMember) {
    c_.Enter();
    c_.BeginObject();
    // `first` belongs to the cursor's comma handling and is already false once a name has been
    // read, so the tag check needs a flag of its own.
    bool first = true, isFirst = true;
    std::string_view key;
    // A decoded name, kept here while the member's value is read.
    std::string held;
    // Files list members in declaration order: the next name is tried first.
    std::size_t expected = 0;
    bool hit = false;
    // Past the end of the table NO_KEY is passed, whose size of 0 makes the cursor read the name
    // in full.
    while (c_.NextMember(first, key, expected < keys.size() ? keys[expected] : NO_KEY, hit)) {
        // On a hit the cursor leaves `key` untouched, so the name must come from the table.
        // Members x, y, z in order hit at 0, 1 and 2 without a search.
        if (hit) {
            isFirst = false;
            const auto index = static_cast<int>(expected++);
            try {
                if (!onMember(index, names[static_cast<std::size_t>(index)]))
                    c_.SkipValue();
            } catch (MapReadError& e) {
                e.PrependPath(names[static_cast<std::size_t>(index)]);
                throw;
            }
            continue;
        }
        // A tag in any later place falls through to the code below, where it has no match in the
        // table and is skipped.
        if (isFirst && !declared.empty() && SameText(key, World::DEF_TYPE)) {
            isFirst = false;
            std::size_t at = c_.Offset();
            if (c_.Peek() != '"')
                c_.Fail("type tag must be a string");
            std::string_view tag = c_.ReadStringView(tagBuffer_);
            // The comparison is exact, and the short name is empty for a foreign namespace, which
            // cannot equal the non-empty `declared`.
            if (RecordNameOf(TagTypeName(tag)) != declared)
                FailTag(c_, at, std::string(tag), declared);
            continue;
        }
        isFirst = false;
        // The quoted form also misses when white space stands before the colon or the name is
        // written with escapes, so the expected name is compared once more before the table is
        // searched.
        int index = expected < names.size() && SameText(names[expected], key)
                        ? static_cast<int>(expected)
                        : Match(key, names);
        // The guess moves on from wherever the match was. With names x, y, z and text order z, x,
        // y: z is found by search and sets 3, x is searched and sets 1, and y hits. An unknown
        // member leaves the guess unchanged.
        if (index >= 0)
            expected = static_cast<std::size_t>(index) + 1;
        // The value may hold objects whose names overwrite the cursor's buffer, while the callback
        // and the error path below still need this name.
        if (c_.KeyIsDecoded(key)) {
            held = key;
            key = held;
        }
        try {
            if (!onMember(index, key))
                c_.SkipValue();
        } catch (MapReadError& e) {
            // A known member appears in the path with the table's spelling, whatever its case in
            // the text.
            e.PrependPath(index >= 0 ? names[static_cast<std::size_t>(index)]
                                     : std::string_view(key));
            throw;
        }
    }
    c_.Leave();
}

// Replaces what `out` held. An element is constructed in the vector first and then filled in
// place, so members that its text leaves out keep their default values. `readOne` must not add to
// `out`, since that could move the element it is filling.
template <class T, class F>
void RecordReader::ReadArray(std::vector<T>& out, F&& readOne) {
    out.clear();
    if (c_.TryNull())
        return;  // a null list reads as an empty one
    c_.Enter();
    c_.BeginArray();
    bool first = true;
    while (c_.NextElement(first)) {
        try {
            if (c_.Peek() == 'n')
                c_.Fail("null is not allowed as an element here");
            readOne(out.emplace_back());
        } catch (MapReadError& e) {
            e.PrependPath("[" + std::to_string(out.size() - 1) + "]");
            throw;
        }
    }
    c_.Leave();
}

void RecordReader::ReadNullableString(NullableString& out) {
    if (c_.TryNull()) {
        out.reset();
        return;
    }
    // ReadString needs a string to write into, so an unset one is created first.
    if (!out)
        out.emplace();
    c_.ReadString(*out);
}

// Starts from a fresh Vector2 and returns it whole, so an object with x alone gives y its default
// and not the value the target field had. The empty record name means that no type tag is checked
// here.
Vector2 RecordReader::ReadVector2() {
    Vector2 v;
    ReadRecord("", V2, QUOTED<V2>, [&](int i, std::string_view) {
        if (i == 0)
            v.x = c_.ReadFloat();
        else if (i == 1)
            v.y = c_.ReadFloat();
        else
            return false;
        return true;
    });
    return v;
}

// Works as ReadVector2 does: fresh defaults, members in any order, unknown ones skipped.
Vector3 RecordReader::ReadVector3() {
    Vector3 v;
    ReadRecord("", V3, QUOTED<V3>, [&](int i, std::string_view) {
        if (i == 0)
            v.x = c_.ReadFloat();
        else if (i == 1)
            v.y = c_.ReadFloat();
        else if (i == 2)
            v.z = c_.ReadFloat();
        else
            return false;
        return true;
    });
    return v;
}

Color RecordReader::ReadColor() {
    Color v;
    ReadRecord("", RGBA, QUOTED<RGBA>, [&](int i, std::string_view) {
        // Index -1, an unknown member, reaches the default case. Returning false there before
        // touching the cursor is what lets ReadRecord skip the value.
        switch (i) {
            case 0:
                v.r = c_.ReadFloat();
                break;
            case 1:
                v.g = c_.ReadFloat();
                break;
            case 2:
                v.b = c_.ReadFloat();
                break;
            case 3:
                v.a = c_.ReadFloat();
                break;
            default:
                return false;
        }
        return true;
    });
    return v;
}

// Fills `m` in place, so members missing from the text keep the values it came with. `allFields`
// has the meaning it has in WriteMapInfo and matters just for the last three members.
void RecordReader::ReadMapInfo(MapInfo& m, bool allFields) {
    // Same order as in WriteMapInfo; the case numbers below are positions in this table.
    static constexpr std::string_view NAMES[] = {
        "jsonAPIVersion", "mapName",     "description", "maxGenerators", "author",
        "version",        "dateUpdated", "upvotes",     "downvotes",     "mapID",
        "mapFileType",    "hash",        "fileName"};
    ReadRecord("MapInfo", NAMES, QUOTED<NAMES>, [&](int i, std::string_view) {
        switch (i) {
            case 0:
                m.jsonAPIVersion = c_.ReadInt();
                break;
            case 1:
                ReadNullableString(m.mapName);
                break;
            case 2:
                ReadNullableString(m.description);
                break;
            case 3:
                m.maxGenerators = c_.ReadInt();
                break;
            case 4:
                ReadNullableString(m.author);
                break;
            case 5:
                ReadNullableString(m.version);
                break;
            case 6:
                ReadNullableString(m.dateUpdated);
                break;
            case 7:
                m.upvotes = c_.ReadInt();
                break;
            case 8:
                m.downvotes = c_.ReadInt();
                break;
            case 9:
                ReadNullableString(m.mapID);
                break;
            // Map files never carry the last three: present or not, they have no effect.
            case 10:
                // Returning false sends the value to SkipValue, so it may be of any JSON type but
                // must still be well formed.
                if (!allFields)
                    return false;
                m.mapFileType = static_cast<MapInfo::MapFileType>(c_.ReadInt());
                break;
            case 11:
                if (!allFields)
                    return false;
                ReadNullableString(m.hash);
                break;
            case 12:
                if (!allFields)
                    return false;
                ReadNullableString(m.fileName);
                break;
            default:
                return false;
        }
        return true;
    });
}

// `index` counts within WORLD_OBJECT, so callers with members of their own subtract their number
// first. False means that nothing was read and the value is still to be skipped.
bool RecordReader::ReadWorldObjectMember(int index, WorldObject& o) {
    switch (index) {
        case 0:
            o.id = c_.ReadInt();
            break;
        case 1:
            o.isStatic = c_.ReadBool();
            break;
        case 2:
            o.position = ReadVector3();
            break;
        case 3:
            o.scale = ReadVector3();
            break;
        case 4:
            o.angle = c_.ReadFloat();
            break;
        case 5:
            // Null settings give a null pointer, and settings read earlier for the same object are
            // replaced.
            o.objectData = ReadObjectData();
            break;
        default:
            return false;
    }
    return true;
}

void RecordReader::ReadEntity(Entity& e) {
    static constexpr std::string_view NAMES[] = {
        "objectName", "resID",    "castShadows", "canInteract", "id",
        "isStatic",   "position", "scale",       "angle",       "objectData"};
    // Guards the `i - 4` below: a name added or moved in the table without adjusting the offset
    // stops the build instead of filling the wrong field.
    static_assert(EndsWithWorldObject(NAMES, 4));
    ReadRecord("Entity", NAMES, QUOTED<NAMES>, [&](int i, std::string_view) {
        switch (i) {
            case 0:
                ReadNullableString(e.objectName);
                break;
            case 1:
                ReadNullableString(e.resID);
                break;
            case 2:
                e.castShadows = c_.ReadBool();
                break;
            case 3:
                e.canInteract = c_.ReadBool();
                break;
            default:
                // Example: "scale" is at 7 here, and 7 - 4 = 3 is its place in WORLD_OBJECT. The
                // test keeps the -1 of unknown members away from the subtraction.
                return i >= 4 && ReadWorldObjectMember(i - 4, e);
        }
        return true;
    });
}

// An exit point has no members of its own, so the index is passed on unchanged, and -1 ends in the
// default case of ReadWorldObjectMember.
void RecordReader::ReadExitPoint(ExitPoint& x) {
    ReadRecord("ExitPoint", WORLD_OBJECT, QUOTED<WORLD_OBJECT>,
               [&](int i, std::string_view) { return ReadWorldObjectMember(i, x); });
}

void RecordReader::ReadPlayerSpawn(PlayerSpawnPoint& p) {
    static constexpr std::string_view NAMES[] = {"forEnemy", "floor", "id",    "isStatic",
                                                 "position", "scale", "angle", "objectData"};
    // Two names of its own come first, so "angle" at 6 becomes 4 in ReadWorldObjectMember.
    static_assert(EndsWithWorldObject(NAMES, 2));
    ReadRecord("PlayerSpawnPoint", NAMES, QUOTED<NAMES>, [&](int i, std::string_view) {
        switch (i) {
            case 0:
                p.forEnemy = c_.ReadBool();
                break;
            case 1:
                p.floor = c_.ReadInt();
                break;
            default:
                return i >= 2 && ReadWorldObjectMember(i - 2, p);
        }
        return true;
    });
}

void RecordReader::ReadEnemySpawn(EnemySpawnPoint& p) {
    static constexpr std::string_view NAMES[] = {"enemyType", "spawnType", "floor",
                                                 "id",        "isStatic",  "position",
                                                 "scale",     "angle",     "objectData"};
    // Three names of its own come first, so "position" at 5 becomes 2 in ReadWorldObjectMember.
    static_assert(EndsWithWorldObject(NAMES, 3));
    ReadRecord("EnemySpawnPoint", NAMES, QUOTED<NAMES>, [&](int i, std::string_view) {
        switch (i) {
            case 0:
                ReadNullableString(p.enemyType);
                break;
            case 1:
                // The counterpart of the integer that WriteWorldObject writes for this enum.
                p.spawnType = static_cast<EnemySpawnPoint::SpawnType>(c_.ReadInt());
                break;
            case 2:
                p.floor = c_.ReadInt();
                break;
            default:
                return i >= 3 && ReadWorldObjectMember(i - 3, p);
        }
        return true;
    });
}

void RecordReader::ReadFloor(Floor& f) {
    // Leaves out floorSize, which WriteFloor puts last. By then the guess has reached 8, the end
    // of the table, so the name is read in full, found unknown and skipped.
    static constexpr std::string_view NAMES[] = {"width",    "height", "index",     "hiddenFloor",
                                                 "position", "props",  "exitPoint", "ambientName"};
    ReadRecord("Floor", NAMES, QUOTED<NAMES>, [&](int i, std::string_view) {
        switch (i) {
            case 0:
                f.width = c_.ReadInt();
                break;
            case 1:
                f.height = c_.ReadInt();
                break;
            case 2:
                f.index = c_.ReadInt();
                break;
            case 3:
                f.hiddenFloor = c_.ReadBool();
                break;
            case 4:
                f.position = ReadVector2();
                break;
            case 5:
                // A second "props" member in the same floor would replace the first list, as
                // ReadArray clears it.
                ReadArray(f.props, [&](Entity& e) { ReadEntity(e); });
                break;
            case 6:
                if (c_.TryNull()) {
                    f.exitPoint.reset();
                } else {
                    // A new ExitPoint is put in place before reading, so nothing of an earlier one
                    // shows through where members are missing.
                    ReadExitPoint(f.exitPoint.emplace());
                }
                break;
            case 7:
                ReadNullableString(f.ambientName);
                break;
            default:
                return false;  // floorSize and unknown members
        }
        return true;
    });
}

// The reading side of the WriteValue overloads, with the branch chosen at compile time from the
// field's type. NullableString must stay ahead of the optional test, which would otherwise treat a
// string that is an optional as a record.
template <class T>
void RecordReader::ReadValue(T& out) {
    if constexpr (std::is_same_v<T, int>) {
        out = c_.ReadInt();
    } else if constexpr (std::is_same_v<T, bool>) {
        out = c_.ReadBool();
    } else if constexpr (std::is_same_v<T, float>) {
        out = c_.ReadFloat();
    } else if constexpr (std::is_same_v<T, NullableString>) {
        ReadNullableString(out);
    } else if constexpr (std::is_same_v<T, Vector2>) {
        out = ReadVector2();
    } else if constexpr (std::is_same_v<T, Color>) {
        out = ReadColor();
    } else if constexpr (std::is_enum_v<T>) {
        out = static_cast<T>(c_.ReadInt());
    } else if constexpr (IsOptional<T>::value) {
        if (c_.TryNull()) {
            out.reset();
        } else {
            // Constructed afresh before reading, so missing members take the record's defaults.
            ReadUntagged(out.emplace());
        }
    } else if constexpr (IsVector<T>::value) {
        ReadArray(out, [&](auto& item) { ReadUntagged(item); });
    } else {
        // The condition depends on T, so it fires just when a field type without a branch is
        // actually used.
        static_assert(sizeof(T) == 0, "a settings field type the map reader does not know");
    }
}

// Visit finds the field for `index` and passes it to ReadValue with its own type. The result tells
// the caller whether the value was taken; `index` can be -1 here for an unknown name.
template <class Record>
bool RecordReader::ReadField(Record& record, int index) {
    return SettingsFields<Record>::Visit(record, index, [&](auto& field) { ReadValue(field); });
}

// The record type is fixed by the field, so no tag is needed; a leading one is still accepted if
// it names this very record, and fails otherwise.
template <class Record>
void RecordReader::ReadUntagged(Record& record) {
    ReadRecord(SettingsFields<Record>::NAME, SettingsFields<Record>::NAMES,
               QUOTED<SettingsFields<Record>::NAMES>,
               [&](int i, std::string_view) { return ReadField(record, i); });
}

// Cannot use ReadRecord, because the record type is known only after the first member has been
// read. That member decides: a type tag creates the record it names, anything else a base
// ObjectData. The remaining members are then read by a loop instantiated for the concrete type.
ObjectDataPtr RecordReader::ReadObjectData() {
    if (c_.TryNull())
        return nullptr;
    c_.Enter();
    c_.BeginObject();
    bool first = true, hit = false;
    std::string_view key;
    std::string held;
    // When the tag's name is matched directly, `hit` is set and `key` stays empty, so the test
    // below has to ask for both. The comparison with DEF_TYPE catches a tag spelled with escapes
    // or with white space before its colon.
    bool more = c_.NextMember(first, key, c_.TypeTagKey(), hit);
    std::unique_ptr<ObjectData> data;
    // Only a tag in first place selects the record; anywhere else it is an ignored member.
    if (more && (hit || SameText(key, World::DEF_TYPE))) {
        std::size_t at = c_.Offset();
        if (c_.Peek() != '"')
            c_.Fail("type tag must be a string");
        std::string_view tag = c_.ReadStringView(tagBuffer_);
        std::string_view name = RecordNameOf(TagTypeName(tag));
        // The name "ObjectData" itself gives the base kind. A foreign namespace or an unlisted
        // name leaves `data` null, and reading ends in FailTag.
        if (std::optional<Kind> kind = name.empty() ? std::nullopt : KindNamed(name))
            data = ObjectData::Create(*kind);
        if (!data)
            FailTag(c_, at, std::string(tag), "ObjectData or one of its settings records");
        more = c_.NextMember(first, key);
        // This hit was for the tag. Left set, it would make the loop below take the next member
        // for the first name in the table.
        hit = false;
    } else {
        // The name just read, if there was one, is still pending in `key`, and the loop below
        // skips its value. An empty object comes here as well and gives a base record.
        data = std::make_unique<ObjectData>();
    }
    VisitSettings(*data, [&](auto& record) {
        using Record = std::decay_t<decltype(record)>;
        // Files list members in declaration order: the next name is tried first.
        std::size_t expected = 0;
        // A name has already been read when a round starts, so the round handles its value and
        // then fetches the next name at its end.
        while (more) {
            int index = -1;
            if constexpr (!std::is_same_v<Record, ObjectData>) {
                constexpr auto& NAMES = SettingsFields<Record>::NAMES;
                // A hit implies that `expected` is inside the table, since NO_KEY is passed beyond
                // its end and cannot match. `key` is set from the table because the cursor left it
                // alone, and the error path needs it.
                if (hit) {
                    index = static_cast<int>(expected);
                    key = NAMES[expected];
                } else {
                    // The same precaution as in ReadRecord: nested settings may overwrite the
                    // cursor's buffer while this name is still in use.
                    if (c_.KeyIsDecoded(key)) {
                        held = key;
                        key = held;
                    }
                    index = Match(key, NAMES);
                }
                if (index >= 0)
                    expected = static_cast<std::size_t>(index) + 1;
            } else if (c_.KeyIsDecoded(key)) {
                held = key;
                key = held;
            }
            try {
                bool read = false;
                // A base ObjectData has no field table, so `read` stays false and the values are
                // skipped, still with their syntax checked.
                if constexpr (!std::is_same_v<Record, ObjectData>)
                    read = ReadField(record, index);
                if (!read)
                    c_.SkipValue();
            } catch (MapReadError& e) {
                e.PrependPath(key);
                throw;
            }
            if constexpr (!std::is_same_v<Record, ObjectData>) {
                constexpr auto& KEYS = QUOTED<SettingsFields<Record>::NAMES>;
                more = c_.NextMember(first, key, expected < KEYS.size() ? KEYS[expected] : NO_KEY,
                                     hit);
            } else {
                // Without a table there is no name to guess, so the plain form is enough.
                more = c_.NextMember(first, key);
            }
        }
    });
    c_.Leave();
    return ObjectDataPtr(std::move(data));
}

// `withMapInfo` selects both the record name a leading tag must carry and whether the mapInfo
// member is read or skipped.
void RecordReader::ReadWorld(World& world, bool withMapInfo) {
    // WriteWorldObject puts mapInfo first, but here it is last. Its index 3 moves the guess to 4,
    // past the end, so worldData is found by search; that sets the guess to 1 and the two lists
    // after it hit.
    static constexpr std::string_view NAMES[] = {"worldData", "playerSpawnPoints",
                                                 "enemySpawnPoints", "mapInfo"};
    auto body = [&](int i, std::string_view) {
        switch (i) {
            case 0:
                ReadArray(world.worldData, [&](Floor& f) { ReadFloor(f); });
                break;
            case 1:
                ReadArray(world.playerSpawnPoints,
                          [&](PlayerSpawnPoint& p) { ReadPlayerSpawn(p); });
                break;
            case 2:
                ReadArray(world.enemySpawnPoints, [&](EnemySpawnPoint& p) { ReadEnemySpawn(p); });
                break;
            case 3:
                if (!withMapInfo)
                    return false;
                // Null resets the info to defaults, an object is read over what is already there,
                // and a missing member leaves it untouched.
                if (c_.TryNull()) {
                    world.mapInfo = MapInfo();
                } else {
                    ReadMapInfo(world.mapInfo, false);
                }
                break;
            default:
                return false;
        }
        return true;
    };
    ReadRecord(withMapInfo ? "World" : "WorldRawData", NAMES, QUOTED<NAMES>, body);
}

// `data` ends up as a view of either the cursor's text or `buffer`, so both must outlive its use.
// A null `decoded` asks for the text alone. Otherwise `*decoded` is set when the direct decoding
// succeeds and left as it was when it does not, so the caller has to check it and fall back on
// `data`.
void RecordReader::ReadWorldRaw(MapInfo& info, std::optional<std::string_view>& data,
                                std::string& buffer, std::optional<DecodedBytes>* decoded) {
    static constexpr std::string_view NAMES[] = {"mapInfo", "data"};
    ReadRecord("WorldRaw", NAMES, QUOTED<NAMES>, [&](int i, std::string_view) {
        switch (i) {
            case 0:
                if (c_.TryNull()) {
                    info = MapInfo();
                } else {
                    ReadMapInfo(info, false);
                }
                break;
            case 1:
                // Null clears `data`, while a missing member leaves it as the caller passed it.
                if (c_.TryNull()) {
                    data.reset();
                    break;
                }
                // Peek has skipped the white space, so Remaining starts exactly at the opening
                // quote. This saves going over a long string once to read it and again to decode
                // it.
                if (decoded && c_.Peek() == '"') {
                    // The closing quote is the first one: base64 has no quote, and a string
                    // that decodes had no backslash to escape one.
                    const std::string_view rest = c_.Remaining();
                    // The search starts behind the opening quote, which Peek has just seen, so the
                    // size is at least 1 and the subtraction cannot wrap.
                    const void* quote = std::memchr(rest.data() + 1, '"', rest.size() - 1);
                    if (quote) {
                        // The length leaves out both quotes: with four characters between them the
                        // closing quote is at 5, and 5 - 0 - 1 = 4.
                        const std::string_view text(
                            rest.data() + 1,
                            static_cast<std::size_t>(static_cast<const char*>(quote) - rest.data() -
                                                     1));
                        if (std::optional<DecodedBytes> bytes = Base64DecodeBytes(text, false)) {
                            *decoded = std::move(bytes);
                            data = text;
                            // The 2 is for the quotes. The cursor moves only after the decoding
                            // has succeeded, so on failure it still stands at the opening quote
                            // for ReadStringView below.
                            c_.Consume(text.size() + 2);
                            break;
                        }
                    }
                }
                // The general way, taken when no decoding is asked for, the direct attempt fails
                // or the value is not a string. It also handles strings with escapes, by decoding
                // them into `buffer`.
                data = c_.ReadStringView(buffer);
                break;
            default:
                return false;
        }
        return true;
    });
}

}  // namespace hf::mapdata::internal
