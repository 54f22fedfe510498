/*
 * Opens PostgreSQL connections through libpq and describes to the shared SQL storage how to use
 * them. The storage base class keeps a pool and calls the dialect's connect function whenever it
 * needs one more connection. Statements then go through Run, which prepares each SQL text once per
 * connection, and through Check, which turns a failed result into an exception. The schema scripts
 * are plain data: the base class runs the ones that are newer than the database while it is being
 * constructed.
 */
#include "server/backend/PostgresStorage.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include <libpq-fe.h>

namespace hf::backend {
namespace {

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// libpq messages end in a newline and may run over several lines; keeping the first makes the
// exception text fit one log line. Null gives an empty string.
std::string FirstLine(const char* text) {
    std::string line = text ? text : "";
    auto end = line.find('\n');
    if (end != std::string::npos)
        line.resize(end);
    return line;
}

// Owns one libpq connection and the statements prepared on it. libpq allows one thread at a time
// on a connection, so an object must not be shared while a call runs.
class PostgresConnection : public SqlConnection {
public:
    explicit PostgresConnection(const std::string& uri) : conn(PQconnectdb(uri.c_str())) {
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            std::string reason = conn ? FirstLine(PQerrorMessage(conn)) : "out of memory";
            // The destructor does not run when a constructor throws, so the connection is freed
            // here, after its error text was copied. PQfinish accepts null.
            PQfinish(conn);
            // The URI may hold a password, so it is not repeated here.
            throw std::runtime_error("cannot connect to PostgreSQL: " + reason);
        }
        // Keeps notices, such as the one for a table that already exists, from being printed to
        // stderr by libpq.
        Check(Result(PQexec(conn, "SET client_min_messages TO warning")), "session setup");
    }
    ~PostgresConnection() override { PQfinish(conn); }
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    std::vector<SqlRow> Query(std::string_view sql, const std::vector<SqlValue>& params) override {
        Result result = Run(sql, params);
        std::vector<SqlRow> rows;
        int count = PQntuples(result.get());
        int columns = PQnfields(result.get());
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            SqlRow row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                // PQgetvalue returns an empty string for NULL too, so only this test keeps the two
                // apart.
                if (PQgetisnull(result.get(), r, c)) {
                    row.emplace_back(std::nullopt);
                } else {
                    row.emplace_back(
                        std::string(PQgetvalue(result.get(), r, c),
                                    static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    std::int64_t Execute(std::string_view sql, const std::vector<SqlValue>& params) override {
        Result result = Run(sql, params);
        const char* changed = PQcmdTuples(result.get());
        // PQcmdTuples gives an empty string for commands that count no rows, such as BEGIN, and
        // std::stoll would throw on it.
        return (changed && *changed) ? std::stoll(changed) : 0;
    }

    // PQexec takes several statements separated by semicolons, which a prepared statement cannot
    // hold; the migration scripts need this.
    void ExecuteScript(const std::string& sql) override {
        Check(Result(PQexec(conn, sql.c_str())), "script");
    }

private:
    Result Run(std::string_view sql, const std::vector<SqlValue>& params) {
        // Transaction control carries no data; it is sent as it stands.
        if (params.empty() && (sql == "BEGIN" || sql == "COMMIT" || sql == "ROLLBACK")) {
            return Check(Result(PQexec(conn, std::string(sql).c_str())), "transaction");
        }
        std::string key(sql);
        auto found = statements.find(key);
        if (found == statements.end()) {
            // Names run hf0, hf1, hf2 and stay unique because entries are never removed. A failed
            // prepare throws before the emplace, so its number is used again. Prepared statements
            // outlive a rollback in PostgreSQL, so the map stays right after one.
            std::string name = "hf" + std::to_string(statements.size());
            Check(Result(PQprepare(conn, name.c_str(), key.c_str(), 0, nullptr)), "prepare");
            found = statements.emplace(key, name).first;
        }
        // Sized once, before pointers into the strings are taken: growing the vector later could
        // move them.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        std::vector<int> lengths(params.size(), 0);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (std::holds_alternative<std::int64_t>(params[i])) {
                texts[i] = std::to_string(std::get<std::int64_t>(params[i]));
            } else if (std::holds_alternative<std::string>(params[i])) {
                texts[i] = std::get<std::string>(params[i]);
            } else {
                // Leaves the pointer null, which libpq sends as SQL NULL.
                continue;
            }
            values[i] = texts[i].c_str();
            lengths[i] = static_cast<int>(texts[i].size());
        }
        // With no format array the parameters travel as text, and the server converts them to the
        // column types.
        return Check(
            Result(PQexecPrepared(conn, found->second.c_str(), static_cast<int>(params.size()),
                                  values.data(), lengths.data(), nullptr, 0)),
            "statement");
    }

    // Passes a good result through and throws for anything but success with or without rows. A
    // null result means libpq could not even build one, so the reason then comes from the
    // connection.
    Result Check(Result result, const char* what) {
        auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string reason = result ? FirstLine(PQresultErrorMessage(result.get()))
                                        : FirstLine(PQerrorMessage(conn));
            throw std::runtime_error(std::string("PostgreSQL ") + what + ": " + reason);
        }
        return result;
    }

    PGconn* conn = nullptr;
    // Names of the statements prepared on this connection, by their SQL text.
    std::unordered_map<std::string, std::string> statements;
};

// The single rows put into meta and stats must exist, since later code only updates them. An
// author with maps cannot be deleted, as maps.author_id has no cascade. The vote totals in maps
// repeat what the votes table holds.
const char* SCHEMA_V1 = R"sql(
CREATE TABLE users (
  id BIGSERIAL PRIMARY KEY,
  username TEXT NOT NULL,
  username_key TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE tokens (
  token_hash TEXT PRIMARY KEY,
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at BIGINT NOT NULL
);
CREATE INDEX tokens_user ON tokens(user_id);
CREATE TABLE reset_codes (
  user_id BIGINT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  expires_at BIGINT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE maps (
  id TEXT PRIMARY KEY,
  author_id BIGINT NOT NULL REFERENCES users(id),
  map_name TEXT NOT NULL,
  description TEXT NOT NULL,
  max_generators BIGINT NOT NULL,
  version TEXT NOT NULL,
  date_updated TEXT NOT NULL,
  updated_at BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  upvotes BIGINT NOT NULL DEFAULT 0,
  downvotes BIGINT NOT NULL DEFAULT 0,
  data TEXT NOT NULL
);
CREATE INDEX maps_author ON maps(author_id);
CREATE INDEX maps_created ON maps(created_at);
CREATE TABLE votes (
  map_id TEXT NOT NULL REFERENCES maps(id) ON DELETE CASCADE,
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  value INTEGER NOT NULL,
  PRIMARY KEY (map_id, user_id)
);
CREATE TABLE meta (key TEXT PRIMARY KEY, value BIGINT NOT NULL);
INSERT INTO meta (key, value) VALUES ('maps_rev', 0);
CREATE TABLE stats (id INTEGER PRIMARY KEY, data TEXT NOT NULL);
INSERT INTO stats (id, data) VALUES (1, '');
)sql";

// Remembers the last wrong reset code, so that a retried request is one try, not several.
const char* SCHEMA_V2 = "ALTER TABLE reset_codes ADD COLUMN last_wrong TEXT NOT NULL DEFAULT ''";

// The size of each map's data, so that an author's total is cheap to sum.
const char* SCHEMA_V3 =
    "ALTER TABLE maps ADD COLUMN data_size BIGINT NOT NULL DEFAULT 0;"
    " UPDATE maps SET data_size = LENGTH(data);";

// The share of bot survivors that escaped, in millionths, as the author's editor measured it
// (NULL: not measured).
const char* SCHEMA_V4 = "ALTER TABLE maps ADD COLUMN escape_rate_ppm BIGINT";

SqlDialect MakeDialect(const std::string& uri) {
    SqlDialect dialect;
    // The URI is captured by value because the pool calls this long after MakeDialect has
    // returned.
    dialect.connect = [uri] { return std::make_unique<PostgresConnection>(uri); };
    dialect.beginWrite = "BEGIN";
    // One lock number for every backend process that shares the database.
    dialect.migrationLock = "SELECT pg_advisory_lock(7260714)";
    // The advisory lock belongs to the session, not to a transaction, so a commit does not release
    // it; this call or closing the connection does.
    dialect.migrationUnlock = "SELECT pg_advisory_unlock(7260714)";
    // Must stay in rising order, as a step whose number is not above the last one applied is
    // skipped.
    dialect.migrations = {{1, SCHEMA_V1}, {2, SCHEMA_V2}, {3, SCHEMA_V3}, {4, SCHEMA_V4}};
    // Counted per process: three backends may hold up to 48 connections on the server.
    dialect.poolSize = 16;
    return dialect;
}

}  // namespace

PostgresStorage::PostgresStorage(const std::string& uri) : SqlStorage(MakeDialect(uri)) {}

}  // namespace hf::backend
