// The same storage cases against SQLite and PostgreSQL.
#include "server/backend/Storage.h"

#include <fstream>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "server/backend/SqlStorage.h"
#include "server/backend/TestBackend.h"

namespace hf::backend::test {
namespace {

// Creates users, tokens, reset codes, maps and votes through the Storage interface and checks what
// comes back. The fixture opens an empty database before a parameterised case, so cases share no
// rows and can reuse the same names and map ids. Times are plain numbers passed in by the case,
// which makes expiry checks independent of the real clock. Two cases close the storage and open
// the same URL again to check persistence and schema migration. The plain tests at the end cover
// SQLite file permissions and URLs that OpenStorage refuses. NO_QUOTA is the largest possible
// limit, for cases that are not about quotas.
constexpr std::int64_t NO_QUOTA = std::numeric_limits<std::int64_t>::max();

class StorageTest : public ::testing::TestWithParam<Db> {
protected:
    // The URL is kept in a member because the reopening cases need to reach the same database a
    // second time.
    void SetUp() override {
        url = NewDatabase(GetParam(), dir.path());
        storage = OpenStorage(url);
    }
    // The data is four characters long, and the migration case's quota numbers depend on that
    // length. The escape rate is left at its default, which reads back as unknown.
    MapRecord Map(const std::string& id, std::int64_t author) {
        MapRecord map;
        map.id = id;
        map.authorId = author;
        map.mapName = "name " + id;
        map.data = "e30=";
        map.updatedAt = 100;
        return map;
    }
    // Declared before the storage so that it is destroyed after it: members go in reverse order,
    // and the database has to be closed before its folder is removed.
    TempDir dir;
    std::string url;
    std::unique_ptr<Storage> storage;
};

TEST_P(StorageTest, UserNamesAndAddressesAreUniqueIgnoringCase) {
    auto alice = storage->CreateUser("Alice", "alice@example.org", "hash", 1);
    ASSERT_TRUE(alice);
    // The address is new here, so the refusal can come only from the name; the next line swaps the
    // two roles.
    EXPECT_FALSE(storage->CreateUser("ALICE", "other@example.org", "hash", 1));
    EXPECT_FALSE(storage->CreateUser("bob", "ALICE@example.org", "hash", 1));
    auto bob = storage->CreateUser("bob", "bob@example.org", "hash", 1);
    ASSERT_TRUE(bob);
    EXPECT_NE(*alice, *bob);
    auto found = storage->FindUserByName("aLiCe");
    ASSERT_TRUE(found);
    // Matching ignores case, but the spelling given at registration is what is stored and
    // returned.
    EXPECT_EQ(found->username, "Alice");
    EXPECT_EQ(found->id, *alice);
    ASSERT_TRUE(storage->FindUserByEmail("Bob@Example.org"));
    EXPECT_EQ(storage->FindUserByEmail("Bob@Example.org")->id, *bob);
    EXPECT_FALSE(storage->FindUserByName("carol"));
}

TEST_P(StorageTest, TokenReplacementSucceedsOnceAndDeletesTheOldToken) {
    auto user = *storage->CreateUser("alice", "a@x.org", "hash", 1);
    storage->AddToken("old", user, 500);
    EXPECT_TRUE(storage->ReplaceToken("old", "new", user, 900));
    EXPECT_FALSE(storage->FindToken("old"));
    ASSERT_TRUE(storage->FindToken("new"));
    EXPECT_EQ(storage->FindToken("new")->expiresAt, 900);
    // A second refresh with the same old token loses and adds nothing.
    EXPECT_FALSE(storage->ReplaceToken("old", "newer", user, 900));
    // A failed replacement must not leave its new token behind, or one old token could yield two
    // sessions.
    EXPECT_FALSE(storage->FindToken("newer"));
    storage->AddToken("expired", user, 10);
    // The argument is the current time: the token expiring at 10 goes, while the one expiring at
    // 900 stays.
    storage->PurgeExpired(100);
    EXPECT_FALSE(storage->FindToken("expired"));
    EXPECT_TRUE(storage->FindToken("new"));
    storage->DeleteUserTokens(user);
    EXPECT_FALSE(storage->FindToken("new"));
}

TEST_P(StorageTest, ResetCodeCountsTriesAndIsConsumedOnce) {
    auto user = *storage->CreateUser("alice", "a@x.org", "hash", 1);
    storage->SetResetCode({user, "h1", 1000, 0}, 400);
    EXPECT_EQ(storage->AddResetFailure(user, "w1"), 1);
    // The same wrong code again (a retried request) is not another try.
    EXPECT_EQ(storage->AddResetFailure(user, "w1"), 1);
    EXPECT_EQ(storage->AddResetFailure(user, "w2"), 2);
    // Just the latest wrong code is remembered, so w1 counts again after w2. The sequence w1, w1,
    // w2, w1 gives 1, 1, 2, 3.
    EXPECT_EQ(storage->AddResetFailure(user, "w1"), 3);
    // A new code while the old one is still valid keeps its tries (and its last wrong code).
    storage->SetResetCode({user, "h2", 1500, 0}, 900);
    auto code = storage->FindResetCode(user);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->codeHash, "h2");
    // The new record was passed with 0 tries, yet 3 are kept, because at time 900 the old code,
    // expiring at 1000, was still valid. Otherwise requesting a new code would hand out fresh
    // guesses.
    EXPECT_EQ(code->attempts, 3);
    EXPECT_EQ(code->expiresAt, 1500);
    EXPECT_EQ(storage->AddResetFailure(user, "w1"), 3);
    // Once the old code has expired, the tries start again.
    storage->SetResetCode({user, "h2", 2000, 0}, 1500);
    code = storage->FindResetCode(user);
    ASSERT_TRUE(code);
    // The previous code expired at 1500 and the new one is set at 1500, so a code whose expiry
    // equals the current time already counts as expired.
    EXPECT_EQ(code->attempts, 0);
    EXPECT_EQ(code->expiresAt, 2000);
    // w1 was also the last wrong code before the expiry. Getting 1 rather than 0 shows that the
    // remembered code was cleared together with the tries.
    EXPECT_EQ(storage->AddResetFailure(user, "w1"), 1);
    // h1 was replaced by h2. The failed attempt must leave h2 in place, since the next line still
    // consumes it.
    EXPECT_FALSE(storage->ConsumeResetCode(user, "h1"));
    EXPECT_TRUE(storage->ConsumeResetCode(user, "h2"));
    EXPECT_FALSE(storage->ConsumeResetCode(user, "h2"));
    EXPECT_FALSE(storage->FindResetCode(user));
}

TEST_P(StorageTest, MapsKeepTheirVotesAcrossUpdatesAndLoseThemOnDelete) {
    auto alice = *storage->CreateUser("alice", "a@x.org", "hash", 1);
    auto bob = *storage->CreateUser("bob", "b@x.org", "hash", 1);
    auto rev0 = storage->MapsRevision();
    EXPECT_EQ(storage->InsertMap(Map("aaaaaaaaaaaaaaaaaaaaaaaa", alice), NO_QUOTA),
              MapWrite::Written);
    auto rev1 = storage->MapsRevision();
    // Compared for inequality alone, so the case does not depend on how revisions are numbered.
    EXPECT_NE(rev0, rev1);

    // Votes are set, not added: a user has one vote per map, 0 withdraws it, and repeating a value
    // changes nothing. After alice and bob vote up the counts are 2 and 0; bob switching to -1
    // moves his vote, giving 1 and 1.
    struct Step {
        std::int64_t user;
        int value;
        std::int64_t up, down;
    } steps[] = {{alice, 1, 1, 0}, {bob, 1, 2, 0},   {bob, 1, 2, 0}, {bob, -1, 1, 1},
                 {alice, 0, 0, 1}, {alice, 0, 0, 1}, {bob, 0, 0, 0}};
    for (const auto& step : steps) {
        auto counts = storage->SetVote("aaaaaaaaaaaaaaaaaaaaaaaa", step.user, step.value);
        ASSERT_TRUE(counts);
        EXPECT_EQ(counts->upvotes, step.up);
        EXPECT_EQ(counts->downvotes, step.down);
    }
    // The steps end with no votes, so this one gives the update and delete checks below something
    // to keep and to lose.
    storage->SetVote("aaaaaaaaaaaaaaaaaaaaaaaa", bob, 1);
    EXPECT_FALSE(storage->SetVote("bbbbbbbbbbbbbbbbbbbbbbbb", bob, 1));

    auto changed = Map("aaaaaaaaaaaaaaaaaaaaaaaa", alice);
    changed.mapName = "renamed";
    changed.data = "bmV3";
    EXPECT_EQ(storage->UpdateMap(changed, NO_QUOTA), MapWrite::Written);
    // An update has to match both id and author. With bob as author it reports Missing, and the
    // read below still shows alice as the owner.
    changed.authorId = bob;
    EXPECT_EQ(storage->UpdateMap(changed, NO_QUOTA), MapWrite::Missing);
    auto stored = storage->GetMap("aaaaaaaaaaaaaaaaaaaaaaaa", true);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mapName, "renamed");
    EXPECT_EQ(stored->data, "bmV3");
    EXPECT_EQ(stored->authorName, "alice");
    EXPECT_EQ(stored->upvotes, 1);
    // Passing false leaves the data out of the record.
    EXPECT_EQ(storage->GetMap("aaaaaaaaaaaaaaaaaaaaaaaa", false)->data, "");

    EXPECT_TRUE(storage->DeleteMap("aaaaaaaaaaaaaaaaaaaaaaaa"));
    EXPECT_FALSE(storage->DeleteMap("aaaaaaaaaaaaaaaaaaaaaaaa"));
    // A new map under the same id starts without the old votes.
    EXPECT_EQ(storage->InsertMap(Map("aaaaaaaaaaaaaaaaaaaaaaaa", alice), NO_QUOTA),
              MapWrite::Written);
    // A vote of 0 adds nothing itself, so the returned count shows what was already there. A
    // result of 1 would mean that bob's vote had outlived the deleted map.
    EXPECT_EQ(storage->SetVote("aaaaaaaaaaaaaaaaaaaaaaaa", alice, 0)->upvotes, 0);
}

TEST_P(StorageTest, ListsAreNewestFirstAndFilterByAuthor) {
    auto alice = *storage->CreateUser("alice", "a@x.org", "hash", 1);
    auto bob = *storage->CreateUser("bob", "b@x.org", "hash", 1);
    auto first = Map("000000000000000000000001", alice);
    first.updatedAt = 10;
    auto second = Map("000000000000000000000002", bob);
    second.updatedAt = 20;
    auto third = Map("000000000000000000000003", alice);
    third.updatedAt = 30;
    // Inserted oldest first, so a list that came back in insertion order would fail the checks
    // below.
    for (const auto& map : {first, second, third})
        storage->InsertMap(map, NO_QUOTA);
    auto all = storage->ListMaps(std::nullopt);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id, third.id);
    EXPECT_EQ(all[2].id, first.id);
    // Lists carry no map data.
    EXPECT_TRUE(all[0].data.empty());
    auto mine = storage->ListMaps(alice);
    ASSERT_EQ(mine.size(), 2u);
    for (const auto& map : mine)
        EXPECT_EQ(map.authorId, alice);
}

TEST_P(StorageTest, TextIsStoredVerbatimWhateverItLooksLike) {
    // Combines a quote that would end an SQL literal, a comment marker, the placeholder forms of
    // PostgreSQL ($1) and SQLite (?1), and a two-byte UTF-8 character. It survives only if values
    // are kept apart from the statement text.
    const std::string nasty = "x'); DROP TABLE users; -- \"$1 ?1 \xc3\xa9";
    auto user = storage->CreateUser(nasty, nasty + "@x", nasty, 1);
    ASSERT_TRUE(user);
    auto found = storage->FindUserByName(nasty);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->passwordHash, nasty);
    storage->SetStats(nasty);
    EXPECT_EQ(storage->GetStats(), nasty);
    EXPECT_EQ(storage->FindUserById(*user)->email, nasty + "@x");
}

TEST_P(StorageTest, EscapeRateIsKeptUnknownOrExactThroughWritesAndReads) {
    auto alice = *storage->CreateUser("alice", "a@x.org", "hash", 1);
    const std::string id = "cccccccccccccccccccccccc";
    ASSERT_EQ(storage->InsertMap(Map(id, alice), NO_QUOTA), MapWrite::Written);
    EXPECT_EQ(storage->GetMap(id, false)->escapeRate, std::nullopt);
    // Each step updates the map with a rate and reads it back from one map and from the lists.
    const std::optional<double> steps[] = {0.45, 0.0, 1.0, 0.123456, std::nullopt, 2.0 / 3.0};
    // 0.0 must stay distinct from unknown, and the empty step after 0.123456 checks that an update
    // can clear a rate.
    for (const std::optional<double>& rate : steps) {
        auto map = Map(id, alice);
        map.escapeRate = rate;
        ASSERT_EQ(storage->UpdateMap(map, NO_QUOTA), MapWrite::Written);
        const auto one = storage->GetMap(id, true)->escapeRate;
        const auto listed = storage->ListMaps(std::nullopt).at(0).escapeRate;
        const auto own = storage->ListMaps(alice).at(0).escapeRate;
        for (const auto& read : {one, listed, own}) {
            // Checked before the value is read: a mismatch ends the case here, so the dereference
            // below cannot hit an empty optional.
            ASSERT_EQ(read.has_value(), rate.has_value());
            if (rate) {
                // The tolerance allows for rounding to millionths: 2/3 may come back as 0.666667,
                // which is off by about 0.0000003.
                EXPECT_NEAR(*read, *rate, 1e-6);
            }
        }
    }
    // The loop set rates through updates; this covers a rate given on insert.
    auto fresh = Map("dddddddddddddddddddddddd", alice);
    fresh.escapeRate = 0.2;
    ASSERT_EQ(storage->InsertMap(fresh, NO_QUOTA), MapWrite::Written);
    // A missing rate becomes -1, which fails the comparison instead of dereferencing an empty
    // optional.
    EXPECT_NEAR(storage->GetMap(fresh.id, false)->escapeRate.value_or(-1.0), 0.2, 1e-6);
}

TEST_P(StorageTest, ReopeningKeepsDataAndDoesNotMigrateTwice) {
    auto user = storage->CreateUser("alice", "a@x.org", "hash", 1);
    ASSERT_TRUE(user);
    storage->SetStats("a=1");
    // A second server on the same database (PostgreSQL) or a restart (SQLite).
    auto second = OpenStorage(url);
    // The number is the current schema version, so a new migration means changing it here and in
    // the migration case. The reference cast throws if the storage is not a SqlStorage.
    EXPECT_EQ(dynamic_cast<SqlStorage&>(*second).SchemaVersion(), 4);
    EXPECT_EQ(second->GetStats(), "a=1");
    EXPECT_TRUE(second->FindUserByName("alice"));
    // Both storages are closed first, so the third has to read what is in the database itself.
    storage.reset();
    second.reset();
    auto third = OpenStorage(url);
    EXPECT_EQ(third->FindUserByName("alice")->id, *user);
}

TEST_P(StorageTest, AnOlderSchemaIsMigratedOnOpen) {
    auto user = *storage->CreateUser("alice", "a@x.org", "hash", 1);
    storage->SetResetCode({user, "h1", 1000, 0}, 0);
    storage->InsertMap(Map("aaaaaaaaaaaaaaaaaaaaaaaa", user), NO_QUOTA);
    // Closed before the schema is changed behind its back through a separate connection.
    storage.reset();
    // Take the database back to the first schema version.
    const std::string downgrade =
        "DELETE FROM schema_version WHERE version >= 2; ALTER TABLE reset_codes DROP COLUMN "
        "last_wrong; ALTER TABLE maps DROP COLUMN data_size; ALTER TABLE maps DROP COLUMN "
        "escape_rate_ppm;";
    // The statements remove the version rows from 2 up along with the columns added since. A later
    // migration that adds a column has to be undone there too, or reopening would try to add a
    // column that already exists.
    if (GetParam() == Db::Sqlite) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "backend.db").c_str(), &db), SQLITE_OK);
        // A non-fatal check, so that the handle is still closed below when a statement fails.
        EXPECT_EQ(sqlite3_exec(db, downgrade.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    } else {
        QueryPostgres(url, downgrade);
    }
    // Opening is what runs the missing migrations; nothing else is called for it.
    storage = OpenStorage(url);
    EXPECT_EQ(dynamic_cast<SqlStorage&>(*storage).SchemaVersion(), 4);
    EXPECT_EQ(storage->FindResetCode(user)->codeHash, "h1");
    // The same wrong code twice must give 1 both times, which needs the restored last_wrong column
    // to work.
    EXPECT_EQ(storage->AddResetFailure(user, "w"), 1);
    EXPECT_EQ(storage->AddResetFailure(user, "w"), 1);
    // The sizes of maps stored before the size column existed are counted.
    EXPECT_EQ(storage->InsertMap(Map("bbbbbbbbbbbbbbbbbbbbbbbb", user), 7), MapWrite::OverQuota);
    // The old map and the new one hold 4 characters each, 8 together: over a limit of 7 but within
    // 8. Had the old size been taken as 0, the insert with limit 7 would have gone through.
    EXPECT_EQ(storage->InsertMap(Map("bbbbbbbbbbbbbbbbbbbbbbbb", user), 8), MapWrite::Written);
    // Maps stored before the escape rate existed have none.
    EXPECT_EQ(storage->GetMap("aaaaaaaaaaaaaaaaaaaaaaaa", false)->escapeRate, std::nullopt);
}

TEST_P(StorageTest, AnAuthorsMapsStayWithinTheirQuota) {
    auto alice = *storage->CreateUser("alice", "a@x.org", "hash", 1);
    auto bob = *storage->CreateUser("bob", "b@x.org", "hash", 1);
    // Builds a map whose data is exactly `bytes` characters long, so the sums below can be checked
    // by hand.
    auto sized = [&](const std::string& id, std::int64_t author, std::size_t bytes) {
        MapRecord map = Map(id, author);
        map.data.assign(bytes, 'A');
        return map;
    };
    auto first = sized("000000000000000000000001", alice, 100);
    EXPECT_EQ(storage->InsertMap(first, 150), MapWrite::Written);
    EXPECT_EQ(storage->InsertMap(sized("000000000000000000000002", alice, 51), 150),
              MapWrite::OverQuota);
    // 100 + 51 is 151, one over the limit, and a refused insert must leave no row.
    EXPECT_FALSE(storage->GetMap("000000000000000000000002", false));
    // 100 + 50 is exactly 150, so the limit itself is still allowed.
    EXPECT_EQ(storage->InsertMap(sized("000000000000000000000002", alice, 50), 150),
              MapWrite::Written);
    // An update counts the new data instead of the old.
    EXPECT_EQ(storage->UpdateMap(sized(first.id, alice, 100), 150), MapWrite::Written);
    // The other map holds 50, so new data of 100 fits exactly and 101 does not. Adding to the old
    // 100 would have refused both.
    EXPECT_EQ(storage->UpdateMap(sized(first.id, alice, 101), 150), MapWrite::OverQuota);
    // The refused update left the earlier data in place.
    EXPECT_EQ(storage->GetMap(first.id, true)->data.size(), 100u);
    // Each author has a quota of their own.
    EXPECT_EQ(storage->InsertMap(sized("000000000000000000000003", bob, 150), 150),
              MapWrite::Written);
    // Deleting frees the space.
    EXPECT_TRUE(storage->DeleteMap(first.id));
    // With the first map gone alice holds 50, and 100 more fills the quota exactly.
    EXPECT_EQ(storage->InsertMap(sized("000000000000000000000004", alice, 100), 150),
              MapWrite::Written);
}

TEST_P(StorageTest, ConcurrentVotesAreAllCounted) {
    auto author = *storage->CreateUser("author", "author@x.org", "hash", 1);
    storage->InsertMap(Map("cccccccccccccccccccccccc", author), NO_QUOTA);
    // The voters have to be different users, because a second vote by the same user would replace
    // the first instead of adding to the count.
    std::vector<std::int64_t> voters;
    for (int i = 0; i < 12; ++i) {
        voters.push_back(
            *storage->CreateUser("voter" + std::to_string(i), std::to_string(i) + "@x", "h", 1));
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < voters.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while threads run.
        // The rest is captured by reference, which holds because the threads are joined before the
        // case ends.
        threads.emplace_back([&, i] {
            storage->SetVote("cccccccccccccccccccccccc", voters[i], i % 3 == 0 ? -1 : 1);
        });
    }
    for (auto& t : threads)
        t.join();
    auto map = storage->GetMap("cccccccccccccccccccccccc", false);
    // Voters 0, 3, 6 and 9 vote down and the other eight vote up. A lost update between threads
    // would make a count too low.
    EXPECT_EQ(map->upvotes, 8);
    EXPECT_EQ(map->downvotes, 4);
}

TEST(SqliteFiles, AreForTheServersUserOnly) {
    TempDir dir;
    const auto db = dir.path() / "backend.db";
    // Maps file names to their permission bits; the mask drops the file type that st_mode also
    // carries.
    auto modes = [&] {
        std::map<std::string, unsigned> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            found[entry.path().filename().string()] = info.st_mode & 0777;
        }
        return found;
    };
    // Compared as a whole map, so a missing or an extra file fails as well as a wrong mode.
    const std::map<std::string, unsigned> ownerOnly = {
        {"backend.db", 0600}, {"backend.db-shm", 0600}, {"backend.db-wal", 0600}};
    auto storage = OpenStorage("sqlite:" + db.string());
    storage->CreateUser("alice", "a@x.org", "hash", 1);
    // Read while the storage is open, since SQLite normally removes the -wal and -shm files when
    // the last connection closes.
    EXPECT_EQ(modes(), ownerOnly);
    storage.reset();
    // Files of an earlier run that others could read (the log files too, as a crash leaves
    // them) are closed to them on the next start.
    for (const char* name : {"backend.db", "backend.db-shm", "backend.db-wal"}) {
        // Append mode creates the log files if they are gone and leaves the contents of the
        // existing database untouched.
        std::ofstream((dir.path() / name).string(), std::ios::app).flush();
        ::chmod((dir.path() / name).c_str(), 0644);
    }
    storage = OpenStorage("sqlite:" + db.string());
    // Tightening the permissions must not cost the data written in the earlier run.
    EXPECT_TRUE(storage->FindUserByName("alice"));
    EXPECT_EQ(modes(), ownerOnly);
}

TEST(StorageOpen, RefusesUnknownUrls) {
    // Besides an unsupported scheme, this includes a known scheme without a path and a bare path
    // without a scheme.
    for (const char* url : {"", "mysql://x", "sqlite:", "/tmp/file.db"}) {
        EXPECT_THROW(OpenStorage(url), std::runtime_error) << url;
    }
}

// Runs the StorageTest cases once per database kind, with DbName supplying the readable suffix of
// the test name. A new kind has to be listed here to be tested.
INSTANTIATE_TEST_SUITE_P(Databases, StorageTest, ::testing::Values(Db::Sqlite, Db::Postgres),
                         DbName);

}  // namespace
}  // namespace hf::backend::test
