// Account routes over real HTTP, against SQLite and PostgreSQL.
#include <atomic>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/backend/Api.h"
#include "server/backend/Crypto.h"
#include "server/backend/TestBackend.h"

namespace hf::backend::test {
namespace {

using nlohmann::json;

// Runs each test once per database against a server of its own. Requests go through the HTTP
// routes, mails are read back from the outbox directory, and time moves when a test adds seconds
// to srv.now, so expiry can be tested without waiting.
class AccountTest : public ::testing::TestWithParam<Db> {
protected:
    // The reset codes found in the outbox, oldest first.
    std::vector<std::string> MailedCodes() {
        std::vector<std::filesystem::path> files;
        // With an error code a missing outbox gives an empty loop instead of an exception, so "no
        // mail sent yet" simply returns an empty list.
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(srv.dir.path() / "outbox", ec)) {
            if (entry.path().extension() == ".eml")
                files.push_back(entry.path());
        }
        // A directory is listed in no particular order. Sorting by path gives oldest first as long
        // as the file names rise with time, and the tests index the codes on that basis.
        std::sort(files.begin(), files.end());
        std::vector<std::string> codes;
        for (const auto& file : files) {
            std::ifstream in(file);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            std::smatch match;
            if (std::regex_search(text, match, std::regex("code is ([0-9]+)")))
                codes.push_back(match[1]);
        }
        return codes;
    }
    Response Reset(const std::string& email, const std::string& code, const std::string& password) {
        return srv.Post("/account/reset/code",
                        {{"email", email}, {"code", code}, {"newPassword", password}});
    }
    // The email field is sent empty, because a login goes by name and password.
    Response Login(const std::string& name, const std::string& password) {
        return srv.Post("/account/login",
                        {{"username", name}, {"password", password}, {"email", ""}});
    }
    TestServer srv{GetParam()};
};

// Follows one account from registration through login, token refresh and password reset. Every
// step uses what the one before it returned, so the main requests are asserted and end the test
// when they fail.
TEST_P(AccountTest, FullAccountLife) {
    auto reg = srv.Post(
        "/account/register",
        {{"username", "alice_1"}, {"password", "password1"}, {"email", "alice@example.org"}});
    ASSERT_EQ(reg.status, 200) << reg.body;
    EXPECT_TRUE(reg.json["id"].is_string());
    // The name differs from the first one in letter case alone and the email is new, so the
    // conflict comes from comparing names without regard to case.
    EXPECT_EQ(srv.Post("/account/register",
                       {{"username", "ALICE_1"}, {"password", "password2"}, {"email", "b@x.org"}})
                  .status,
              409);

    EXPECT_EQ(Login("alice_1", "wrongpass").status, 401);
    EXPECT_EQ(Login("nobody", "password1").status, 404);
    auto login = Login("alice_1", "password1");
    ASSERT_EQ(login.status, 200);
    std::string first = login.json["token"];
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(login.json["username"], "alice_1");

    // The username is left empty and still comes back filled in, so the token alone identifies the
    // account.
    auto refresh = srv.Post("/account/refauth", {{"token", first}, {"username", ""}});
    ASSERT_EQ(refresh.status, 200);
    std::string second = refresh.json["token"];
    EXPECT_NE(second, first);
    EXPECT_EQ(refresh.json["username"], "alice_1");
    // The old token is gone everywhere.
    EXPECT_EQ(srv.Post("/account/refauth", {{"token", first}, {"username", ""}}).status, 401);
    // The replaced token is tried on another route too, which shows that the refresh ended it
    // everywhere and not just for further refreshes.
    EXPECT_EQ(srv.Post("/mymaps", {{"token", first}}).status, 401);
    EXPECT_EQ(srv.Post("/mymaps", {{"token", second}}).status, 200);

    // The address is written in another letter case than at registration and must still find the
    // account.
    ASSERT_EQ(srv.Post("/account/reset/email", {{"email", "ALICE@example.org"}}).status, 200);
    auto codes = MailedCodes();
    ASSERT_EQ(codes.size(), 1u);
    // The guess has to be wrong for certain, so the other constant is used if the real code
    // happens to be 00000000.
    EXPECT_EQ(
        Reset("alice@example.org", codes[0] == "00000000" ? "11111111" : "00000000", "newpassword")
            .status,
        401);
    // A password that is too short is refused without spending the code, since the same code
    // succeeds in the next request.
    EXPECT_EQ(Reset("alice@example.org", codes[0], "short").status, 400);
    EXPECT_EQ(Reset("alice@example.org", codes[0], "newpassword").status, 200);
    // Single use.
    EXPECT_EQ(Reset("alice@example.org", codes[0], "otherpassword").status, 401);

    EXPECT_EQ(Login("alice_1", "password1").status, 401);
    EXPECT_EQ(Login("alice_1", "newpassword").status, 200);
    // A new password ends the logins made before it.
    EXPECT_EQ(srv.Post("/mymaps", {{"token", second}}).status, 401);
}

TEST_P(AccountTest, RegistrationRefusesWhatTheGameWouldRefuseAndStoresNothing) {
    struct Case {
        // Held as JSON and not as strings, so a case can also send a number, an array in place of
        // a field, or a body that is no object at all.
        json body;
        int status;
    } cases[] = {
        {{{"username", "abc"}, {"password", "password1"}, {"email", "a@x"}}, 400},
        {{{"username", "abcdefghijklm"}, {"password", "password1"}, {"email", "a@x"}}, 400},
        {{{"username", "bad name"}, {"password", "password1"}, {"email", "a@x"}}, 400},
        {{{"username", "x';DROP--"}, {"password", "password1"}, {"email", "a@x"}}, 400},
        {{{"username", "goodname"}, {"password", "seven77"}, {"email", "a@x"}}, 400},
        {{{"username", "goodname"}, {"password", "password1"}, {"email", "no-at-sign"}}, 400},
        {{{"username", "goodname"}, {"password", "password1"}, {"email", "a@x\r\nBcc: all@x"}},
         400},
        {{{"username", 12345}, {"password", "password1"}, {"email", "a@x"}}, 400},
        {{{"username", "goodname"}, {"password", json::array()}, {"email", "a@x"}}, 400},
        {json::array({1, 2}), 400},
    };
    for (const auto& c : cases) {
        auto r = srv.Post("/account/register", c.body);
        EXPECT_EQ(r.status, c.status) << c.body.dump();
        // A refusal must still be JSON with an error field, whichever rule was broken.
        EXPECT_TRUE(r.json.contains("error")) << r.body;
    }
    // These go out as raw text because the JSON helper could not produce them: nothing at all, an
    // unclosed object, plain words and a trailing comma.
    for (const char* raw : {"", "{", "not json", "{\"username\":\"goodname\",}"}) {
        auto r = srv.Call("POST", "/account/register", raw);
        EXPECT_EQ(r.status, 400) << raw;
        EXPECT_TRUE(r.json.contains("error")) << r.body;
    }
    // Several refused bodies above used this name with this very password. The answer 404 instead
    // of 200 shows that none of them left an account behind.
    EXPECT_EQ(Login("goodname", "password1").status, 404);
    // Exactly 4 and 12 characters are fine.
    EXPECT_EQ(srv.Post("/account/register",
                       {{"username", "abcd"}, {"password", "password"}, {"email", "a@x"}})
                  .status,
              200);
    EXPECT_EQ(srv.Post("/account/register",
                       {{"username", "abcdefghijk_"}, {"password", "password"}, {"email", "b@x"}})
                  .status,
              200);
}

// Covers the two ways a reset code dies, by time and by too many different wrong guesses, and
// checks after each that the old password still works. An unknown address gets the same answers as
// a known one with a wrong code, so the replies do not reveal who has an account.
TEST_P(AccountTest, ResetAnswersAlikeForUnknownAddressesAndCodesExpire) {
    srv.Account("alice");
    EXPECT_EQ(srv.Post("/account/reset/email", {{"email", "nobody@example.org"}}).status, 200);
    EXPECT_TRUE(MailedCodes().empty());
    EXPECT_EQ(Reset("nobody@example.org", "12345678", "newpassword").status, 401);

    ASSERT_EQ(srv.Post("/account/reset/email", {{"email", "alice@example.org"}}).status, 200);
    auto code = MailedCodes().at(0);
    // A code lasts ten minutes; 601 seconds is one second past that. The answer is then 410 and
    // not the 401 of a wrong code.
    srv.now += 10 * 60 + 1;
    EXPECT_EQ(Reset("alice@example.org", code, "newpassword").status, 410);
    EXPECT_EQ(Login("alice", "password1").status, 200);

    // A fresh code survives one wrong code sent many times (the game retries a failed reset
    // five times) but dies after five different wrong codes, even for the right code afterwards.
    ASSERT_EQ(srv.Post("/account/reset/email", {{"email", "alice@example.org"}}).status, 200);
    auto codes = MailedCodes();
    ASSERT_EQ(codes.size(), 2u);
    std::vector<std::string> wrong;
    // Six candidates for five places: if one of them equals the real code it is skipped, and five
    // wrong ones still remain.
    for (const char* guess :
         {"11111111", "22222222", "33333333", "44444444", "55555555", "66666666"}) {
        if (guess != codes[1] && wrong.size() < 5)
            wrong.push_back(guess);
    }
    // Six tries would exceed the limit of five if every request counted, so this passes only when
    // a repeated code is counted once.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Reset("alice@example.org", wrong[0], "newpassword").status, 401);
    // The list starts with the code already sent above, so after this loop five different wrong
    // codes have been used, not six.
    for (const auto& guess : wrong)
        EXPECT_EQ(Reset("alice@example.org", guess, "newpassword").status, 401);
    EXPECT_EQ(Reset("alice@example.org", codes[1], "newpassword").status, 410);
    EXPECT_EQ(Login("alice", "password1").status, 200);
    // The spent tries stay with the account while its code would be valid: no new code is
    // mailed, since it would be dead already.
    ASSERT_EQ(srv.Post("/account/reset/email", {{"email", "alice@example.org"}}).status, 200);
    // The request was answered with 200 although no mail went out, so the outbox has to be counted
    // to see the difference.
    EXPECT_EQ(MailedCodes().size(), 2u);
    // Once that time has passed, a new code is usable again.
    srv.now += 10 * 60;
    ASSERT_EQ(srv.Post("/account/reset/email", {{"email", "alice@example.org"}}).status, 200);
    // Index 2 is the third mail of this test, the first one sent since the tries were spent.
    EXPECT_EQ(Reset("alice@example.org", MailedCodes().at(2), "newpassword").status, 200);
}

TEST_P(AccountTest, TokensExpireAfterThirtyDays) {
    std::string token = srv.Account("alice");
    // One day before the end of the thirty days, so the token can still be exchanged for a new
    // one.
    srv.now += 29 * 24 * 3600;
    auto refreshed = srv.Post("/account/refauth", {{"token", token}, {"username", "alice"}});
    ASSERT_EQ(refreshed.status, 200);
    std::string renewed = refreshed.json["token"];
    srv.now += 29 * 24 * 3600;
    // The renewed token counts its thirty days from the refresh.
    EXPECT_EQ(srv.Post("/mymaps", {{"token", renewed}}).status, 200);
    // Now 31 days have passed since the refresh, and the renewed token has run out as well.
    srv.now += 2 * 24 * 3600;
    EXPECT_EQ(srv.Post("/mymaps", {{"token", renewed}}).status, 401);
    EXPECT_EQ(srv.Post("/account/refauth", {{"token", renewed}, {"username", "alice"}}).status,
              401);
    // Malformed tokens get the same 401 as an expired one, not a 400 or a server error.
    for (const char* bad : {"", "abc", "ZZZZ", "' OR 1=1 --"}) {
        EXPECT_EQ(srv.Post("/account/refauth", {{"token", bad}, {"username", "alice"}}).status, 401)
            << bad;
    }
}

TEST_P(AccountTest, RepeatedLoginFailuresAreThrottled) {
    srv.Account("alice");
    // Ten failures are allowed. The next attempt gets 429 even with the right password, so the
    // limit is applied before the password can decide the answer.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Login("alice", "wrongpass").status, 401);
    EXPECT_EQ(Login("alice", "password1").status, 429);
    // The full window of 900 seconds has to pass before the name is accepted again.
    srv.now += 15 * 60;
    EXPECT_EQ(Login("alice", "password1").status, 200);
}

// Every TEST_P of AccountTest runs once for each database listed here, and DbName supplies the
// ending of the test's name.
INSTANTIATE_TEST_SUITE_P(Databases, AccountTest, ::testing::Values(Db::Sqlite, Db::Postgres),
                         DbName);

// The limits live in the server, not in the database: these cases run on SQLite only.
BackendConfig ManyAccounts() {
    BackendConfig config;
    // The default allows ten registrations from one address in an hour, and the login test below
    // needs seventeen accounts.
    config.registrationsPerHour = 1000;
    return config;
}

json LoginBody(const std::string& name, const std::string& password) {
    return {{"username", name}, {"password", password}, {"email", ""}};
}

// Sends sixty wrong logins at once to show that the limit also holds under concurrency. Were a
// failure counted only after its password check, many requests could pass the limit while the
// first ones were still being checked.
TEST(AccountLimits, ConcurrentWrongLoginsCheckNoMorePasswordsThanTheLimit) {
    TestServer srv(Db::Sqlite);
    srv.Account("alice");
    // Taken after the account exists and compared as a difference, so password work done earlier
    // does not matter.
    std::uint64_t before = PasswordChecks();
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::atomic<int> limited{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 60; ++i) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", srv.port);
            client.set_read_timeout(20);
            // Every thread waits at this gate until all have been started, which makes the
            // requests overlap as much as possible.
            while (!go)
                std::this_thread::yield();
            auto r = client.Post("/account/login", LoginBody("alice", "wrongpass").dump(),
                                 "application/json");
            // The result is empty when the request itself failed. Such a thread adds to neither
            // counter, and the exact totals below then fail.
            if (r && r->status == 401)
                ++wrong;
            if (r && r->status == 429)
                ++limited;
        });
    }
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_LE(PasswordChecks() - before, 10u);
    // Every request must be accounted for: ten were checked and refused, and the other fifty were
    // turned away by the limit.
    EXPECT_EQ(wrong.load(), 10);
    EXPECT_EQ(limited.load(), 50);
}

// Failures are counted twice, once for the name and once for the sending address, and either count
// can block a login. Each case is a list of attempts with expected answers, played in order
// against one server, and each has names and addresses of its own so that the counts do not mix.
TEST(AccountLimits, LoginLimitsHoldPerNameAndPerAddress) {
    TestServer srv(Db::Sqlite, ManyAccounts());
    for (const char* name : {"alice", "bob1", "carol", "dave", "erin", "frank", "gina"})
        srv.Account(name);
    for (int i = 0; i < 10; ++i)
        srv.Account("user" + std::to_string(i));
    struct Attempt {
        std::string from;
        std::string name;
        std::string password;
        int status;
    };
    // Builds loopback addresses, so one machine can act as many clients. The first number is the
    // group of a case and the second the client within it.
    auto from = [](int net, int host) {
        return "127.0." + std::to_string(net) + "." + std::to_string(host);
    };
    struct Case {
        const char* what;
        // The lists start empty and are filled below, where loops are easier to read than long
        // tables.
        std::vector<Attempt> attempts;
    } cases[] = {{"one name from many addresses", {}},
                 {"many names from one address", {}},
                 {"failures on unknown names", {}},
                 {"a good login clears the name's count", {}},
                 {"good logins do not count against their address", {}}};
    // Ten addresses fail once each on alice, and a new address is then refused even with her right
    // password. The same address may still log in bob1, so it is the name that is blocked.
    for (int i = 1; i <= 10; ++i)
        cases[0].attempts.push_back({from(1, i), "alice", "wrongpass", 401});
    cases[0].attempts.push_back({from(1, 11), "alice", "password1", 429});
    cases[0].attempts.push_back({from(1, 11), "bob1", "password1", 200});

    // The reverse: ten names fail once each from one address. Carol never failed, yet is refused
    // from there and accepted from elsewhere.
    for (int i = 0; i < 10; ++i)
        cases[1].attempts.push_back({from(2, 1), "user" + std::to_string(i), "wrongpass", 401});
    cases[1].attempts.push_back({from(2, 1), "carol", "password1", 429});
    cases[1].attempts.push_back({from(2, 2), "carol", "password1", 200});

    // Names without an account answer 404, but they use up the address's allowance like wrong
    // passwords do.
    for (int i = 0; i < 10; ++i)
        cases[2].attempts.push_back({from(3, 1), "ghost" + std::to_string(i), "password1", 404});
    cases[2].attempts.push_back({from(3, 1), "dave", "password1", 429});
    cases[2].attempts.push_back({from(3, 2), "dave", "password1", 200});

    // Nine failures, a good login, then ten more failures that are all still checked. Without the
    // reset the first of those ten would be the tenth failure, and the second would already get
    // 429.
    for (int i = 1; i <= 9; ++i)
        cases[3].attempts.push_back({from(4, i), "erin", "wrongpass", 401});
    cases[3].attempts.push_back({from(4, 10), "erin", "password1", 200});
    for (int i = 11; i <= 20; ++i)
        cases[3].attempts.push_back({from(4, i), "erin", "wrongpass", 401});
    cases[3].attempts.push_back({from(4, 21), "erin", "password1", 429});

    // Twelve good logins are more than the limit of ten, and the address still has its ten
    // failures left afterwards.
    for (int i = 0; i < 12; ++i)
        cases[4].attempts.push_back({from(5, 1), "frank", "password1", 200});
    for (int i = 0; i < 10; ++i)
        cases[4].attempts.push_back({from(5, 1), "gina", "wrongpass", 401});
    cases[4].attempts.push_back({from(5, 1), "gina", "password1", 429});

    for (const auto& c : cases) {
        for (std::size_t i = 0; i < c.attempts.size(); ++i) {
            const Attempt& a = c.attempts[i];
            EXPECT_EQ(PostFrom(srv.port, a.from, "/account/login", LoginBody(a.name, a.password)),
                      a.status)
                << c.what << ", attempt " << i + 1 << " (" << a.name << " from " << a.from << ")";
        }
    }
    // The window ends.
    srv.now += 15 * 60;
    // One name block and one address block are tried again from the places where they were
    // refused, so both counts must have ended with the window.
    EXPECT_EQ(PostFrom(srv.port, from(1, 11), "/account/login", LoginBody("alice", "password1")),
              200);
    EXPECT_EQ(PostFrom(srv.port, from(2, 1), "/account/login", LoginBody("carol", "password1")),
              200);
}

// Shared helpers for the limits on password resets. Requests can be sent from any loopback
// address, and the raw status is returned because the tests tell a checked code (401) from a dead
// code (410) and a blocked client (429).
class ResetLimits : public ::testing::Test {
protected:
    int Mail(const std::string& from, const std::string& email) {
        return PostFrom(srv.port, from, "/account/reset/email", {{"email", email}});
    }
    // The guess is added to 10000000, so every code has eight digits and different guesses give
    // different codes.
    int Try(const std::string& from, const std::string& email, int guess) {
        return PostFrom(srv.port, from, "/account/reset/code",
                        {{"email", email},
                         {"code", std::to_string(10000000 + guess)},
                         {"newPassword", "newpassword"}});
    }
    std::size_t Mails() {
        std::size_t count = 0;
        std::error_code ec;
        // A missing outbox counts as zero mails and does not throw. The comparison adds one for
        // each mail file.
        for (const auto& entry : std::filesystem::directory_iterator(srv.dir.path() / "outbox", ec))
            count += entry.path().extension() == ".eml";
        return count;
    }
    TestServer srv{Db::Sqlite, ManyAccounts()};
};

TEST_F(ResetLimits, AtMostAFewCodesAreCheckedFromOneClient) {
    srv.Account("alice");
    // Ten seconds of one client that asks for a mail and tries five codes, over and over, at
    // sixty requests a second of the hand clock.
    int checked = 0;
    std::int64_t start = srv.now;
    for (int i = 0; i < 600; ++i) {
        // The integer division moves the clock on by one second after every sixty requests, so i =
        // 599 is sent at second 9.
        srv.now = start + i / 60;
        // One request in six asks for a mail and the other five try codes: 100 mail requests and
        // 500 tries in all.
        if (i % 6 == 0) {
            Mail("127.0.0.1", "alice@example.org");
        } else if (Try("127.0.0.1", "alice@example.org", i) == 401) {
            // Just the 401 answers are counted, as they mean that the code was really compared.
            ++checked;
        }
    }
    EXPECT_LE(checked, 50);
    EXPECT_LE(Mails(), 3u);
}

// Neither a new mail nor a new address may bring fresh tries. Every round changes both, and the
// number of codes checked must still come to the limit of a single account.
TEST_F(ResetLimits, TriesBelongToTheAccountAcrossMailsAndAddresses) {
    srv.Account("alice");
    // A client with many addresses: every round a new mail and five new codes.
    int checked = 0;
    for (int round = 0; round < 10; ++round) {
        std::string from = "127.0.6." + std::to_string(round + 1);
        EXPECT_EQ(Mail(from, "alice@example.org"), 200);
        for (int guess = 0; guess < 5; ++guess) {
            // The numbers run from 0 to 49 without repeats, so no guess is excused as a repetition
            // of an earlier one.
            int status = Try(from, "alice@example.org", round * 5 + guess);
            checked += status == 401;
            EXPECT_TRUE(status == 401 || status == 410) << status;
        }
    }
    // Of the fifty guesses just this many were compared with a code; the rest were answered with
    // 410.
    EXPECT_EQ(checked, Api::CODE_MAX_TRIES);
    EXPECT_LE(Mails(), 3u);
}

TEST_F(ResetLimits, RequestsAndWrongCodesAreCountedPerAddress) {
    for (const char* name : {"alice", "bob1", "carol"})
        srv.Account(name);
    // Mail requests: known and unknown addresses alike.
    for (int i = 0; i < 10; ++i) {
        // Known and unknown addresses take turns, and all ten get the same answer. The eleventh
        // request is refused whichever kind it is.
        EXPECT_EQ(Mail("127.0.7.1", i % 2 ? "alice@example.org" : "nobody@example.org"), 200) << i;
    }
    EXPECT_EQ(Mail("127.0.7.1", "nobody@example.org"), 429);
    EXPECT_EQ(Mail("127.0.7.2", "nobody@example.org"), 200);
    // Wrong codes over several accounts from one address.
    for (const char* email : {"bob1@example.org", "carol@example.org"})
        EXPECT_EQ(Mail("127.0.8.1", email), 200);
    std::vector<int> statuses;
    for (int i = 0; i < 12; ++i) {
        // No account receives more than five wrong codes, so none reaches a limit of its own. The
        // 429 for the last two must come from the count of the sending address.
        const char* email = i < 5    ? "alice@example.org"
                            : i < 10 ? "bob1@example.org"
                                     : "carol@example.org";
        statuses.push_back(Try("127.0.8.2", email, i));
    }
    // Ten wrong codes are checked for the address, five for each of the first two accounts, and
    // the two for carol are blocked.
    std::vector<int> expected(10, 401);
    expected.push_back(429);
    expected.push_back(429);
    EXPECT_EQ(statuses, expected);
    // The same wrong code sent again (the game retries a failed request) counts once.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Try("127.0.8.3", "carol@example.org", 99), 401) << i;
    // After twelve repeats of one code this is the second different code from that address, so it
    // is still checked and not blocked.
    EXPECT_EQ(Try("127.0.8.3", "carol@example.org", 98), 401);
}

TEST(AccountLimits, RegistrationsAreCountedPerAddress) {
    TestServer srv(Db::Sqlite);
    // The number goes into both the name and the email, so no registration can fail as a duplicate
    // and hide the effect of the limit.
    auto reg = [&](const std::string& from, int i) {
        std::string name = "player" + std::to_string(i);
        return PostFrom(
            srv.port, from, "/account/register",
            {{"username", name}, {"password", "password1"}, {"email", name + "@example.org"}});
    };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(reg("127.0.9.1", i), 200) << i;
    // The eleventh registration from one address is refused while another address is still served,
    // so the count belongs to the sender.
    EXPECT_EQ(reg("127.0.9.1", 10), 429);
    EXPECT_EQ(reg("127.0.9.2", 11), 200);
    // One hour later the first address may register again.
    srv.now += 3600;
    EXPECT_EQ(reg("127.0.9.1", 12), 200);
}

}  // namespace
}  // namespace hf::backend::test
