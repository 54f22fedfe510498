/*
 * Turns a room's listed properties into the map to fetch, downloads that map and stores it once
 * its hash matches the room's. FromListing yields the RoomMap that Start needs; Start sends one
 * request, whose answer ends in onReady or onFailed if that callback is set. The request's
 * handlers reach the object only through a shared token, self_, which a new Start or the
 * destructor blanks, so a late answer does nothing. The callbacks are looked up when the answer
 * arrives, not at Start.
 */
#include "game/network/RoomMapDownload.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include "game/backend/RESTHandler.h"
#include "game/mapdata/MapRecords.h"

namespace hf::network {
namespace {

// Null covers both a missing key and a value that is not a string. The pointer looks into props,
// so it lasts no longer than that entry.
const std::string* Text(const net::Properties& props, const char* key) {
    auto it = props.find(key);
    return it == props.end() ? nullptr : std::get_if<std::string>(&it->second);
}

std::string Quoted(const RoomMap& map) {
    return "'" + (map.mapName.empty() ? map.mapID : map.mapName) + "'";
}

}  // namespace

std::optional<RoomMap> RoomMap::FromListing(const std::string& roomName,
                                            const net::Properties& properties) {
    RoomMap map;
    map.roomName = roomName;
    const std::string* hash = Text(properties, "mapHash");
    const std::string* info = Text(properties, "mapInfo");
    // A missing or empty hash ends here because a download could never be matched to the room. An
    // empty mapInfo still goes to the parser below.
    if (!hash || hash->empty() || !info)
        return std::nullopt;
    map.mapHash = *hash;
    try {
        mapdata::MapInfo parsed = mapdata::MapInfo::FromString(*info);
        map.mapID = parsed.mapID.value_or("");
        map.mapName = parsed.mapName.value_or("");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The listed label wins over the name inside mapInfo: with "Mill" there and "Mill v3" as the
    // label, the result is "Mill v3".
    if (const std::string* label = Text(properties, "mapName"); label && !label->empty())
        map.mapName = *label;
    // Without an id there is nothing to request and no file name to store under.
    if (map.mapID.empty())
        return std::nullopt;
    return map;
}

RoomMapDownload::RoomMapDownload() = default;

RoomMapDownload::~RoomMapDownload() {
    if (self_)
        *self_ = nullptr;
}

std::string RoomMapDownload::DownloadingText(const RoomMap& map) {
    return "Downloading the map " + Quoted(map) + " of the room " + map.roomName;
}

std::string RoomMapDownload::NotPublishedText(const RoomMap& map) {
    return "Cannot join: the map " + Quoted(map) +
           " of this room is not on this computer and is not published. Ask the host to "
           "publish it.";
}

std::string RoomMapDownload::OtherVersionText(const RoomMap& map) {
    return "Cannot join: the published map " + Quoted(map) +
           " is another version than the one this room plays. Ask the host to update the map.";
}

std::string RoomMapDownload::FailedText(const RoomMap& map, const std::string& detail) {
    return "Cannot join: the map " + Quoted(map) + " of this room could not be downloaded (" +
           detail + ").";
}

void RoomMapDownload::Start(backend::RESTHandler& rest, const RoomMap& map) {
    if (self_)
        *self_ = nullptr;  // the answer to an earlier start is not wanted any more
    // Each start gets its own token, so an answer to an earlier one cannot pass for this one's. It
    // is set before FetchMap, so even an answer given during that call finds it.
    self_ = std::make_shared<RoomMapDownload*>(this);
    running_ = true;
    Log::Info("MAP DOWNLOAD: " + DownloadingText(map) + " (id " + map.mapID + ", hash " +
              map.mapHash + ")");
    std::weak_ptr<RoomMapDownload*> token = self_;
    auto finish = [token](const std::function<void(RoomMapDownload&)>& f) {
        std::shared_ptr<RoomMapDownload*> alive = token.lock();
        if (!alive || !*alive)
            return;
        RoomMapDownload& self = **alive;
        // The state is cleared before f runs, so a callback already sees Running() as false and
        // may call Start again without its new token being wiped here.
        self.running_ = false;
        self.self_.reset();
        f(self);
    };
    // Worked out now so that the handlers carry the path and a copy of map, and need neither
    // `rest` nor the caller's RoomMap later.
    const std::filesystem::path file =
        rest.MapsFolder() / (map.mapID + "." + std::string(backend::RESTHandler::EXT_MAPS_PROD));
    rest.FetchMap(
        map.mapID,
        [finish, map, file](const std::string& text) {
            finish([&](RoomMapDownload& self) {
                // The hash is checked before anything is written, so a map of another version
                // never replaces a stored file.
                const std::optional<std::string> hash = mapdata::World::CalculateHash(text);
                if (!hash || *hash != map.mapHash) {
                    Log::Warning("MAP DOWNLOAD: hash " + hash.value_or("(none)") +
                                 " is not the room's " + map.mapHash);
                    if (self.onFailed)
                        self.onFailed(OtherVersionText(map));
                    return;
                }
                try {
                    WriteFileAtomic(file, text);
                } catch (const std::exception& e) {
                    if (self.onFailed)
                        self.onFailed(FailedText(map, e.what()));
                    return;
                }
                Log::Info("MAP DOWNLOAD OK: " + file.string());
                if (self.onReady)
                    self.onReady(file);
            });
        },
        [finish, map](const backend::RequestError& error) {
            finish([&](RoomMapDownload& self) {
                std::string message;
                // The order matters: "INVALID MAP ID" with status 0 must read as not published,
                // not as a silent service. A plain status 500 falls through to the last case and
                // is quoted by number.
                if (error.refused)
                    message = "Cannot join: the map " + Quoted(map) +
                              " of this room could not be downloaded. " + error.message;
                else if (error.statusCode == 404 || error.message == "INVALID MAP ID")
                    message = NotPublishedText(map);
                else if (error.isNetworkError || error.statusCode == 0)
                    message = FailedText(map, "the map service does not answer");
                else
                    message = FailedText(
                        map, "the map service answered " + std::to_string(error.statusCode));
                Log::Warning("MAP DOWNLOAD: " + message);
                if (self.onFailed)
                    self.onFailed(message);
            });
        });
}

}  // namespace hf::network
