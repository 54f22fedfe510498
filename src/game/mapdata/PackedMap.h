#pragma once
// The packed form of a map, as published and downloaded: the map info as a plain object and the
// floors and spawn points as one base64 string of their plain-form text.

#include <string>
#include <string_view>
#include <vector>

#include "game/mapdata/MapRecords.h"

namespace hf::mapdata {

// The payload record: everything of a World but its map info.
struct WorldRawData {
    std::vector<Floor> worldData;
    std::vector<PlayerSpawnPoint> playerSpawnPoints;
    std::vector<EnemySpawnPoint> enemySpawnPoints;

    // Parses a payload text like World::Read ("_type" read as "$type", tags first only).
    static WorldRawData Read(std::string_view data);
    // The payload text of a world's floors and spawn points, in the plain form's layout.
    static std::string Write(const World& world);
};

// The outer record: the whole text of a ".map" file.
struct WorldRaw {
    MapInfo mapInfo;
    // Standard base64 with padding of the UTF-8 payload text.
    NullableString data;

    // Parses a packed text into a World whose map info is the outer one; throws MapReadError
    // for malformed outer JSON, missing or invalid base64 data, or a bad payload.
    static World Read(std::string_view data);
    // The `data` string an upload sends: base64 of WorldRawData::Write(world).
    static std::string EncodePayload(const World& world);
    // A whole packed text (outer object with "mapInfo" and "data", plain-form layout).
    static std::string Write(const World& world);
};

}  // namespace hf::mapdata
