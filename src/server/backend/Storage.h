// The backend's storage: accounts, tokens, reset codes, maps, votes and the tuning table.
// One interface, two implementations (SQLite in one file, PostgreSQL shared by several servers).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hf::backend {

struct UserRecord {
    std::int64_t id = 0;
    // As registered; unique ignoring case.
    std::string username;
    // As registered; unique ignoring case.
    std::string email;
    // Encoded Argon2id hash, never the password.
    std::string passwordHash;
};

struct TokenRecord {
    std::int64_t userId = 0;
    // Seconds since the epoch after which the token is refused.
    std::int64_t expiresAt = 0;
    // SHA-256 of the token, never the token.
    std::string tokenHash;
};

struct ResetCodeRecord {
    std::int64_t userId = 0;
    // SHA-256 of the code, never the code.
    std::string codeHash;
    std::int64_t expiresAt = 0;
    // Wrong tries so far.
    int attempts = 0;
};

struct MapRecord {
    // 24 lower-case hexadecimal digits.
    std::string id;
    std::int64_t authorId = 0;
    // Filled by reads (the author's user name).
    std::string authorName;
    std::string mapName;
    std::string description;
    std::int64_t maxGenerators = 0;
    std::string version;
    // The date text the author's editor wrote.
    std::string dateUpdated;
    // Seconds since the epoch of the last upload.
    std::int64_t updatedAt = 0;
    std::int64_t upvotes = 0;
    std::int64_t downvotes = 0;
    // Share of bot survivors that escaped when the author's editor measured the map, 0 to 1;
    // nullopt when the author published no measure. Kept to the millionth.
    std::optional<double> escapeRate;
    // The base64 payload; empty in list reads.
    std::string data;
};

// The outcome of publishing or updating a map.
enum class MapWrite {
    Written,
    // An update of a map that is gone or belongs to another author.
    Missing,
    // The author's maps would take more than the allowed bytes.
    OverQuota,
};

struct VoteCounts {
    std::int64_t upvotes = 0;
    std::int64_t downvotes = 0;
};

// Thread-safe: every method may be called from any request thread. Errors throw std::runtime_error.
class Storage {
public:
    virtual ~Storage() = default;

    // Adds a user; returns its id, or nullopt when the name or the e-mail is taken (ignoring case).
    virtual std::optional<std::int64_t> CreateUser(const std::string& username,
                                                   const std::string& email,
                                                   const std::string& passwordHash,
                                                   std::int64_t now) = 0;
    // Finds a user by name ignoring case.
    virtual std::optional<UserRecord> FindUserByName(const std::string& username) = 0;
    // Finds a user by e-mail ignoring case.
    virtual std::optional<UserRecord> FindUserByEmail(const std::string& email) = 0;
    // Finds a user by id.
    virtual std::optional<UserRecord> FindUserById(std::int64_t id) = 0;
    // Replaces a user's password hash.
    virtual void SetPasswordHash(std::int64_t userId, const std::string& passwordHash) = 0;

    // Stores a token hash for a user.
    virtual void AddToken(const std::string& tokenHash, std::int64_t userId,
                          std::int64_t expiresAt) = 0;
    // Finds a token by its hash (expired ones included; the caller checks).
    virtual std::optional<TokenRecord> FindToken(const std::string& tokenHash) = 0;
    // Replaces the old token by the new one atomically; false when the old one was already gone.
    virtual bool ReplaceToken(const std::string& oldHash, const std::string& newHash,
                              std::int64_t userId, std::int64_t expiresAt) = 0;
    // Removes every token of a user.
    virtual void DeleteUserTokens(std::int64_t userId) = 0;
    // Removes tokens and reset codes that expired before `now`.
    virtual void PurgeExpired(std::int64_t now) = 0;

    // Stores the reset code of a user, replacing an earlier one. The wrong tries of an earlier
    // code that is still valid at `now` carry over; those of an expired one start again.
    virtual void SetResetCode(const ResetCodeRecord& code, std::int64_t now) = 0;
    // The pending reset code of a user.
    virtual std::optional<ResetCodeRecord> FindResetCode(std::int64_t userId) = 0;
    // Counts one wrong try with the code of hash `wrongHash`; the same wrong code sent again
    // (a client retrying its request) is not counted twice. Returns the tries so far.
    virtual int AddResetFailure(std::int64_t userId, const std::string& wrongHash) = 0;
    // Removes the code if it still has this hash; true for the one caller that removed it.
    virtual bool ConsumeResetCode(std::int64_t userId, const std::string& codeHash) = 0;

    // Adds a map (votes start at zero) unless the author's maps would then hold more than
    // `maxAuthorBytes` of data. Checked and written atomically per author.
    virtual MapWrite InsertMap(const MapRecord& map, std::int64_t maxAuthorBytes) = 0;
    // Replaces name, description, generators, version, dates and data of a map of the same
    // author; keeps its votes. The same limit as InsertMap (the old data of this map not counted).
    virtual MapWrite UpdateMap(const MapRecord& map, std::int64_t maxAuthorBytes) = 0;
    // One map, with its data when `withData`.
    virtual std::optional<MapRecord> GetMap(const std::string& id, bool withData) = 0;
    // Every map (or those of one author), newest first, without data.
    virtual std::vector<MapRecord> ListMaps(std::optional<std::int64_t> authorId) = 0;
    // Removes a map and its votes; false when there was none.
    virtual bool DeleteMap(const std::string& id) = 0;
    // Sets a user's vote on a map to +1, -1 or none (0); nullopt when the map does not exist.
    virtual std::optional<VoteCounts> SetVote(const std::string& mapId, std::int64_t userId,
                                              int value) = 0;
    // A number that changes whenever any map or vote changes (for caching the map list).
    virtual std::int64_t MapsRevision() = 0;

    // The tuning table text ("" when none was uploaded).
    virtual std::string GetStats() = 0;
    // Replaces the tuning table text.
    virtual void SetStats(const std::string& data) = 0;
};

// Opens the storage named by `url`: "sqlite:PATH", "postgresql://..." or "postgres://...".
// Applies pending schema migrations. Throws std::runtime_error with a short reason.
std::unique_ptr<Storage> OpenStorage(const std::string& url);

}  // namespace hf::backend
