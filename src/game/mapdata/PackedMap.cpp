/*
 * Reads and writes the packed form, in which floors and spawn points travel as a base64 string
 * inside an outer JSON object. Reading runs two parsers in turn: the outer one fills the map info
 * and yields the payload, the inner one fills the same World from the decoded bytes. Writing goes
 * the other way, from payload text to base64 to outer object.
 */
#include "game/mapdata/PackedMap.h"

#include "game/mapdata/MapError.h"
#include "game/mapdata/internal/Base64.h"
#include "game/mapdata/internal/JsonCursor.h"
#include "game/mapdata/internal/JsonWriter.h"
#include "game/mapdata/internal/MapCodec.h"

namespace hf::mapdata {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

std::string_view SkipBom(std::string_view text) {
    if (text.substr(0, BOM.size()) == BOM)
        text.remove_prefix(BOM.size());
    return text;
}

}  // namespace

WorldRawData WorldRawData::Read(std::string_view data) {
    internal::JsonCursor cursor(SkipBom(data), true);
    internal::RecordReader reader(cursor);
    World world;
    reader.ReadWorld(world, false);
    cursor.ExpectEnd();
    return WorldRawData{std::move(world.worldData), std::move(world.playerSpawnPoints),
                        std::move(world.enemySpawnPoints)};
}

std::string WorldRawData::Write(const World& world) {
    internal::JsonWriter w(true, true);
    w.Reserve(4096 + world.worldData.size() * 1024);
    internal::WriteWorldObject(w, world, false);
    return std::move(w.Text());
}

World WorldRaw::Read(std::string_view data) {
    // The outer text carries no tags, so no "_type" replacement here.
    internal::JsonCursor cursor(SkipBom(data), false);
    internal::RecordReader reader(cursor);
    World world;
    // The base64 text is decoded straight from the file's text unless it holds escapes.
    std::optional<std::string_view> payload;
    // Declared at this level so that a payload viewing it stays valid until the base64 is decoded.
    std::string unescaped;
    std::optional<internal::DecodedBytes> bytes;
    reader.ReadWorldRaw(world.mapInfo, payload, unescaped, &bytes);
    cursor.ExpectEnd();
    if (!payload)
        throw MapReadError("the packed map has no data");
    // Decoding happens here only if the reader left no bytes; still having none afterwards means
    // the base64 is bad.
    if (!bytes)
        bytes = internal::Base64DecodeBytes(*payload);
    if (!bytes)
        throw MapReadError("the packed map's data is not valid base64");
    // Read as WorldRawData::Read does, straight into the world (a payload has no map info).
    try {
        internal::JsonCursor inner(SkipBom(bytes->View()), true);
        internal::RecordReader payloadReader(inner);
        payloadReader.ReadWorld(world, false);
        inner.ExpectEnd();
    } catch (MapReadError& e) {
        // Line and column in such an error count within the decoded payload, not the file, and the
        // prefix tells the two apart.
        e.PrefixReason("packed data: ");
        throw;
    }
    return world;
}

std::string WorldRaw::EncodePayload(const World& world) {
    return internal::Base64Encode(WorldRawData::Write(world));
}

std::string WorldRaw::Write(const World& world) {
    internal::JsonWriter w(true, false);
    w.BeginObject();
    w.Key("mapInfo");
    // A copy, so that the version can be set to 1 while the caller's world stays const.
    MapInfo info = world.mapInfo;
    info.jsonAPIVersion = 1;
    internal::WriteMapInfo(w, info, false);
    w.Key("data");
    w.String(EncodePayload(world));
    w.EndObject();
    return std::move(w.Text());
}

}  // namespace hf::mapdata
