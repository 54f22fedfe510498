// Plain records of the network manager: selectable regions and the lobby's view of a room.
#pragma once

#include <string>
#include <vector>

namespace hf::net {
class RegionTable;
struct RoomInfo;
}  // namespace hf::net

namespace hf::network {

// One selectable server region.
struct NetworkRegion {
    // Shown to the player.
    std::string DisplayName;
    // The service's region code (the text stored under "region").
    std::string Code;
};

// The list of selectable regions (the region data asset, assets/regions.json).
struct NetworkRegionSO {
    std::vector<NetworkRegion> regionList;

    // The regions of a room service region table, in its order.
    static NetworkRegionSO FromTable(const net::RegionTable& table);
    // The regions of a table file; "" reads the shipped one (HF_ASSETS_DIR/regions.json). The
    // built-in table when the file cannot be read.
    static NetworkRegionSO LoadDefault(const std::string& path = "");
};

// The lobby's view of one listed room.
struct RoomData {
    std::string roomName;
    std::string hostPlayer;
    std::string mapHash;
    std::string map;

    RoomData() = default;
    // The row of a listed room: its name and its "hostName", "mapName" and "mapHash"
    // properties ("" when missing or not text).
    static RoomData FromListing(const net::RoomInfo& room);
    // Arguments in the order room name, host player, map, map hash.
    RoomData(std::string roomName_, std::string hostPlayer_, std::string map_, std::string mapHash_)
        : roomName(std::move(roomName_)),
          hostPlayer(std::move(hostPlayer_)),
          mapHash(std::move(mapHash_)),
          map(std::move(map_)) {}
};

// A region code as readers compare it: lower case with every "/*" removed.
std::string NormalizeRegion(std::string_view code);

}  // namespace hf::network
