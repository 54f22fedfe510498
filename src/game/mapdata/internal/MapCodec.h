#pragma once
// Record-level reading and writing shared by the plain form, the packed form and the compact
// map info form.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game/mapdata/MapRecords.h"
#include "game/mapdata/internal/Base64.h"
#include "game/mapdata/internal/JsonCursor.h"
#include "game/mapdata/internal/JsonWriter.h"

namespace hf::mapdata::internal {

// Writes the members of a World (or, without map info, of the packed payload) as one object.
void WriteWorldObject(JsonWriter& w, const World& world, bool withMapInfo);
// Writes a MapInfo; `allFields` adds mapFileType, hash and fileName with null strings as "".
void WriteMapInfo(JsonWriter& w, const MapInfo& info, bool allFields);

// Reads records from a cursor, creating each with its defaults before filling members.
class RecordReader {
public:
    explicit RecordReader(JsonCursor& cursor) : c_(cursor) {}

    // Reads a World object; without map info the object is a payload ("WorldRawData") and any
    // mapInfo member in it is ignored.
    void ReadWorld(World& world, bool withMapInfo);
    // Reads a MapInfo; `allFields` also takes mapFileType, hash and fileName.
    void ReadMapInfo(MapInfo& info, bool allFields);
    // Reads the outer packed record: its map info and its data string (nullopt when null), a
    // view of the text or, when it had to be decoded, of `buffer`.
    // With `decoded`, a data string of base64 characters alone (the usual payload) is decoded
    // into it on the way, in the same pass that finds the string's end; any other data string
    // (escapes, white space, bytes outside the alphabet) is read as before and left to the
    // caller, with `decoded` empty.
    void ReadWorldRaw(MapInfo& info, std::optional<std::string_view>& data, std::string& buffer,
                      std::optional<DecodedBytes>* decoded = nullptr);

private:
    // Reads one record object: a leading type tag must name `declared` exactly (an empty
    // `declared` takes no tags: vectors and colours); every other
    // member goes to `onMember(index, key)` with the index of `names` it matches (exactly, else
    // ignoring case; -1 for none), which returns false to have the value skipped.
    // `keys` are the quoted forms of `names` (MakeQuotedKeys), tried in file order first.
    template <class F>
    void ReadRecord(std::string_view declared, std::span<const std::string_view> names,
                    std::span<const QuotedKey> keys, F&& onMember);
    void ReadFloor(Floor& floor);
    void ReadEntity(Entity& entity);
    void ReadExitPoint(ExitPoint& exit);
    void ReadPlayerSpawn(PlayerSpawnPoint& spawn);
    void ReadEnemySpawn(EnemySpawnPoint& spawn);
    // The member WORLD_OBJECT[index] names (a record's names end with WorldObject's, so the
    // caller subtracts the count of its own); false for an index out of range.
    bool ReadWorldObjectMember(int index, WorldObject& object);
    ObjectDataPtr ReadObjectData();
    // A value of a settings table field type.
    template <class T>
    void ReadValue(T& out);
    // The field SettingsFields<Record>::NAMES[index] names; false for an index out of range.
    template <class Record>
    bool ReadField(Record& record, int index);
    // A record of the table held by a field of its own declared type (a tag may only name it).
    template <class Record>
    void ReadUntagged(Record& record);
    Vector2 ReadVector2();
    Vector3 ReadVector3();
    Color ReadColor();
    void ReadNullableString(NullableString& out);
    template <class T, class F>
    void ReadArray(std::vector<T>& out, F&& readOne);

    JsonCursor& c_;
    // Holds a type tag that had to be decoded.
    std::string tagBuffer_;
};

}  // namespace hf::mapdata::internal
