// Map routes (list, own list, download, publish, delete, votes), the tuning table and the
// social redirects.
#include <algorithm>
#include <ctime>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "server/backend/Api.h"
#include "server/backend/ApiJson.h"
#include "server/backend/Crypto.h"
#include "server/backend/MapPayload.h"

namespace hf::backend {
namespace {

// Hex digits of a map id; two make a byte, so UploadMap draws 12 random bytes for a new one.
constexpr std::size_t MAP_ID_LENGTH = 24;

bool IsMapId(const std::string& id) {
    return IsLowerHex(id, MAP_ID_LENGTH);
}

std::string IsoDate(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The escape rate as JSON: a number, or null when the author published none.
nlohmann::ordered_json RateJson(const std::optional<double>& rate) {
    // Tests whether a rate is there, not its value: 0.0 stays a number.
    return rate ? nlohmann::ordered_json(*rate) : nlohmann::ordered_json(nullptr);
}

// One element of a map list: the `Map` record the client reads.
nlohmann::ordered_json ListEntry(const MapRecord& map) {
    // dateUpdated is the server's own time of the last upload here, whereas GetMap gives the text
    // the uploader sent under that name.
    return nlohmann::ordered_json{
        {"mapInfo",
         {{"mapName", map.mapName},
          {"maxGenerators", map.maxGenerators},
          {"author", {{"id", std::to_string(map.authorId)}, {"username", map.authorName}}},
          {"dateUpdated", IsoDate(map.updatedAt)},
          {"mapDescription", map.description},
          {"upvotes", map.upvotes},
          {"downvotes", map.downvotes},
          {"version", map.version},
          {"escapeRate", RateJson(map.escapeRate)}}},
        {"_id", map.id},
        {"data", ""}};
}

std::string ListBody(const std::vector<MapRecord>& maps) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& map : maps)
        list.push_back(ListEntry(map));
    return list.dump();
}

Reply Json(const nlohmann::ordered_json& json) {
    return Reply{200, json.dump(), {}};
}

}  // namespace

// Gives the revision that labels the cached list and the cached maps. It answers from memory while
// the last read is younger than mapsRevisionSeconds and no change was reported: with 5 seconds, a
// read at 100 serves until 104 and a call at 105 asks storage again. The storage read runs without
// the mutex, so several calls may read at once.
std::int64_t Api::CurrentRevision() {
    std::int64_t now = Now();
    {
        std::lock_guard lock(revisionMutex);
        if (!revisionStale && now - revisionReadAt < config.mapsRevisionSeconds)
            return revision;
        // Cleared before the read: a change made while it runs marks it stale again.
        revisionStale = false;
    }
    std::int64_t read = storage.MapsRevision();
    std::lock_guard lock(revisionMutex);
    // Of two overlapping reads, the one that finishes last may be the older; the maximum keeps it
    // from setting the remembered revision back.
    revision = std::max(revision, read);
    revisionReadAt = now;
    return read;
}

// Called after a map has been changed in storage, so that the next CurrentRevision reads again
// instead of waiting out the seconds. Called before the write, a read in between could clear the
// mark and keep the old revision.
void Api::RevisionChanged() {
    std::lock_guard lock(revisionMutex);
    revisionStale = true;
}

// Sends the list of all maps, kept per revision and shared by pointer between replies. It is built
// outside listMutex, so requests that arrive together on a new revision may each build it.
Reply Api::ListMaps() {
    std::int64_t revision = CurrentRevision();
    {
        std::lock_guard lock(listMutex);
        if (listBody && listRevision == revision)
            return Reply{200, {}, {}, listBody};
    }
    // Read the maps after the revision: a change in between only makes the cache refresh again.
    auto body = std::make_shared<const std::string>(ListBody(storage.ListMaps(std::nullopt)));
    std::lock_guard lock(listMutex);
    // A slower request that built under an older revision must not replace a newer list; its own
    // reply still carries what it built.
    if (revision >= listRevision) {
        listRevision = revision;
        listBody = body;
    }
    return Reply{200, {}, {}, body};
}

Reply Api::MyMaps(const std::string& body) {
    auto json = ParseObject(body);
    if (!json)
        return Error(400, "body must be a JSON object");
    auto user = Authenticate(*json);
    if (!user)
        return Error(401, "token is not valid");
    return Reply{200, ListBody(storage.ListMaps(user->id)), {}};
}

// Serves one map, payload included, from the cache when its label equals the current revision. One
// revision stands for all maps, so once it moves on, each body cached under the old one misses and
// is read again.
Reply Api::GetMap(const std::string& id) {
    if (!IsMapId(id))
        return Error(404, "map not found");
    std::int64_t revision = CurrentRevision();
    {
        std::lock_guard lock(mapCacheMutex);
        auto found = mapCache.find(id);
        if (found != mapCache.end() && found->second.revision == revision)
            return Reply{200, {}, {}, found->second.body};
    }
    // As for the list: the map is read after the revision, so it is never older than its label.
    auto map = storage.GetMap(id, true);
    if (!map)
        return Error(404, "map not found");
    // The packed map: the game's map info with this map's id and votes, and the payload.
    nlohmann::ordered_json info = {{"jsonAPIVersion", 1},
                                   {"mapName", map->mapName},
                                   {"description", map->description},
                                   {"maxGenerators", map->maxGenerators},
                                   {"author", map->authorName},
                                   {"version", map->version},
                                   {"dateUpdated", map->dateUpdated},
                                   {"upvotes", map->upvotes},
                                   {"downvotes", map->downvotes},
                                   {"escapeRate", RateJson(map->escapeRate)},
                                   {"mapID", map->id}};
    // The payload was checked to be base64 when it was stored, so it needs no escaping.
    std::string text;
    std::string infoText = info.dump();
    // The fixed parts below take 11 + 9 + 2 = 22 bytes, so 24 covers them and the appends need no
    // reallocation.
    text.reserve(map->data.size() + infoText.size() + 24);
    text += "{\"mapInfo\":";
    text += infoText;
    text += ",\"data\":\"";
    text += map->data;
    text += "\"}";
    auto body = std::make_shared<const std::string>(std::move(text));
    CacheMap(id, revision, body);
    return Reply{200, {}, {}, std::move(body)};
}

// Keeps mapCacheBytes equal to the sum of the body sizes in mapCache and within
// config.mapCacheBytes; each insert and removal adjusts both together, under mapCacheMutex. A body
// that alone exceeds the budget is not kept.
void Api::CacheMap(const std::string& id, std::int64_t revision,
                   std::shared_ptr<const std::string> body) {
    std::lock_guard lock(mapCacheMutex);
    if (body->size() > config.mapCacheBytes)
        return;
    auto found = mapCache.find(id);
    if (found != mapCache.end()) {
        // A request that read under an older revision leaves the newer entry in place.
        if (found->second.revision > revision)
            return;
        mapCacheBytes -= found->second.body->size();
        mapCache.erase(found);
    }
    // With a budget of 100, 60 bytes held under revision 7 and 30 under 8, a new body of 40 at
    // revision 8 makes 130. Dropping the 60 leaves 30 + 40 = 70, which fits, so the full clear is
    // not needed.
    if (mapCacheBytes + body->size() > config.mapCacheBytes) {
        // Maps of older revisions go first, then all the others.
        for (auto it = mapCache.begin(); it != mapCache.end();) {
            if (it->second.revision < revision) {
                mapCacheBytes -= it->second.body->size();
                it = mapCache.erase(it);
            } else {
                ++it;
            }
        }
        if (mapCacheBytes + body->size() > config.mapCacheBytes) {
            mapCache.clear();
            mapCacheBytes = 0;
        }
    }
    // Counted before the move below empties body.
    mapCacheBytes += body->size();
    mapCache[id] = CachedMap{revision, std::move(body)};
}

// Publishes a new map or replaces one of the author's own. The order is token, upload limit,
// fields, payload and storage last, so nothing is written before the checks on the request have
// passed.
Reply Api::UploadMap(std::string body) {
    auto json = ParseObject(body);
    // The body may be 16 MiB: only the parsed form is kept from here on.
    body = std::string();
    if (!json)
        return Error(400, "body must be a JSON object");
    auto user = Authenticate(*json);
    if (!user)
        return Error(401, "token is not valid");
    // Counted before the fields are read and not refunded below, so an upload refused later uses
    // up an attempt as well.
    if (!uploads.Acquire({"user:" + std::to_string(user->id)}, Now()))
        return Error(429, "too many map uploads this hour, try again later");
    auto info = json->find("mapInfo");
    if (info == json->end() || !info->is_object())
        return Error(400, "mapInfo must be an object");
    MapRecord map;
    std::string mapId;
    if (!ReadString(*info, "mapName", map.mapName) ||
        !ReadString(*info, "description", map.description) ||
        !ReadString(*info, "version", map.version) ||
        !ReadString(*info, "dateUpdated", map.dateUpdated) || !ReadString(*info, "mapID", mapId)) {
        return Error(400, "mapInfo has a field of the wrong type");
    }
    auto generators = info->find("maxGenerators");
    if (generators != info->end()) {
        // Numbers above the signed range turn negative in the conversion and are refused too:
        // 18446744073709551615 reads as -1. A value such as 3.0 parses as a float and is not taken
        // as whole.
        if (!generators->is_number_integer() || generators->get<std::int64_t>() < 0) {
            return Error(400, "maxGenerators must be a whole number of at least 0");
        }
        map.maxGenerators = generators->get<std::int64_t>();
    }
    // Absent or null: the author's editor did not measure the map.
    auto rate = info->find("escapeRate");
    if (rate != info->end() && !rate->is_null()) {
        // Written as a negated range so that NaN, which fails both comparisons, would be refused
        // as well.
        if (!rate->is_number() || !(rate->get<double>() >= 0.0 && rate->get<double>() <= 1.0))
            return Error(400, "escapeRate must be a number from 0 to 1");
        map.escapeRate = rate->get<double>();
    }
    if (!TakeString(*json, "data", map.data))
        return Error(400, "data must be a string");
    // Frees the parsed document before the payload is decoded. info, generators and rate point
    // into it and must not be used from here on.
    json.reset();
    if (map.data.size() > MAP_DATA_LIMIT)
        return Error(413, "map data is larger than 16 MiB");
    std::string reason = CheckMapPayload(map.data);
    if (!reason.empty())
        return Error(400, reason);
    map.authorId = user->id;
    map.updatedAt = Now();
    auto overQuota = [&] {
        return Error(413, "the author's published maps would take more than " +
                              std::to_string(config.accountMapBytes / (1024 * 1024)) +
                              " MiB; delete one first");
    };
    // An id that is malformed or that no stored map has is not an error: the upload then becomes a
    // new map under a fresh id, which the reply gives.
    if (!mapId.empty() && IsMapId(mapId)) {
        auto existing = storage.GetMap(mapId, false);
        if (existing) {
            if (existing->authorId != user->id)
                return Error(403, "the map belongs to another author");
            map.id = mapId;
            switch (storage.UpdateMap(map, config.accountMapBytes)) {
                case MapWrite::Written:
                    break;
                case MapWrite::OverQuota:
                    return overQuota();
                case MapWrite::Missing:
                    return Error(403, "the map belongs to another author");
            }
            RevisionChanged();
            config.log->info("backend: map {} updated by {}", map.id, user->username);
            return Json({{"id", map.id}});
        }
    }
    map.id = RandomHex(MAP_ID_LENGTH / 2);
    if (storage.InsertMap(map, config.accountMapBytes) != MapWrite::Written)
        return overQuota();
    RevisionChanged();
    config.log->info("backend: map {} published by {}", map.id, user->username);
    return Json({{"id", map.id}});
}

Reply Api::DeleteMap(const std::string& id, const std::string& body) {
    auto json = ParseObject(body);
    if (!json)
        return Error(400, "body must be a JSON object");
    auto user = Authenticate(*json);
    if (!user)
        return Error(401, "token is not valid");
    if (!IsMapId(id))
        return Error(404, "map not found");
    auto map = storage.GetMap(id, false);
    if (!map)
        return Error(404, "map not found");
    if (map->authorId != user->id)
        return Error(403, "the map belongs to another author");
    // The map may have gone since it was read above, so this result decides the reply. The
    // revision is marked stale either way, as a cached list may still hold the map.
    bool deleted = storage.DeleteMap(id);
    RevisionChanged();
    if (!deleted)
        return Error(404, "map not found");
    config.log->info("backend: map {} deleted by {}", id, user->username);
    return Reply{200, "{}", {}};
}

Reply Api::Vote(const std::string& kind, const std::string& body) {
    // Any kind other than these two is passed on as 0.
    int value = kind == "upvote" ? 1 : kind == "downvote" ? -1 : 0;
    auto json = ParseObject(body);
    if (!json)
        return Error(400, "body must be a JSON object");
    auto user = Authenticate(*json);
    if (!user)
        return Error(401, "token is not valid");
    std::string mapId;
    if (!ReadString(*json, "map_id", mapId))
        return Error(400, "map_id must be a string");
    if (!IsMapId(mapId))
        return Error(404, "map not found");
    auto counts = storage.SetVote(mapId, user->id, value);
    RevisionChanged();
    if (!counts)
        return Error(404, "map not found");
    return Json({{"upvotes", counts->upvotes}, {"downvotes", counts->downvotes}});
}

Reply Api::GetStats() {
    return Json({{"data", storage.GetStats()}});
}

// Replaces the tuning table with the text in data, which is stored and sent back without being
// parsed. The user's name must be listed in statsUploaders; with an empty list nobody may upload.
Reply Api::PostStats(const std::string& body) {
    auto json = ParseObject(body);
    if (!json)
        return Error(400, "body must be a JSON object");
    auto user = Authenticate(*json);
    if (!user)
        return Error(401, "token is not valid");
    std::string data;
    if (!ReadString(*json, "data", data))
        return Error(400, "data must be a string");
    // Used on both names, so case does not matter. The unsigned char is needed because tolower is
    // undefined for the negative values that bytes of 0x80 and up can have as plain char.
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    bool allowed =
        std::any_of(config.statsUploaders.begin(), config.statsUploaders.end(),
                    [&](const std::string& name) { return lower(name) == lower(user->username); });
    if (!allowed)
        return Error(403, "not allowed to upload the tuning table");
    storage.SetStats(data);
    config.log->info("backend: tuning table uploaded by {} ({} bytes)", user->username,
                     data.size());
    return Json({{"data", data}});
}

// Every name but "discord" leads to the other link. A link that is not configured gives 404
// instead of a redirect without a target.
Reply Api::Social(const std::string& name) {
    const std::string& target = name == "discord" ? config.socialDiscord : config.socialVk;
    if (target.empty())
        return Error(404, "no such link");
    return Reply{302, "", target};
}

}  // namespace hf::backend
