// Storage over SQL shared by the SQLite and PostgreSQL implementations: the statements are
// written once with $1.. parameters; each connection prepares them once and reuses them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/backend/Storage.h"

namespace hf::backend {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
// One result row; a NULL column is nullopt.
using SqlRow = std::vector<std::optional<std::string>>;

// One database connection. Not thread-safe; the pool hands it to one thread at a time.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    // Runs a prepared statement (prepared on first use) and returns its rows.
    virtual std::vector<SqlRow> Query(std::string_view sql,
                                      const std::vector<SqlValue>& params) = 0;
    // Runs a prepared statement and returns the number of rows it changed.
    virtual std::int64_t Execute(std::string_view sql, const std::vector<SqlValue>& params) = 0;
    // Runs a script of fixed statements without parameters (schema migrations only).
    virtual void ExecuteScript(const std::string& sql) = 0;
};

// A schema step: the version it brings the database to and its script.
struct Migration {
    int version = 0;
    std::string script;
};

// What differs between the two databases.
struct SqlDialect {
    // Opens one more connection.
    std::function<std::unique_ptr<SqlConnection>()> connect;
    // Starts a transaction that will write ("BEGIN IMMEDIATE" for SQLite, "BEGIN" otherwise).
    std::string beginWrite;
    // Statements run before and after migrating (a lock for several servers), may be empty.
    std::string migrationLock;
    std::string migrationUnlock;
    // The schema steps in order.
    std::vector<Migration> migrations;
    // Connections kept open at most.
    std::size_t poolSize = 8;
};

class SqlStorage : public Storage {
public:
    // Connects once and applies pending migrations. Throws std::runtime_error.
    explicit SqlStorage(SqlDialect dialect);
    ~SqlStorage() override;

    std::optional<std::int64_t> CreateUser(const std::string& username, const std::string& email,
                                           const std::string& passwordHash,
                                           std::int64_t now) override;
    std::optional<UserRecord> FindUserByName(const std::string& username) override;
    std::optional<UserRecord> FindUserByEmail(const std::string& email) override;
    std::optional<UserRecord> FindUserById(std::int64_t id) override;
    void SetPasswordHash(std::int64_t userId, const std::string& passwordHash) override;
    void AddToken(const std::string& tokenHash, std::int64_t userId,
                  std::int64_t expiresAt) override;
    std::optional<TokenRecord> FindToken(const std::string& tokenHash) override;
    bool ReplaceToken(const std::string& oldHash, const std::string& newHash, std::int64_t userId,
                      std::int64_t expiresAt) override;
    void DeleteUserTokens(std::int64_t userId) override;
    void PurgeExpired(std::int64_t now) override;
    void SetResetCode(const ResetCodeRecord& code, std::int64_t now) override;
    std::optional<ResetCodeRecord> FindResetCode(std::int64_t userId) override;
    int AddResetFailure(std::int64_t userId, const std::string& wrongHash) override;
    bool ConsumeResetCode(std::int64_t userId, const std::string& codeHash) override;
    MapWrite InsertMap(const MapRecord& map, std::int64_t maxAuthorBytes) override;
    MapWrite UpdateMap(const MapRecord& map, std::int64_t maxAuthorBytes) override;
    std::optional<MapRecord> GetMap(const std::string& id, bool withData) override;
    std::vector<MapRecord> ListMaps(std::optional<std::int64_t> authorId) override;
    bool DeleteMap(const std::string& id) override;
    std::optional<VoteCounts> SetVote(const std::string& mapId, std::int64_t userId,
                                      int value) override;
    std::int64_t MapsRevision() override;
    std::string GetStats() override;
    void SetStats(const std::string& data) override;

    // The schema version the database is at.
    int SchemaVersion();

private:
    class Lease;
    std::unique_ptr<SqlConnection> Acquire();
    void Release(std::unique_ptr<SqlConnection> connection);
    void Migrate();
    bool WithinQuota(SqlConnection& db, const MapRecord& map, std::int64_t maxAuthorBytes);
    // Runs `body` inside a write transaction, rolling back when it throws.
    template <typename F>
    auto InTransaction(F&& body);

    SqlDialect dialect;
    std::mutex poolMutex;
    std::condition_variable poolFree;
    // Idle connections; together with those lent out never more than dialect.poolSize.
    std::vector<std::unique_ptr<SqlConnection>> idle;
    std::size_t open = 0;
};

}  // namespace hf::backend
