// A listed room's map that this player lacks, brought from the backend before joining: the
// published map of the room's map id is downloaded, kept only when its hash is the room's, and
// stored among the downloaded maps; otherwise the player is told which map is missing and why.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/NetTypes.h"

namespace hf::backend {
class RESTHandler;
}

namespace hf::network {

// The map a listed room is played on, as its listing names it.
struct RoomMap {
    std::string roomName;
    std::string mapID;
    std::string mapName;  // the map column's label (name and version)
    std::string mapHash;

    // From a room's listed properties ("mapInfo", "mapHash", "mapName"); nullopt when the
    // listing names no map id or no hash.
    static std::optional<RoomMap> FromListing(const std::string& roomName,
                                              const net::Properties& properties);
};

class RoomMapDownload {
public:
    // The map is stored at this file and its hash is the room's.
    std::function<void(const std::filesystem::path& file)> onReady;
    // Why the room cannot be joined, for the player.
    std::function<void(const std::string& message)> onFailed;

    RoomMapDownload();
    ~RoomMapDownload();
    RoomMapDownload(const RoomMapDownload&) = delete;
    RoomMapDownload& operator=(const RoomMapDownload&) = delete;

    // Asks `rest` (kept until the answer) for the map; the answer calls onReady or onFailed,
    // unless this object is gone by then. A download already running is forgotten.
    void Start(backend::RESTHandler& rest, const RoomMap& map);
    // True from Start until its answer.
    bool Running() const { return running_; }

    static std::string DownloadingText(const RoomMap& map);
    static std::string NotPublishedText(const RoomMap& map);
    static std::string OtherVersionText(const RoomMap& map);
    static std::string FailedText(const RoomMap& map, const std::string& detail);

private:
    // Read by the answers: null once this object (or its download) is gone.
    std::shared_ptr<RoomMapDownload*> self_;
    bool running_ = false;
};

}  // namespace hf::network
