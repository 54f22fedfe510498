// The options of the match being created or joined.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/mapdata/MapRecords.h"
#include "game/session/GameOptions.h"

namespace hf::session {

// One entry of the active map list as the options see it (both pointers owned by the list).
struct MapListEntry {
    const mapdata::MapInfo* mapInfo = nullptr;
    const mapdata::World* world = nullptr;
};

struct SessionOptions {
    // Room name; "singleplayer" for single-player matches and play tests.
    std::string roomName;
    // Room capacity (1 for single player and play test).
    int maxPlayers = 0;
    // Set when a single-player match is created; never carried into the options rebuilt on
    // joining a room.
    bool singlePlayer = false;
    // The room is hidden from the lobby list.
    bool privateRoom = false;
    // The map under play test, else null.
    std::shared_ptr<mapdata::World> testingWorld;
    // The chosen map's info.
    mapdata::MapInfo mapInfo;
    // Bot survivors the master client adds to the match to fill empty places (0: none).
    int fillBots = 0;
    // The chosen game options.
    GameOptionsDataList gameOptions;

    // The active map list, in insertion order; installed by the application core. Empty: no
    // maps are known. Kept static: session sits below core, which owns the list and installs it
    // once at start-up.
    static std::function<std::vector<MapListEntry>()> activeMapList;

    // The World of the first map-list entry whose mapID equals mapInfo.mapID ignoring case;
    // null when none does (the joined room's map is not on this machine).
    const mapdata::World* mapFileWorldData() const;
};

}  // namespace hf::session
