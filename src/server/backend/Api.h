// The routes of the backend, independent of the HTTP library: each takes the request body
// (and path parts) and returns a status with a JSON body. Internal to the server.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "server/backend/BackendServer.h"
#include "server/backend/Limits.h"
#include "server/backend/Mailer.h"
#include "server/backend/RedisCounters.h"
#include "server/backend/Storage.h"

namespace hf::backend {

struct Reply {
    int status = 200;
    std::string body;
    // Set for redirects.
    std::string location;
    // A cached body shared with other replies; when set it is the body.
    std::shared_ptr<const std::string> shared;
    const std::string& Body() const { return shared ? *shared : body; }
};

class Api {
public:
    // Both must outlive the Api; every route may run on any request thread.
    Api(const BackendConfig& config, Storage& storage);

    // POST account/register {username, password, email}: 200 {id}, 400, 409, 429.
    Reply Register(const std::string& body, const std::string& remoteAddr);
    // POST account/login {username, password}: 200 {token, username}, 401, 404, 429.
    Reply Login(const std::string& body, const std::string& remoteAddr);
    // POST account/refauth {token}: 200 with a new token that replaces the old one, 401.
    Reply RefreshAuth(const std::string& body);
    // POST account/reset/email {email}: 200 whether or not the address is known, 429.
    Reply ResetEmail(const std::string& body, const std::string& remoteAddr);
    // POST account/reset/code {email, code, newPassword}: 200, 400, 401, 410, 429.
    Reply ResetCode(const std::string& body, const std::string& remoteAddr);

    // GET maps: every published map, newest first.
    Reply ListMaps();
    // POST mymaps {token}: the caller's maps, 401.
    Reply MyMaps(const std::string& body);
    // GET maps/{id}: the packed map, 404.
    Reply GetMap(const std::string& id);
    // POST maps {token, mapInfo, data}: 200 {id}, 400, 401, 403, 413, 429.
    Reply UploadMap(std::string body);
    // DELETE maps/{id} {token}: 200, 401, 403, 404.
    Reply DeleteMap(const std::string& id, const std::string& body);
    // `kind` is "upvote", "downvote" or "removevote".
    Reply Vote(const std::string& kind, const std::string& body);

    // GET stats: {data}.
    Reply GetStats();
    // POST stats {token, data}: 200 {data} for the configured uploaders, 401, 403.
    Reply PostStats(const std::string& body);
    // `name` is "discord" or "vk".
    Reply Social(const std::string& name);

    // A JSON error reply {"error": reason}.
    static Reply Error(int status, const std::string& reason);

    // Lifetime of a login token and of a reset code, in seconds.
    static constexpr std::int64_t TOKEN_LIFETIME = 30 * 24 * 3600;
    static constexpr std::int64_t CODE_LIFETIME = 10 * 60;
    static constexpr int CODE_MAX_TRIES = 5;
    // Largest map payload (the base64 "data" of an upload), in bytes.
    static constexpr std::size_t MAP_DATA_LIMIT = 16u * 1024u * 1024u;

private:
    std::int64_t Now() const;
    // The user whose valid token is the body's "token"; nullopt for a missing, unknown or
    // expired one.
    std::optional<UserRecord> Authenticate(const nlohmann::json& body);
    // Makes a new token for a user: returns the token, stores only its hash.
    std::string IssueToken(std::int64_t userId, const std::string& replacing, bool* replaced);
    void PurgeNow();
    // The storage's maps revision, read again only once `mapsRevisionSeconds` have passed or this
    // server has changed a map or a vote (RevisionChanged), so that cached bodies are served
    // without a query per request.
    std::int64_t CurrentRevision();
    void RevisionChanged();
    // Keeps a packed map's body for its revision, within the cache's bytes.
    void CacheMap(const std::string& id, std::int64_t revision,
                  std::shared_ptr<const std::string> body);

    const BackendConfig& config;
    Storage& storage;
    // Last of the services it uses: its destructor still delivers queued mails.
    Mailer mailer;
    // The counters shared with the other servers on the same Redis; null without --redis.
    std::unique_ptr<RedisCounters> sharedCounters;
    // Logins per name and per address (a good login clears its name and does not count
    // against its address).
    SharedLimit loginAttempts;
    // Reset requests per address, reset mails per account, wrong reset codes per address.
    SharedLimit resetRequests;
    SharedLimit resetMails;
    SharedLimit resetTries;
    // Registrations per address, uploads per account.
    SharedLimit registrations;
    SharedLimit uploads;
    std::mutex purgeMutex;
    std::int64_t lastPurge = 0;

    std::mutex revisionMutex;
    std::int64_t revision = -1;
    std::int64_t revisionReadAt = 0;
    bool revisionStale = true;

    // The serialised public map list and the storage revision it was made at.
    std::mutex listMutex;
    std::int64_t listRevision = -1;
    std::shared_ptr<const std::string> listBody;

    // Packed maps by id, each with the revision it was made at.
    struct CachedMap {
        std::int64_t revision = -1;
        std::shared_ptr<const std::string> body;
    };
    std::mutex mapCacheMutex;
    std::unordered_map<std::string, CachedMap> mapCache;
    std::size_t mapCacheBytes = 0;
};

}  // namespace hf::backend
