// Account routes over real HTTP, against SQLite and PostgreSQL.
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "server/backend/TestBackend.h"

namespace hf::backend::test {
namespace {

using nlohmann::json;

class AccountTest : public ::testing::TestWithParam<Db> {
protected:
    // The reset codes found in the outbox, oldest first.
    std::vector<std::string> MailedCodes() {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(srv.dir.path() / "outbox", ec)) {
            if (entry.path().extension() == ".eml")
                files.push_back(entry.path());
        }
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
    Response Login(const std::string& name, const std::string& password) {
        return srv.Post("/account/login",
                        {{"username", name}, {"password", password}, {"email", ""}});
    }
    TestServer srv{GetParam()};
};

TEST_P(AccountTest, FullAccountLife) {
    auto reg = srv.Post(
        "/account/register",
        {{"username", "alice_1"}, {"password", "password1"}, {"email", "alice@example.org"}});
    ASSERT_EQ(reg.status, 200) << reg.body;
    EXPECT_TRUE(reg.json["id"].is_string());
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

    auto refresh = srv.Post("/account/refauth", {{"token", first}, {"username", ""}});
    ASSERT_EQ(refresh.status, 200);
    std::string second = refresh.json["token"];
    EXPECT_NE(second, first);
    EXPECT_EQ(refresh.json["username"], "alice_1");
    // The old token is gone everywhere.
    EXPECT_EQ(srv.Post("/account/refauth", {{"token", first}, {"username", ""}}).status, 401);
    EXPECT_EQ(srv.Post("/mymaps", {{"token", first}}).status, 401);
    EXPECT_EQ(srv.Post("/mymaps", {{"token", second}}).status, 200);

    ASSERT_EQ(srv.Post("/account/reset/email", {{"email", "ALICE@example.org"}}).status, 200);
    auto codes = MailedCodes();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(
        Reset("alice@example.org", codes[0] == "00000000" ? "11111111" : "00000000", "newpassword")
            .status,
        401);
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
        EXPECT_TRUE(r.json.contains("error")) << r.body;
    }
    for (const char* raw : {"", "{", "not json", "{\"username\":\"goodname\",}"}) {
        auto r = srv.Call("POST", "/account/register", raw);
        EXPECT_EQ(r.status, 400) << raw;
        EXPECT_TRUE(r.json.contains("error")) << r.body;
    }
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

TEST_P(AccountTest, ResetAnswersAlikeForUnknownAddressesAndCodesExpire) {
    srv.Account("alice");
    EXPECT_EQ(srv.Post("/account/reset/email", {{"email", "nobody@example.org"}}).status, 200);
    EXPECT_TRUE(MailedCodes().empty());
    EXPECT_EQ(Reset("nobody@example.org", "12345678", "newpassword").status, 401);

    ASSERT_EQ(srv.Post("/account/reset/email", {{"email", "alice@example.org"}}).status, 200);
    auto code = MailedCodes().at(0);
    srv.now += 10 * 60 + 1;
    EXPECT_EQ(Reset("alice@example.org", code, "newpassword").status, 410);
    EXPECT_EQ(Login("alice", "password1").status, 200);

    // A fresh code survives one wrong code sent many times (the game retries a failed reset
    // five times) but dies after five different wrong codes, even for the right code afterwards.
    ASSERT_EQ(srv.Post("/account/reset/email", {{"email", "alice@example.org"}}).status, 200);
    auto codes = MailedCodes();
    ASSERT_EQ(codes.size(), 2u);
    std::vector<std::string> wrong;
    for (const char* guess :
         {"11111111", "22222222", "33333333", "44444444", "55555555", "66666666"}) {
        if (guess != codes[1] && wrong.size() < 5)
            wrong.push_back(guess);
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Reset("alice@example.org", wrong[0], "newpassword").status, 401);
    for (const auto& guess : wrong)
        EXPECT_EQ(Reset("alice@example.org", guess, "newpassword").status, 401);
    EXPECT_EQ(Reset("alice@example.org", codes[1], "newpassword").status, 410);
    EXPECT_EQ(Login("alice", "password1").status, 200);
    // The spent tries stay with the account while its code would be valid: no new code is
    // mailed, since it would be dead already.
    ASSERT_EQ(srv.Post("/account/reset/email", {{"email", "alice@example.org"}}).status, 200);
    EXPECT_EQ(MailedCodes().size(), 2u);
    // Once that time has passed, a new code is usable again.
    srv.now += 10 * 60;
    ASSERT_EQ(srv.Post("/account/reset/email", {{"email", "alice@example.org"}}).status, 200);
    EXPECT_EQ(Reset("alice@example.org", MailedCodes().at(2), "newpassword").status, 200);
}

TEST_P(AccountTest, TokensExpireAfterThirtyDays) {
    std::string token = srv.Account("alice");
    srv.now += 29 * 24 * 3600;
    auto refreshed = srv.Post("/account/refauth", {{"token", token}, {"username", "alice"}});
    ASSERT_EQ(refreshed.status, 200);
    std::string renewed = refreshed.json["token"];
    srv.now += 29 * 24 * 3600;
    // The renewed token counts its thirty days from the refresh.
    EXPECT_EQ(srv.Post("/mymaps", {{"token", renewed}}).status, 200);
    srv.now += 2 * 24 * 3600;
    EXPECT_EQ(srv.Post("/mymaps", {{"token", renewed}}).status, 401);
    EXPECT_EQ(srv.Post("/account/refauth", {{"token", renewed}, {"username", "alice"}}).status,
              401);
    for (const char* bad : {"", "abc", "ZZZZ", "' OR 1=1 --"}) {
        EXPECT_EQ(srv.Post("/account/refauth", {{"token", bad}, {"username", "alice"}}).status, 401)
            << bad;
    }
}

TEST_P(AccountTest, RepeatedLoginFailuresAreThrottled) {
    srv.Account("alice");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Login("alice", "wrongpass").status, 401);
    EXPECT_EQ(Login("alice", "password1").status, 429);
    srv.now += 15 * 60;
    EXPECT_EQ(Login("alice", "password1").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Databases, AccountTest, ::testing::Values(Db::Sqlite, Db::Postgres),
                         DbName);

}  // namespace
}  // namespace hf::backend::test
