// The backend client's accounts and request pattern, against the real server.
#include "game/backend/RESTHandler.h"

#include <fstream>
#include <optional>
#include <regex>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "engine/core/Log.h"

#include "game/backend/ClientFixture.h"

namespace hf::backend::test {
namespace {

// Records the login events in order.
struct EventLog {
    // Subscribes to events that belong to the class and not to one handler, so a login in any
    // RESTHandler of the process is recorded. The callbacks hold a pointer to this object, so it
    // must not be moved.
    EventLog()
        : login(RESTHandler::onLogin.Subscribe([this] { events += "in "; })),
          logout(RESTHandler::onLogout.Subscribe([this] { events += "out "; })) {}
    // Declared before the subscriptions, so the string exists before a callback can append to it
    // and is destroyed after both of them.
    std::string events;
    Subscription login;
    Subscription logout;
};

using AccountClientTest = ClientTest;

TEST_F(AccountClientTest, LoginClearsThenStoresTheLoginPrivately) {
    rest->Register("alice", "password1", "alice@example.org", nullptr, nullptr);
    Drain(*rest);
    EventLog log;
    std::optional<AuthResponse> result;
    // Starts at -1, a value the counter cannot have, so a callback that never ran is not mistaken
    // for one that saw 0.
    int hiddenAtCallback = -1;
    rest->Login(
        "alice", "password1",
        [&](const AuthResponse& r) {
            result = r;
            hiddenAtCallback = hidden;
        },
        nullptr);
    // Checked before draining: one for the registration and one for this login, which raises the
    // indicator as soon as it is called.
    EXPECT_EQ(shown, 2);
    Drain(*rest);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->username, "alice");
    EXPECT_EQ(result->token.size(), 64u);
    // Login clears the stored login first, even when there is none, and stores the new one when
    // the answer arrives. That order gives "out" before "in".
    EXPECT_EQ(log.events, "out in ");
    EXPECT_EQ(hiddenAtCallback, 2) << "the busy indicator is hidden before the callback";
    EXPECT_TRUE(rest->isLoggedIn());
    EXPECT_EQ(rest->GetToken().token, result->token);
    EXPECT_EQ(rest->currentRequest.url, server->BaseUrl() + "/account/login");
    // A login is sent once; a wrong password is not tried again.
    EXPECT_EQ(rest->currentRequest.retries, 0);
    // Both sides are compared as parsed JSON, so the order of the keys does not matter. The unused
    // email field is still sent, empty.
    EXPECT_EQ(nlohmann::json::parse(rest->currentRequest.body),
              nlohmann::json({{"username", "alice"}, {"password", "password1"}, {"email", ""}}));

    // The login lives in a file only its user can read, under "accessID".
    auto file = ProtectedStore(folder.path() / "protected").PathOf(RESTHandler::TOKEN_KEY);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: 0600 lets only the owner read
    // and write, and 0700 on the folder lets only the owner enter.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(
        AuthResponse::Parse(ProtectedStore(folder.path() / "protected").Get("accessID")).token,
        result->token);
    // A restart keeps the login.
    RESTHandler again(ProtectedStore(folder.path() / "protected"), folder.path() / "game");
    EXPECT_TRUE(again.isLoggedIn());
}

TEST_F(AccountClientTest, FailedLoginLeavesTheUserLoggedOutAndLogsOnce) {
    LogIn("alice");
    struct Case {
        const char* user;
        const char* password;
        std::int64_t status;
    } cases[] = {{"alice", "wrongpass", 401}, {"nobody", "password1", 404}};
    for (const auto& c : cases) {
        // Each case needs a valid login to start from, because the failed attempt of the case
        // before has cleared it.
        rest->Login("alice", "password1", nullptr, nullptr);
        Drain(*rest);
        ASSERT_TRUE(rest->isLoggedIn());
        LogCapture capture;
        std::optional<RequestError> error;
        // The counter also includes the earlier requests, so only its change can show that the
        // failed login hid the indicator once.
        int before = hidden;
        rest->Login(c.user, c.password, nullptr, [&](const RequestError& e) { error = e; });
        Drain(*rest);
        ASSERT_TRUE(error) << c.user;
        EXPECT_EQ(error->statusCode, c.status);
        EXPECT_TRUE(error->isHttpError);
        EXPECT_FALSE(rest->isLoggedIn()) << "a failed login clears the old one";
        EXPECT_EQ(hidden, before + 1);
        auto errors = capture.At(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(
            errors[0].rfind("REST ERROR: Error - " + std::to_string(c.status) + " HTTP/1.1 ", 0),
            0u)
            << errors[0];
        // Goes through the captured lines of every level, since a password could slip into a debug
        // line as easily as into an error.
        for (const auto& line : capture.lines())
            EXPECT_EQ(line.text.find(c.password), std::string::npos);
    }
}

TEST_F(AccountClientTest, RegistrationDoesNotLogIn) {
    EventLog log;
    std::optional<RegisterResponse> ok;
    rest->Register(
        "alice", "password1", "alice@example.org", [&](const RegisterResponse& r) { ok = r; },
        nullptr);
    Drain(*rest);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->id.empty());
    EXPECT_FALSE(rest->isLoggedIn());
    // Registering raises no event at all, so unlike Login it does not clear a stored login first.
    EXPECT_EQ(log.events, "");
    EXPECT_EQ(rest->currentRequest.retries, 3);
    std::optional<RequestError> taken;
    // The address is new and the name differs only in case, so the 409 shows that names are
    // compared without regard to case.
    rest->Register("ALICE", "password1", "b@example.org", nullptr,
                   [&](const RequestError& e) { taken = e; });
    Drain(*rest);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->statusCode, 409);
    // A refused registration is an HTTP error, so it was sent 1 + 3 times.
    EXPECT_EQ(ServerSaw("POST /account/register 409", 4), 4);
}

TEST_F(AccountClientTest, RefreshReplacesTheTokenAndAnEmptyLoginStaysLoggedOut) {
    std::string first = LogIn("alice");
    EventLog log;
    rest->RefreshToken();
    Drain(*rest);
    std::string second = rest->GetToken().token;
    EXPECT_NE(second, first);
    EXPECT_EQ(second.size(), 64u);
    // Only "in" is recorded: a refresh replaces the token without clearing the old login first, as
    // Login would.
    EXPECT_EQ(log.events, "in ");
    EXPECT_EQ(rest->currentRequest.retries, 1);

    rest->Logout();
    EXPECT_EQ(log.events, "in out ");
    LogCapture capture;
    int errors = 0;
    // After the logout there is no token to send, so the request goes out with empty fields and
    // the server answers 401.
    rest->RefreshToken([&](const RequestError& e) {
        ++errors;
        EXPECT_EQ(e.statusCode, 401);
    });
    Drain(*rest);
    // Sent twice (one retry), reported once.
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(ServerSaw("POST /account/refauth 401", 2), 2);
    EXPECT_EQ(capture.At(LogLevel::Error).size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(rest->currentRequest.body),
              nlohmann::json({{"token", ""}, {"username", ""}}));
    rest->RefreshToken();
    Drain(*rest);
    EXPECT_FALSE(rest->isLoggedIn());
    // The first two entries come from the successful refresh and from Logout. The two refused
    // refreshes together add just one more "out".
    EXPECT_EQ(log.events, "in out out ");
}

TEST_F(AccountClientTest, PasswordResetByMailedCode) {
    LogIn("alice");
    int done = 0;
    rest->ResetPasswordCode(
        "alice@example.org", [&] { ++done; }, nullptr);
    Drain(*rest);
    EXPECT_EQ(rest->currentRequest.retries, 3);
    std::string code;
    // The server writes its mail into an outbox below its data folder. Directory entries come in
    // no fixed order, so the code is found by its wording and not by file name.
    for (const auto& entry :
         std::filesystem::directory_iterator(folder.path() / "server" / "outbox")) {
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::smatch match;
        if (std::regex_search(text, match, std::regex("code is ([0-9]+)")))
            code = match[1];
    }
    ASSERT_FALSE(code.empty());
    std::optional<RequestError> wrong;
    // Picks a code that is certain to be wrong: if the mailed one happens to be 00000000, 11111111
    // is sent instead.
    rest->ResetPassword("alice@example.org", "00000000" == code ? "11111111" : "00000000",
                        "newpassword", nullptr, [&](const RequestError& e) { wrong = e; });
    Drain(*rest);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->statusCode, 401);
    EXPECT_EQ(rest->currentRequest.retries, 5);
    // The wrong code may have been sent up to six times, once and five retries, and the right one
    // must still be accepted afterwards.
    rest->ResetPassword(
        "alice@example.org", code, "newpassword", [&] { ++done; }, nullptr);
    Drain(*rest);
    // One for the mailed code and one for the reset; the refused attempt had no success callback
    // to count.
    EXPECT_EQ(done, 2);
    rest->Login("alice", "newpassword", nullptr, nullptr);
    Drain(*rest);
    EXPECT_TRUE(rest->isLoggedIn());
    // An unknown address answers like a known one.
    rest->ResetPasswordCode(
        "nobody@example.org", [&] { ++done; }, nullptr);
    Drain(*rest);
    EXPECT_EQ(done, 3);
}

TEST_F(AccountClientTest, NoServerMeansStatusZero) {
    server.reset();
    std::optional<RequestError> error;
    rest->Login("alice", "password1", nullptr, [&](const RequestError& e) { error = e; });
    Drain(*rest);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode, 0);
    EXPECT_TRUE(error->isNetworkError);
    EXPECT_EQ(shown, hidden);
}

TEST_F(AccountClientTest, StoredLoginThatIsNotJsonCountsAsLoggedOut) {
    // A second store on the same folder changes the login behind the handler's back. The checks
    // below pass only if the handler reads the store again each time it is asked.
    ProtectedStore store(folder.path() / "protected");
    for (const char* text : {"", "not json", "[1,2]", "{\"token\":5}", "{\"token\":\"\"}"}) {
        store.Set("accessID", text);
        EXPECT_FALSE(rest->isLoggedIn()) << text;
        EXPECT_EQ(rest->GetToken().token, "") << text;
    }
    store.Set("accessID", "{\"token\":\"abc\",\"username\":\"x\"}");
    // Any text will do as a token here: being logged in means that one is stored, without asking
    // the server whether it is still valid.
    EXPECT_TRUE(rest->isLoggedIn());
}

TEST_F(AccountClientTest, SocialLinksOpenTheBrowserBelowTheBaseUrl) {
    std::vector<std::string> opened;
    rest->openUrl = [&](const std::string& url) { opened.push_back(url); };
    // The base URL ends in a slash, and the expected links show that joining does not double it.
    rest->URL = "https://backend.example/api/";
    rest->OpenSocialLinkDiscord();
    rest->OpenSocialLinkVK();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://backend.example/api/social/discord",
                                                "https://backend.example/api/social/vk"}));
}

// A server whose answers the real backend never gives: bodies that are not records.
class OddServer {
public:
    // Gives three kinds of unusable success: text that is not JSON for login, an object without a
    // token for a refresh and an empty body for registration.
    OddServer() {
        server.Post("/account/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("not json", "text/plain");
        });
        server.Post("/account/refauth", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        server.Post("/account/register", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "application/json");
        });
        // Sends small replies at once instead of letting TCP hold them back to combine them.
        server.set_tcp_nodelay(true);
        server.set_keep_alive_max_count(1);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits until the server is running, so the first request of a test finds it ready.
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~OddServer() {
        server.stop();
        thread.join();
    }
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

TEST_F(AccountClientTest, ResponsesWithoutARecord) {
    OddServer odd;
    rest->URL = "http://127.0.0.1:" + std::to_string(odd.port);
    std::vector<std::string> messages;
    auto collect = [&](const RequestError& e) { messages.push_back(e.message); };
    rest->Login("alice", "password1", nullptr, collect);
    rest->Register("alice", "password1", "a@x", nullptr, collect);
    Drain(*rest);
    // Both requests were in flight together and may finish in either order; sorting makes the
    // comparison independent of that.
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"INVALID TOKEN FORMAT", "UNKNOWN ERROR"}));
    EXPECT_EQ(shown, hidden);

    // A refresh answered without a token stores the empty token: logged out.
    ProtectedStore(folder.path() / "protected")
        .Set("accessID", AuthResponse{"abc", "alice"}.ToString());
    // The login was put straight into the store, because the failed Login above had cleared it and
    // the refresh needs one to replace.
    EventLog log;
    rest->RefreshToken();
    Drain(*rest);
    EXPECT_FALSE(rest->isLoggedIn());
    EXPECT_EQ(log.events, "out ");
}

}  // namespace
}  // namespace hf::backend::test
