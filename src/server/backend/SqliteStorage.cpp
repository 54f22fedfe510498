/*
 * Runs the shared SQL storage on one SQLite file through the sqlite3 C API. The dialect built here
 * first restricts the file's permissions, then gives the base class a connection factory, the
 * write-transaction statement and the schema steps. On each connection a call binds its parameters
 * to a cached prepared statement, steps it to the end and resets it for the next use. Failures
 * surface as std::runtime_error with SQLite's message.
 */
#include "server/backend/SqliteStorage.h"

#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include <sqlite3.h>

namespace hf::backend {
namespace {

// Turns the shared "$N" parameters into SQLite's "?N".
std::string ToSqliteParams(std::string_view sql) {
    // Only the dollar sign is swapped and the digits are copied, so "$12" becomes "?12" and the
    // length stays the same. Quotes are not recognised: a "$1" inside a string literal would
    // change too.
    std::string out;
    out.reserve(sql.size());
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
            out.push_back('?');
        } else {
            out.push_back(sql[i]);
        }
    }
    return out;
}

class SqliteConnection : public SqlConnection {
public:
    explicit SqliteConnection(const std::string& path) {
        // NOMUTEX drops SQLite's own locking on the connection, so this relies on the pool lending
        // it to one thread at a time.
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and must be
            // closed here, because the destructor does not run when a constructor throws.
            std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("cannot open SQLite database " + path + ": " + reason);
        }
        // Waits up to 10 seconds for another connection's lock instead of failing at once.
        sqlite3_busy_timeout(db, 10000);
        // SQLite applies foreign_keys per connection, so each one must switch it on; without it
        // the ON DELETE CASCADE clauses in the schema do nothing.
        ExecuteScript(
            "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
    }
    ~SqliteConnection() override {
        // Statements go first, since sqlite3_close refuses to close a connection that still has
        // unfinalised ones.
        for (auto& [sql, stmt] : statements)
            sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    // A copy would finalise the same statements and close the same handle twice.
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    std::vector<SqlRow> Query(std::string_view sql, const std::vector<SqlValue>& params) override {
        sqlite3_stmt* stmt = Bind(sql, params);
        std::vector<SqlRow> rows;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            int columns = sqlite3_column_count(stmt);
            SqlRow row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                    row.emplace_back(std::nullopt);
                } else {
                    // Integers arrive as decimal text, so 42 becomes "42". The bytes are copied
                    // because the pointer is valid only until the next step, and the length is
                    // asked after the conversion to text.
                    auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    row.emplace_back(
                        std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        Finish(stmt, rc);
        return rows;
    }

    std::int64_t Execute(std::string_view sql, const std::vector<SqlValue>& params) override {
        sqlite3_stmt* stmt = Bind(sql, params);
        int rc;
        // Rows a statement may return are discarded; stepping on to the end makes sure it
        // completes.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        Finish(stmt, rc);
        // Counts the latest INSERT, UPDATE or DELETE on this connection, without rows removed by
        // cascades. Other statements leave the earlier count in place.
        return sqlite3_changes64(db);
    }

    void ExecuteScript(const std::string& sql) override {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string reason = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error("SQLite: " + reason);
        }
    }

private:
    sqlite3_stmt* Bind(std::string_view sql, const std::vector<SqlValue>& params) {
        // The cache key is the text before conversion, so a repeated statement skips both the
        // rewrite and the prepare.
        auto found = statements.find(std::string(sql));
        sqlite3_stmt* stmt = nullptr;
        if (found == statements.end()) {
            std::string text = ToSqliteParams(sql);
            if (sqlite3_prepare_v3(db, text.c_str(), static_cast<int>(text.size()),
                                   SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
                throw std::runtime_error(std::string("SQLite prepare: ") + sqlite3_errmsg(db));
            }
            statements.emplace(std::string(sql), stmt);
        } else {
            stmt = found->second;
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite numbers parameters from 1, so params[0] fills "$1".
            int index = static_cast<int>(i + 1);
            int rc = SQLITE_OK;
            if (std::holds_alternative<std::int64_t>(params[i])) {
                rc = sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(params[i]));
            } else if (std::holds_alternative<std::string>(params[i])) {
                const auto& text = std::get<std::string>(params[i]);
                // SQLITE_STATIC makes SQLite keep a pointer, not a copy: the caller's params must
                // stay alive and unchanged until Finish clears the bindings.
                rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC,
                                         SQLITE_UTF8);
            } else {
                rc = sqlite3_bind_null(stmt, index);
            }
            if (rc != SQLITE_OK) {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
                throw std::runtime_error(std::string("SQLite bind: ") + sqlite3_errmsg(db));
            }
        }
        return stmt;
    }

    void Finish(sqlite3_stmt* stmt, int rc) {
        // Resetting comes before the throw, so that even a failed statement releases its locks and
        // can be used again from the cache.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
    }

    sqlite3* db = nullptr;
    // Prepared statements by their shared SQL text; finalised with the connection.
    std::unordered_map<std::string, sqlite3_stmt*> statements;
};

const char* SCHEMA_V1 = R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT NOT NULL,
  username_key TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE tokens (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE INDEX tokens_user ON tokens(user_id);
CREATE TABLE reset_codes (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE maps (
  id TEXT PRIMARY KEY,
  author_id INTEGER NOT NULL REFERENCES users(id),
  map_name TEXT NOT NULL,
  description TEXT NOT NULL,
  max_generators INTEGER NOT NULL,
  version TEXT NOT NULL,
  date_updated TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  upvotes INTEGER NOT NULL DEFAULT 0,
  downvotes INTEGER NOT NULL DEFAULT 0,
  data TEXT NOT NULL
);
CREATE INDEX maps_author ON maps(author_id);
CREATE INDEX maps_created ON maps(created_at);
CREATE TABLE votes (
  map_id TEXT NOT NULL REFERENCES maps(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  value INTEGER NOT NULL,
  PRIMARY KEY (map_id, user_id)
);
CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT INTO meta (key, value) VALUES ('maps_rev', 0);
CREATE TABLE stats (id INTEGER PRIMARY KEY, data TEXT NOT NULL);
INSERT INTO stats (id, data) VALUES (1, '');
)sql";

// Remembers the last wrong reset code, so that a retried request is one try, not several.
const char* SCHEMA_V2 = "ALTER TABLE reset_codes ADD COLUMN last_wrong TEXT NOT NULL DEFAULT ''";

// The size of each map's data, so that an author's total is cheap to sum.
const char* SCHEMA_V3 =
    "ALTER TABLE maps ADD COLUMN data_size INTEGER NOT NULL DEFAULT 0;"
    " UPDATE maps SET data_size = LENGTH(data);";

// The share of bot survivors that escaped, in millionths, as the author's editor measured it
// (NULL: not measured).
const char* SCHEMA_V4 = "ALTER TABLE maps ADD COLUMN escape_rate_ppm INTEGER";

// The database holds password and token hashes: only the server's user may read it. SQLite makes
// its -wal and -shm files with the mode of the database file, so the file is made (or set) 0600
// before SQLite opens it, and files of an earlier run are set too.
void ProtectFiles(const std::string& path) {
    // The mode given to open counts only when the file is created, so fchmod also tightens an
    // existing one.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        ::close(fd);
    }
    // A side file that does not exist just makes chmod fail, which is ignored.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        ::chmod((path + suffix).c_str(), S_IRUSR | S_IWUSR);
}

SqlDialect MakeDialect(const std::string& path) {
    ProtectFiles(path);
    SqlDialect dialect;
    // The path is captured by value because the pool calls this long after MakeDialect has
    // returned.
    dialect.connect = [path] { return std::make_unique<SqliteConnection>(path); };
    // Takes the write lock at the start, where the busy timeout can wait for it. A plain BEGIN
    // that reads first may fail when it later tries to write.
    dialect.beginWrite = "BEGIN IMMEDIATE";
    // Order matters: steps 2 to 4 alter tables that step 1 creates. A database at version 2 still
    // needs steps 3 and 4.
    dialect.migrations = {{1, SCHEMA_V1}, {2, SCHEMA_V2}, {3, SCHEMA_V3}, {4, SCHEMA_V4}};
    dialect.poolSize = 16;
    return dialect;
}

}  // namespace

SqliteStorage::SqliteStorage(const std::string& path) : SqlStorage(MakeDialect(path)) {}

}  // namespace hf::backend
