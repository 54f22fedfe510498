// Published maps, votes and the tuning table requests of the backend client.
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include "game/backend/RESTHandler.h"
#include "game/mapdata/PackedMap.h"

namespace hf::backend {
namespace {

// Percent-encodes one path segment (RFC 3986 unreserved characters stay).
std::string EscapeSegment(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned so that bytes from 0x80 up give a table index between 0 and 15 after the
    // shift. A space (0x20) splits into 2 and 0 and becomes "%20", a slash (0x2F) becomes "%2F",
    // and a multi-byte character is encoded byte by byte.
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

// Flattens a backend record into the form the game's map lists use, marking it as a Workshop map.
// With withVersion false, `version` keeps its default.
mapdata::MapInfo ToMapInfo(const Map& map, bool withVersion) {
    mapdata::MapInfo info;
    info.author = map.mapInfo.author.username;
    info.mapFileType = mapdata::MapInfo::MapFileType::Workshop;
    info.description = map.mapInfo.mapDescription;
    info.mapName = map.mapInfo.mapName;
    info.mapID = map._id;
    info.maxGenerators = map.mapInfo.maxGenerators;
    info.upvotes = map.mapInfo.upvotes;
    info.downvotes = map.mapInfo.downvotes;
    info.escapeRate = map.mapInfo.escapeRate;
    if (withVersion)
        info.version = map.mapInfo.version;
    return info;
}

}  // namespace

// The logged text and the returned payload come from different writers, so the log line is not
// what is sent. `world` is held by reference and has to be alive during this call.
std::string UploadRequestData::ToString() const {
    Log::Info(mapdata::WorldRawData::Write(world));
    return mapdata::WorldRaw::EncodePayload(world);
}

std::filesystem::path RESTHandler::MapsFolder() const {
    return dataFolder / DIR_MAPS;
}

// Guards ids that become file names. "my map.1" passes, since spaces and single dots are allowed,
// while "a..b" and "a/b" are refused.
bool RESTHandler::IsSafeMapId(std::string_view id) {
    if (id.empty() || id == "." || id.find("..") != std::string_view::npos)
        return false;
    // Unsigned again: with a signed char, the bytes of a non-ASCII name would be negative and
    // would be refused as control characters.
    for (unsigned char c : id) {
        if (c < 0x20 || c == 0x7f)
            return false;
        for (char bad : std::string_view("/\\<>:\"|?*")) {
            if (c == static_cast<unsigned char>(bad))
                return false;
        }
    }
    return true;
}

// Shared by the public list and the player's own list. withVersion does more than fill in the
// version: it also adds the error text of the backend to the failure line, and keeps the reply's
// text out of the log on success.
void RESTHandler::ListMaps(const std::string& method, const std::string& path, std::string body,
                           bool withVersion, Callback<std::vector<mapdata::MapInfo>> onOK,
                           ErrorCallback onError) {
    // The reply handler keeps its own copy; the request takes the other.
    ErrorCallback onBadReply = onError;
    Request(
        method, path, std::move(body), 0, false,
        [this, withVersion, onOK = std::move(onOK),
         onError = std::move(onBadReply)](const HttpResponse& response) {
            std::vector<Map> maps;
            try {
                // ParseList throws on a list it cannot read. That becomes an ordinary failure with
                // the reason in innerMessage, so the exception does not escape into the frame
                // loop.
                maps = Map::ParseList(response.text);
            } catch (const std::exception& e) {
                Fail(response, "INVALID MAP LIST", onError, e.what());
                return;
            }
            if (withVersion) {
                Log::Info("GET MAP");
            } else {
                Log::Info("Maps - " + response.text);
            }
            std::vector<mapdata::MapInfo> infos;
            infos.reserve(maps.size());
            for (const auto& map : maps)
                infos.push_back(ToMapInfo(map, withVersion));
            if (onOK)
                onOK(infos);
        },
        std::move(onError), "Error", withVersion);
}

void RESTHandler::GetMapList(Callback<std::vector<mapdata::MapInfo>> onOK, ErrorCallback onError) {
    ListMaps("GET", "maps", "", true, std::move(onOK), std::move(onError));
}

void RESTHandler::GetMyMapList(Callback<std::vector<mapdata::MapInfo>> onOK,
                               ErrorCallback onError) {
    // The token travels in the body, hence POST. It is read at the time of the call; when nobody
    // is logged in it is empty and the request is still made.
    ListMaps("POST", "mymaps", MapRequest{GetToken().token}.ToJson(), false, std::move(onOK),
             std::move(onError));
}

void RESTHandler::GetMap(const std::string& id, DoneCallback onOK, ErrorCallback onError) {
    // The id is checked before any request because it names a file once the download arrives. This
    // failure is told at once, so onError runs before GetMap returns, unlike other failures, which
    // come from Poll.
    if (!IsSafeMapId(id)) {
        RequestError error;
        error.message = "INVALID MAP ID";
        LogMessage("Error", "0 " + error.message);
        if (onError)
            onError(error);
        return;
    }
    // The reply handler keeps its own copy; the request takes the other.
    ErrorCallback onBadReply = onError;
    Request(
        "GET", "maps/" + EscapeSegment(id), "", 0, true,
        [this, id, onOK = std::move(onOK),
         onError = std::move(onBadReply)](const HttpResponse& response) {
            // The id "abc" is saved as "abc.map" in the custom-maps folder.
            auto path = MapsFolder() / (id + "." + std::string(EXT_MAPS_PROD));
            try {
                // The response text exactly as it came, so its hash is the publisher's.
                WriteFileAtomic(path, response.text);
            } catch (const std::exception& e) {
                // The download itself succeeded, so the error carries the status of the reply, for
                // example 200, together with the reason the file could not be written.
                Fail(response, std::string("MAP NOT SAVED: ") + e.what(), onError);
                return;
            }
            // Set after the file is in place, so a failed save leaves the earlier text there.
            debugOutput = response.text;
            Log::Info("CUSTOM MAPS DOWNLOAD OK: " + path.string());
            if (onOK)
                onOK();
        },
        std::move(onError), "Error", false, mapTransferTimeoutMs);
}

void RESTHandler::FetchMap(const std::string& id, Callback<std::string> onOK,
                           ErrorCallback onError) {
    // The same check as in GetMap, with the same immediate failure, although nothing is written
    // here.
    if (!IsSafeMapId(id)) {
        RequestError error;
        error.message = "INVALID MAP ID";
        LogMessage("Error", "0 " + error.message);
        if (onError)
            onError(error);
        return;
    }
    // The text goes straight to the caller: no file is written and debugOutput is left alone,
    // unlike in GetMap.
    Request(
        "GET", "maps/" + EscapeSegment(id), "", 0, true,
        [onOK = std::move(onOK)](const HttpResponse& response) {
            if (onOK)
                onOK(response.text);
        },
        std::move(onError), "Error", false, mapTransferTimeoutMs);
}

void RESTHandler::UploadMap(const mapdata::World& world, Callback<UploadResponse> onOK,
                            ErrorCallback onError) {
    // No measured rate: the payload then carries just what the map's own record says about it.
    UploadMap(world, std::nullopt, std::move(onOK), std::move(onError));
}

// The whole payload is turned into text before the request starts, so `world` is needed during
// this call and not while the upload runs. The login is likewise the one stored at the time of the
// call, also for later retries.
void RESTHandler::UploadMap(const mapdata::World& world, std::optional<double> escapeRate,
                            Callback<UploadResponse> onOK, ErrorCallback onError) {
    nlohmann::ordered_json body;
    body["token"] = GetToken().token;
    // Parsed back from its text so that it is nested as a JSON object; assigning the text itself
    // would send one quoted string. It also lets the rate be added as a field below.
    body["mapInfo"] = nlohmann::ordered_json::parse(world.mapInfo.ToString());
    if (escapeRate)
        body["mapInfo"]["escapeRate"] = *escapeRate;
    body["data"] = UploadRequestData(world).ToString();
    // Taken while the token is still in place. Blanking it has to stay after this line, or the
    // upload would go out without a login.
    std::string text = body.dump();
    // The inspection copy never shows the login.
    body["token"] = "";
    debugOutput = body.dump();
    // The reply handler keeps its own copy; the request takes the other.
    ErrorCallback onBadReply = onError;
    Request(
        "POST", "maps", std::move(text), 5, true,
        [this, onOK = std::move(onOK),
         onError = std::move(onBadReply)](const HttpResponse& response) {
            auto record = UploadResponse::TryParse(response.text);
            // A reply that parses but has no id counts as a failure too, so onOK can rely on
            // record.id being filled.
            if (!record || record->id.empty()) {
                Fail(response, "UNKNOWN ERROR", onError);
                return;
            }
            if (onOK)
                onOK(*record);
        },
        std::move(onError), "Error", false, mapTransferTimeoutMs);
}

// Asks the backend to delete the map; a copy already downloaded to the maps folder stays. No file
// name is made from the id here, so it is escaped but not checked: "a/b" goes out as "a%2Fb" and
// stays one path segment.
void RESTHandler::DeleteMap(const std::string& mapID, DoneCallback onOK, ErrorCallback onError) {
    Request(
        "DELETE", "maps/" + EscapeSegment(mapID), DeleteMapRequest{GetToken().token}.ToJson(), 5,
        true,
        [onOK = std::move(onOK)](const HttpResponse&) {
            if (onOK)
                onOK();
        },
        std::move(onError));
}

// The kind of vote is the path and the map is in the body: an upvote is posted to "maps/upvote"
// with mapID and the token. Failed requests are logged under the vote title, whereas a reply that
// cannot be read goes through Fail and is logged as "Error".
void RESTHandler::Vote(const std::string& request, const std::string& mapID,
                       Callback<VoteResponse> onOK, ErrorCallback onError) {
    Log::Info("CUSTOM MAP VOTE REQUEST: " + mapID);
    // The reply handler keeps its own copy; the request takes the other.
    ErrorCallback onBadReply = onError;
    Request(
        "POST", "maps/" + EscapeSegment(request), VoteRequest{mapID, GetToken().token}.ToJson(), 5,
        false,
        [this, onOK = std::move(onOK),
         onError = std::move(onBadReply)](const HttpResponse& response) {
            auto record = VoteResponse::TryParse(response.text);
            if (!record) {
                Fail(response, "UNKNOWN ERROR", onError);
                return;
            }
            if (onOK)
                onOK(*record);
        },
        std::move(onError), "CUSTOM MAP VOTE ERROR");
}

void RESTHandler::Upvote(const std::string& mapID, Callback<VoteResponse> onOK,
                         ErrorCallback onError) {
    Vote("upvote", mapID, std::move(onOK), std::move(onError));
}

void RESTHandler::Downvote(const std::string& mapID, Callback<VoteResponse> onOK,
                           ErrorCallback onError) {
    Vote("downvote", mapID, std::move(onOK), std::move(onError));
}

void RESTHandler::RemoveVote(const std::string& mapID, Callback<VoteResponse> onOK,
                             ErrorCallback onError) {
    Vote("removevote", mapID, std::move(onOK), std::move(onError));
}

// Sent without a token and with no retries, under statsTimeoutMs in place of the general limit.
// World loading waits for this answer, so adding retries or using a longer limit would lengthen
// that wait.
void RESTHandler::GetStats(Callback<GameStatResponse> onOK, ErrorCallback onError) {
    // The reply handler keeps its own copy; the request takes the other.
    ErrorCallback onBadReply = onError;
    Request(
        "GET", "stats", "", 0, true,
        [this, onOK = std::move(onOK),
         onError = std::move(onBadReply)](const HttpResponse& response) {
            auto record = GameStatResponse::TryParse(response.text);
            if (!record) {
                Fail(response, "UNKNOWN ERROR", onError);
                return;
            }
            if (onOK)
                onOK(*record);
        },
        std::move(onError), "Error", false, statsTimeoutMs);
}

// Passes `data` on as a plain string beside the token, without looking into it. The reply is read
// as a tuning table like that of GetStats, and onOK receives that record rather than the text that
// was posted.
void RESTHandler::PostStats(const std::string& data, Callback<GameStatResponse> onOK,
                            ErrorCallback onError) {
    // The reply handler keeps its own copy; the request takes the other.
    ErrorCallback onBadReply = onError;
    Request(
        "POST", "stats", GameStatRequest{GetToken().token, data}.ToJson(), 5, true,
        [this, onOK = std::move(onOK),
         onError = std::move(onBadReply)](const HttpResponse& response) {
            auto record = GameStatResponse::TryParse(response.text);
            // Reported as a failure even though the status was a success, so onError does not
            // prove that the backend turned the table down.
            if (!record) {
                Fail(response, "UNKNOWN ERROR", onError);
                return;
            }
            if (onOK)
                onOK(*record);
        },
        std::move(onError));
}

}  // namespace hf::backend
