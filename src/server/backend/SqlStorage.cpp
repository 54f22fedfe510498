/*
 * Runs the storage queries for accounts, tokens, reset codes, maps, votes and statistics on
 * whatever database the dialect connects to. A call borrows a pooled connection through a Lease,
 * which returns it at the end of the scope or closes it when an exception passes. Writes that need
 * several statements to succeed together go through InTransaction, whose body decides by its
 * result between commit and rollback. Changes to maps and votes raise a revision number in the
 * same transaction. Rows arrive as optional texts and are read by position, so the column lists
 * and the converting functions must change together.
 */
#include "server/backend/SqlStorage.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace hf::backend {
namespace {

// NULL and empty text count as 0, which also covers MAX over an empty table: one row holding NULL.
// Other text that does not start with a number makes std::stoll throw.
std::int64_t ToInt(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return 0;
    return std::stoll(*text);
}

std::string ToText(const std::optional<std::string>& text) {
    return text ? *text : std::string();
}

// The escape rate is stored as a whole number of millionths (a NULL when unknown), so that both
// databases keep exactly the same value.
constexpr double RATE_SCALE = 1e6;

SqlValue RateValue(const std::optional<double>& rate) {
    if (!rate)
        return nullptr;
    // A rate of 0.4375 is stored as 437500. Rounding to the nearest millionth matters because the
    // product may fall just below a whole number, and a plain cast would cut it down.
    return static_cast<std::int64_t>(std::llround(*rate * RATE_SCALE));
}

// The reverse of RateValue: 437500 gives 0.4375, and NULL stays "unknown" instead of turning into
// a rate of 0.
std::optional<double> ToRate(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    return static_cast<double>(std::stoll(*text)) / RATE_SCALE;
}

// Keys that make names and addresses unique ignoring (ASCII) case.
std::string CaseKey(const std::string& text) {
    std::string key = text;
    for (char& c : key) {
        // Compares bytes itself, so the result does not depend on the locale. "Anna" becomes
        // "anna"; bytes outside A to Z, such as those of accented letters, stay as they are and
        // keep names distinct.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// Expects id, username, email and password_hash in this order, as the three user lookups select
// them.
UserRecord ToUser(const SqlRow& row) {
    UserRecord user;
    user.id = ToInt(row.at(0));
    user.username = ToText(row.at(1));
    user.email = ToText(row.at(2));
    user.passwordHash = ToText(row.at(3));
    return user;
}

// ToMap reads these twelve columns as positions 0 to 11. A new column shifts the position of the
// data, which SELECT_MAP_WITH_DATA appends after them.
constexpr const char* MAP_COLUMNS =
    "m.id, m.author_id, u.username, m.map_name, m.description, m.max_generators, m.version, "
    "m.date_updated, m.updated_at, m.upvotes, m.downvotes, m.escape_rate_ppm";

// Moves the texts out of the row (a map's data may be megabytes).
std::string TakeText(std::optional<std::string>& text) {
    return text ? std::move(*text) : std::string();
}

// Empties the row's texts while reading, so a row can be converted only once.
MapRecord ToMap(SqlRow& row) {
    MapRecord map;
    map.id = TakeText(row.at(0));
    map.authorId = ToInt(row.at(1));
    map.authorName = TakeText(row.at(2));
    map.mapName = TakeText(row.at(3));
    map.description = TakeText(row.at(4));
    map.maxGenerators = ToInt(row.at(5));
    map.version = TakeText(row.at(6));
    map.dateUpdated = TakeText(row.at(7));
    map.updatedAt = ToInt(row.at(8));
    map.upvotes = ToInt(row.at(9));
    map.downvotes = ToInt(row.at(10));
    map.escapeRate = ToRate(row.at(11));
    // Only the query with data has a thirteenth column; otherwise `data` stays empty.
    if (row.size() > 12)
        map.data = TakeText(row.at(12));
    return map;
}

const std::string SELECT_MAP = std::string("SELECT ") + MAP_COLUMNS +
                               " FROM maps m JOIN users u ON u.id = m.author_id WHERE m.id = $1";
const std::string SELECT_MAP_WITH_DATA =
    std::string("SELECT ") + MAP_COLUMNS +
    ", m.data FROM maps m JOIN users u ON u.id = m.author_id WHERE m.id = $1";
// The id breaks ties between maps created in the same second, so the order is the same on each
// call.
const std::string LIST_MAPS = std::string("SELECT ") + MAP_COLUMNS +
                              " FROM maps m JOIN users u ON u.id = m.author_id"
                              " ORDER BY m.created_at DESC, m.id";
const std::string LIST_AUTHOR_MAPS = std::string("SELECT ") + MAP_COLUMNS +
                                     " FROM maps m JOIN users u ON u.id = m.author_id"
                                     " WHERE m.author_id = $1 ORDER BY m.created_at DESC, m.id";
constexpr const char* BUMP_REVISION = "UPDATE meta SET value = value + 1 WHERE key = 'maps_rev'";

}  // namespace

// Lends one pooled connection to the current thread. A connection whose use threw is closed
// instead of returned, so a half-finished transaction or a broken link never reaches the pool.
class SqlStorage::Lease {
public:
    // If Acquire throws, the lease never exists and its destructor does not run, which is why
    // Acquire gives its slot back itself. The exception count is stored to be compared on
    // destruction.
    explicit Lease(SqlStorage& owner)
        : owner(owner), connection(owner.Acquire()), exceptions(std::uncaught_exceptions()) {}
    ~Lease() {
        // A higher count than at the start means this scope is being left by a throw. Testing for
        // above zero would be wrong for a lease made while another exception is already being
        // handled by a destructor.
        if (std::uncaught_exceptions() > exceptions)
            connection.reset();
        owner.Release(std::move(connection));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    SqlConnection* operator->() { return connection.get(); }

private:
    SqlStorage& owner;
    std::unique_ptr<SqlConnection> connection;
    int exceptions;
};

// With a pool size of 0 the first Acquire would wait forever, so it is raised to 1 before Migrate
// takes a lease.
SqlStorage::SqlStorage(SqlDialect dialectIn) : dialect(std::move(dialectIn)) {
    if (dialect.poolSize == 0)
        dialect.poolSize = 1;
    Migrate();
}

SqlStorage::~SqlStorage() = default;

// `open` counts the connections lent, idle and just being opened. An idle one is preferred; a new
// one is opened only below the pool size, and otherwise the caller sleeps until Release or a
// failed connect wakes it.
std::unique_ptr<SqlConnection> SqlStorage::Acquire() {
    std::unique_lock lock(poolMutex);
    poolFree.wait(lock, [&] { return !idle.empty() || open < dialect.poolSize; });
    if (!idle.empty()) {
        auto connection = std::move(idle.back());
        idle.pop_back();
        return connection;
    }
    // The slot is taken before unlocking, so threads connecting at the same time cannot exceed the
    // pool size, and a slow connect does not block the others.
    ++open;
    lock.unlock();
    try {
        return dialect.connect();
    } catch (...) {
        // Gives the reserved slot back and wakes a waiter, who may now try to connect; without
        // this each failed connect would shrink the pool for good.
        lock.lock();
        --open;
        poolFree.notify_one();
        throw;
    }
}

// Null means the lease closed the connection, so its slot is freed instead. Either way one waiting
// thread can go on.
void SqlStorage::Release(std::unique_ptr<SqlConnection> connection) {
    std::lock_guard lock(poolMutex);
    if (connection) {
        idle.push_back(std::move(connection));
    } else {
        --open;
    }
    poolFree.notify_one();
}

// Runs `body` between the dialect's begin statement and the end of the transaction. The body must
// use the connection it is given: calling another storage method from inside would take a second
// lease, which waits forever when the pool has one connection.
template <typename F>
auto SqlStorage::InTransaction(F&& body) {
    Lease lease(*this);
    lease->Execute(dialect.beginWrite, {});
    // A throw leaves the transaction open; the lease then closes the connection, which rolls back.
    if constexpr (std::is_void_v<decltype(body(*lease.operator->()))>) {
        body(*lease.operator->());
        lease->Execute("COMMIT", {});
    } else {
        // A result that tests false (false or an empty optional) undoes what the body wrote, and
        // is still returned to the caller.
        auto result = body(*lease.operator->());
        lease->Execute(result ? "COMMIT" : "ROLLBACK", {});
        return result;
    }
}

// Brings the schema up to date on one connection. The version is read after the lock is taken, so
// a process that had to wait sees the steps the other one applied and skips them.
void SqlStorage::Migrate() {
    Lease lease(*this);
    if (!dialect.migrationLock.empty())
        lease->ExecuteScript(dialect.migrationLock);
    // A throw below closes the connection (the lease does it), which rolls back and unlocks.
    lease->ExecuteScript("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    // One transaction spans the steps and their version rows, so a failure leaves the database at
    // the version it had before.
    lease->Execute(dialect.beginWrite, {});
    auto rows = lease->Query("SELECT MAX(version) FROM schema_version", {});
    int current = rows.empty() ? 0 : static_cast<int>(ToInt(rows[0].at(0)));
    for (const Migration& step : dialect.migrations) {
        // At version 2 the steps 1 and 2 are skipped and 3 and 4 run; a new database reads as 0
        // and gets each step.
        if (step.version <= current)
            continue;
        lease->ExecuteScript(step.script);
        lease->Execute("INSERT INTO schema_version (version) VALUES ($1)",
                       {static_cast<std::int64_t>(step.version)});
        current = step.version;
    }
    // Must come before the unlock, or a waiting process could still read the old version and run
    // the steps again.
    lease->Execute("COMMIT", {});
    if (!dialect.migrationUnlock.empty())
        lease->ExecuteScript(dialect.migrationUnlock);
}

int SqlStorage::SchemaVersion() {
    Lease lease(*this);
    auto rows = lease->Query("SELECT MAX(version) FROM schema_version", {});
    return rows.empty() ? 0 : static_cast<int>(ToInt(rows[0].at(0)));
}

// The unique keys do the checking inside the INSERT, so of two simultaneous sign-ups with one name
// only one gets an id. The other gets no row and thus nullopt, which does not tell whether the
// name or the email was taken.
std::optional<std::int64_t> SqlStorage::CreateUser(const std::string& username,
                                                   const std::string& email,
                                                   const std::string& passwordHash,
                                                   std::int64_t now) {
    Lease lease(*this);
    auto rows = lease->Query(
        "INSERT INTO users (username, username_key, email, email_key, password_hash, created_at)"
        " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING RETURNING id",
        {username, CaseKey(username), email, CaseKey(email), passwordHash, now});
    if (rows.empty())
        return std::nullopt;
    return ToInt(rows[0].at(0));
}

std::optional<UserRecord> SqlStorage::FindUserByName(const std::string& username) {
    Lease lease(*this);
    auto rows =
        lease->Query("SELECT id, username, email, password_hash FROM users WHERE username_key = $1",
                     {CaseKey(username)});
    if (rows.empty())
        return std::nullopt;
    return ToUser(rows[0]);
}

std::optional<UserRecord> SqlStorage::FindUserByEmail(const std::string& email) {
    Lease lease(*this);
    auto rows =
        lease->Query("SELECT id, username, email, password_hash FROM users WHERE email_key = $1",
                     {CaseKey(email)});
    if (rows.empty())
        return std::nullopt;
    return ToUser(rows[0]);
}

std::optional<UserRecord> SqlStorage::FindUserById(std::int64_t id) {
    Lease lease(*this);
    auto rows =
        lease->Query("SELECT id, username, email, password_hash FROM users WHERE id = $1", {id});
    if (rows.empty())
        return std::nullopt;
    return ToUser(rows[0]);
}

// An unknown user id changes no row and is not reported.
void SqlStorage::SetPasswordHash(std::int64_t userId, const std::string& passwordHash) {
    Lease lease(*this);
    lease->Execute("UPDATE users SET password_hash = $2 WHERE id = $1", {userId, passwordHash});
}

void SqlStorage::AddToken(const std::string& tokenHash, std::int64_t userId,
                          std::int64_t expiresAt) {
    Lease lease(*this);
    lease->Execute("INSERT INTO tokens (token_hash, user_id, expires_at) VALUES ($1, $2, $3)",
                   {tokenHash, userId, expiresAt});
}

// Expiry is not checked here: an expired token is returned until PurgeExpired removes it, so the
// caller has to compare `expiresAt`.
std::optional<TokenRecord> SqlStorage::FindToken(const std::string& tokenHash) {
    Lease lease(*this);
    auto rows = lease->Query(
        "SELECT user_id, expires_at, token_hash FROM tokens WHERE token_hash = $1", {tokenHash});
    if (rows.empty())
        return std::nullopt;
    return TokenRecord{ToInt(rows[0].at(0)), ToInt(rows[0].at(1)), ToText(rows[0].at(2))};
}

// The deleted row count decides who wins: when two requests replace the same token, the second
// deletes nothing, gets false and adds no token.
bool SqlStorage::ReplaceToken(const std::string& oldHash, const std::string& newHash,
                              std::int64_t userId, std::int64_t expiresAt) {
    return InTransaction([&](SqlConnection& db) {
        if (db.Execute("DELETE FROM tokens WHERE token_hash = $1 AND user_id = $2",
                       {oldHash, userId}) != 1) {
            return false;
        }
        db.Execute("INSERT INTO tokens (token_hash, user_id, expires_at) VALUES ($1, $2, $3)",
                   {newHash, userId, expiresAt});
        return true;
    });
}

void SqlStorage::DeleteUserTokens(std::int64_t userId) {
    Lease lease(*this);
    lease->Execute("DELETE FROM tokens WHERE user_id = $1", {userId});
}

void SqlStorage::PurgeExpired(std::int64_t now) {
    Lease lease(*this);
    lease->Execute("DELETE FROM tokens WHERE expires_at < $1", {now});
    // Expired codes are kept for a day so that a late try still hears "expired".
    lease->Execute("DELETE FROM reset_codes WHERE expires_at < $1", {now - 86400});
}

// A new code replaces the user's old one but keeps the failure count while the old one is still
// valid, so asking for another code does not buy more tries. With 3 failures on a code expiring at
// 1000, a new code at 900 keeps 3, and one at 1000 starts from 0. The CASE expressions see the row
// as it was, so setting expires_at in the same statement does not affect them.
void SqlStorage::SetResetCode(const ResetCodeRecord& code, std::int64_t now) {
    Lease lease(*this);
    lease->Execute(
        "INSERT INTO reset_codes (user_id, code_hash, expires_at, attempts) VALUES ($1, $2, $3, 0)"
        " ON CONFLICT (user_id) DO UPDATE SET code_hash = excluded.code_hash,"
        " attempts = CASE WHEN reset_codes.expires_at > $4 THEN reset_codes.attempts ELSE 0 END,"
        " last_wrong = CASE WHEN reset_codes.expires_at > $4 THEN reset_codes.last_wrong"
        " ELSE '' END, expires_at = excluded.expires_at",
        {code.userId, code.codeHash, code.expiresAt, now});
}

// Returns the row as stored; neither expiry nor the number of attempts is judged here.
std::optional<ResetCodeRecord> SqlStorage::FindResetCode(std::int64_t userId) {
    Lease lease(*this);
    auto rows = lease->Query(
        "SELECT user_id, code_hash, expires_at, attempts FROM reset_codes WHERE user_id = $1",
        {userId});
    if (rows.empty())
        return std::nullopt;
    ResetCodeRecord code;
    code.userId = ToInt(rows[0].at(0));
    code.codeHash = ToText(rows[0].at(1));
    code.expiresAt = ToInt(rows[0].at(2));
    code.attempts = static_cast<int>(ToInt(rows[0].at(3)));
    return code;
}

// Counts a wrong code unless it equals the last wrong one. The same hash sent twice and then a
// different one gives 1, 1 and 2. Only the latest is remembered, so returning to the first gives
// 3. Without a stored code the result is 0.
int SqlStorage::AddResetFailure(std::int64_t userId, const std::string& wrongHash) {
    Lease lease(*this);
    auto rows = lease->Query(
        "UPDATE reset_codes SET attempts = attempts + CASE WHEN last_wrong = $2 THEN 0 ELSE 1 END,"
        " last_wrong = $2 WHERE user_id = $1 RETURNING attempts",
        {userId, wrongHash});
    return rows.empty() ? 0 : static_cast<int>(ToInt(rows[0].at(0)));
}

// Comparing and deleting in one statement makes a code usable once: of two equal requests only one
// deletes the row. A wrong hash leaves the code in place.
bool SqlStorage::ConsumeResetCode(std::int64_t userId, const std::string& codeHash) {
    Lease lease(*this);
    return lease->Execute("DELETE FROM reset_codes WHERE user_id = $1 AND code_hash = $2",
                          {userId, codeHash}) == 1;
}

// Locks the author's row, so that one author's writes take turns, and checks that the author's
// maps (without `mapId`) and the new data stay within `maxAuthorBytes`.
bool SqlStorage::WithinQuota(SqlConnection& db, const MapRecord& map, std::int64_t maxAuthorBytes) {
    // Changes nothing but takes the row lock, which lasts until the transaction ends. The caller
    // must therefore be inside one, or two uploads could both pass the sum below.
    db.Execute("UPDATE users SET id = id WHERE id = $1", {map.authorId});
    // Leaving out the map itself lets an update replace its old size. With a limit of 1000, other
    // maps at 700 and a map growing from 200 to 300, the sum is 1000 and passes. COALESCE turns
    // the NULL sum of an author without maps into 0.
    auto rows =
        db.Query("SELECT COALESCE(SUM(data_size), 0) FROM maps WHERE author_id = $1 AND id <> $2",
                 {map.authorId, map.id});
    std::int64_t used = rows.empty() ? 0 : ToInt(rows[0].at(0));
    return used + static_cast<std::int64_t>(map.data.size()) <= maxAuthorBytes;
}

MapWrite SqlStorage::InsertMap(const MapRecord& map, std::int64_t maxAuthorBytes) {
    // Holds for the one path that ends without writing or throwing. An id that is already taken
    // violates the primary key and throws instead.
    MapWrite outcome = MapWrite::OverQuota;
    InTransaction([&](SqlConnection& db) {
        if (!WithinQuota(db, map, maxAuthorBytes))
            return false;
        // $8 fills both updated_at and created_at, and votes start at 0 whatever `map` carries.
        db.Execute(
            "INSERT INTO maps (id, author_id, map_name, description, max_generators, version,"
            " date_updated, updated_at, created_at, upvotes, downvotes, data, data_size,"
            " escape_rate_ppm)"
            " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $8, 0, 0, $9, $10, $11)",
            {map.id, map.authorId, map.mapName, map.description, map.maxGenerators, map.version,
             map.dateUpdated, map.updatedAt, map.data, static_cast<std::int64_t>(map.data.size()),
             RateValue(map.escapeRate)});
        db.Execute(BUMP_REVISION, {});
        outcome = MapWrite::Written;
        return true;
    });
    return outcome;
}

MapWrite SqlStorage::UpdateMap(const MapRecord& map, std::int64_t maxAuthorBytes) {
    // The quota is checked first, so data that is too large reports OverQuota even when the map
    // does not exist.
    MapWrite outcome = MapWrite::Missing;
    InTransaction([&](SqlConnection& db) {
        if (!WithinQuota(db, map, maxAuthorBytes)) {
            outcome = MapWrite::OverQuota;
            return false;
        }
        // Matching the author as well makes another author's map look missing. created_at and the
        // votes are left alone, so an updated map keeps its place in the lists and its score.
        auto changed = db.Execute(
            "UPDATE maps SET map_name = $3, description = $4, max_generators = $5, version = $6,"
            " date_updated = $7, updated_at = $8, data = $9, data_size = $10,"
            " escape_rate_ppm = $11 WHERE id = $1 AND author_id = $2",
            {map.id, map.authorId, map.mapName, map.description, map.maxGenerators, map.version,
             map.dateUpdated, map.updatedAt, map.data, static_cast<std::int64_t>(map.data.size()),
             RateValue(map.escapeRate)});
        if (changed != 1)
            return false;
        db.Execute(BUMP_REVISION, {});
        outcome = MapWrite::Written;
        return true;
    });
    return outcome;
}

std::optional<MapRecord> SqlStorage::GetMap(const std::string& id, bool withData) {
    Lease lease(*this);
    // The data is fetched only on request, since it can be far larger than the other columns
    // together.
    auto rows = lease->Query(withData ? SELECT_MAP_WITH_DATA : SELECT_MAP, {id});
    if (rows.empty())
        return std::nullopt;
    return ToMap(rows[0]);
}

// Lists one author's maps, or those of each author when no id is given. The records come without
// their data.
std::vector<MapRecord> SqlStorage::ListMaps(std::optional<std::int64_t> authorId) {
    Lease lease(*this);
    auto rows =
        authorId ? lease->Query(LIST_AUTHOR_MAPS, {*authorId}) : lease->Query(LIST_MAPS, {});
    std::vector<MapRecord> maps;
    maps.reserve(rows.size());
    for (auto& row : rows)
        maps.push_back(ToMap(row));
    return maps;
}

bool SqlStorage::DeleteMap(const std::string& id) {
    return InTransaction([&](SqlConnection& db) {
        // Votes refer to the map, so they go first. If the map turns out not to exist, returning
        // false rolls this back too.
        db.Execute("DELETE FROM votes WHERE map_id = $1", {id});
        if (db.Execute("DELETE FROM maps WHERE id = $1", {id}) != 1)
            return false;
        db.Execute(BUMP_REVISION, {});
        return true;
    });
}

// Stores one vote per user and map and returns the new totals, or nullopt for an unknown map. Only
// the sign of `value` counts: 5 is stored as 1, -3 as -1, and 0 withdraws the vote.
std::optional<VoteCounts> SqlStorage::SetVote(const std::string& mapId, std::int64_t userId,
                                              int value) {
    return InTransaction([&](SqlConnection& db) -> std::optional<VoteCounts> {
        // Touching the row first locks it, so concurrent votes on one map count in turn.
        if (db.Execute("UPDATE maps SET upvotes = upvotes WHERE id = $1", {mapId}) != 1) {
            return std::nullopt;
        }
        if (value == 0) {
            db.Execute("DELETE FROM votes WHERE map_id = $1 AND user_id = $2", {mapId, userId});
        } else {
            db.Execute(
                "INSERT INTO votes (map_id, user_id, value) VALUES ($1, $2, $3)"
                " ON CONFLICT (map_id, user_id) DO UPDATE SET value = excluded.value",
                {mapId, userId, static_cast<std::int64_t>(value > 0 ? 1 : -1)});
        }
        // Counts the votes afresh instead of adding a difference, so repeated or switched votes
        // need no special case. A voter moving from up to down turns 5 and 2 into 4 and 3. The row
        // lock taken above keeps another vote on this map from slipping in between.
        auto rows = db.Query(
            "UPDATE maps SET"
            " upvotes = (SELECT COUNT(*) FROM votes WHERE map_id = $1 AND value = 1),"
            " downvotes = (SELECT COUNT(*) FROM votes WHERE map_id = $1 AND value = -1)"
            " WHERE id = $1 RETURNING upvotes, downvotes",
            {mapId});
        // Raised even if the totals came out the same, as when a user repeats a vote.
        db.Execute(BUMP_REVISION, {});
        if (rows.empty())
            return std::nullopt;
        return VoteCounts{ToInt(rows[0].at(0)), ToInt(rows[0].at(1))};
    });
}

// Grows when a map is inserted, updated, deleted or voted on, so an unchanged number means that
// the lists are unchanged.
std::int64_t SqlStorage::MapsRevision() {
    Lease lease(*this);
    auto rows = lease->Query("SELECT value FROM meta WHERE key = 'maps_rev'", {});
    return rows.empty() ? 0 : ToInt(rows[0].at(0));
}

std::string SqlStorage::GetStats() {
    Lease lease(*this);
    auto rows = lease->Query("SELECT data FROM stats WHERE id = 1", {});
    return rows.empty() ? std::string() : ToText(rows[0].at(0));
}

// Overwrites the one row that the schema created; without that row the UPDATE would change
// nothing.
void SqlStorage::SetStats(const std::string& data) {
    Lease lease(*this);
    lease->Execute("UPDATE stats SET data = $1 WHERE id = 1", {data});
}

}  // namespace hf::backend
