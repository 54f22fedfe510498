// A game that finds something already answering on its loopback backend address uses it only
// when it is this user's backend in this API version; otherwise it sends it nothing (it would see
// the player's login) and every request says why.
#include <atomic>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "game/backend/ClientFixture.h"
#include "game/backend/EmbeddedBackend.h"
#include "game/core/ServicePrograms.h"

namespace hf::backend::test {
namespace {

// Used only as text for the messages; these tests neither listen on this address nor connect to
// it.
const std::string ADDRESS = "127.0.0.1:8080";

TEST(BackendRefusal, NamesWhyAServiceOnTheAddressIsNotUsed) {
    // Built from the same constants as the check, so it remains a matching answer when the API
    // version is raised.
    const std::string ours = nlohmann::json{
        {"status", "ok"},
        {"service", std::string(SERVICE_NAME)},
        {"api", API_VERSION}}.dump();
    enum class Why { None, OtherUser, OtherProgram, OtherVersion };
    // An owner without a value means that the user could not be found out, and a health without a
    // value means that no answer came.
    struct Case {
        const char* name;
        std::optional<uint32_t> owner;
        std::optional<std::string> health;
        Why why;
    };
    const uint32_t me = 1000;
    const std::string otherApi = nlohmann::json{
        {"status", "ok"},
        {"service", std::string(SERVICE_NAME)},
        {"api", API_VERSION + 1}}.dump();
    // The owner counts before the answer: another user's service is refused even when its answer
    // is perfect, while an unknown owner is no reason to refuse. An answer with status ok but no
    // service name is taken for an older backend, and one with a different name for another
    // program. The version must be a number, so "1" in quotes does not match 1.
    const Case cases[] = {
        {"ours", me, ours, Why::None},
        {"ours, owner unknown", std::nullopt, ours, Why::None},
        {"another user's, even of this version", me + 1, ours, Why::OtherUser},
        {"no answer to the health check", me, std::nullopt, Why::OtherProgram},
        {"an answer that is not JSON", me, "<html>hello</html>", Why::OtherProgram},
        {"a status that is not ok", me, R"({"status":"down"})", Why::OtherProgram},
        {"another service", me, R"({"status":"ok","service":"webmail","api":1})",
         Why::OtherProgram},
        {"a backend from before the service named itself", me, R"({"status":"ok"})",
         Why::OtherVersion},
        {"another API version", me, otherApi, Why::OtherVersion},
        {"an API version that is not a number", me,
         R"({"status":"ok","service":"hollowfen-backend","api":"1"})", Why::OtherVersion},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure inside the loop, which would otherwise show only the
        // line.
        SCOPED_TRACE(c.name);
        const std::string text = BackendRefusal(ADDRESS, c.owner, me, c.health);
        switch (c.why) {
            case Why::None:
                EXPECT_EQ(text, "");
                break;
            case Why::OtherUser:
                EXPECT_EQ(text,
                          "The map service at 127.0.0.1:8080 belongs to another user of this "
                          "computer. Maps, accounts and votes stay off until it is closed.");
                break;
            case Why::OtherProgram:
                EXPECT_EQ(text,
                          "Another program is using the map service's address 127.0.0.1:8080. "
                          "Maps, accounts and votes stay off until it is closed.");
                break;
            case Why::OtherVersion:
                EXPECT_EQ(text,
                          "The map service at 127.0.0.1:8080 belongs to another version of "
                          "Hollowfen. Close that version's games (its service stops a minute "
                          "after them). Maps, accounts and votes stay off until it is closed.");
                break;
        }
    }
}

TEST(BackendRefusal, TheListeningSocketsOwnerIsReadFromTheTcpTable) {
    // Port 8080 = 0x1F90; 127.0.0.1 in the kernel's order is 0100007F; state 0A listens, 01 is
    // an established connection (its local port may be the same).
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:1F90 0100007F:D2A4 01 00000000:00000000 00:00000000 00000000  2000 "
        "0 1 1 0\n"
        "   1: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
        "0 2 1 0\n"
        "   2: 00000000:0050 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0 "
        "0 3 1 0\n"
        "   3: 0100007F:1538 0100007F:0050 01 00000000:00000000 00:00000000 00000000  3000 "
        "0 4 1 0\n";
    // Row 0 has the same local port and comes first, but its state is 01, so the search must go on
    // to row 1 and return 1000 instead of 2000.
    EXPECT_EQ(core::SocketOwnerIn(table, 8080, true), 1000U) << "the listener, not the client";
    // Port 80 is 0050 in the table. The owner 0 is root, a real answer that must not be confused
    // with having found none.
    EXPECT_EQ(core::SocketOwnerIn(table, 80, true), 0U) << "listening on every address";
    // 5432 is 0x1538, which only row 3 has, and that row is a connection. With true as the last
    // argument only listeners count, so nothing is found; with false the same row gives 3000.
    EXPECT_EQ(core::SocketOwnerIn(table, 5432, true), std::nullopt) << "only a connection";
    EXPECT_EQ(core::SocketOwnerIn(table, 5432, false), 3000U);
    EXPECT_EQ(core::SocketOwnerIn("", 8080, true), std::nullopt);
}

// A web server on a free loopback port that answers GET /healthz with `health` and counts every
// other request.
class ForeignService {
public:
    explicit ForeignService(std::string health) {
        // The text is captured by value, because the constructor's parameter is gone by the time a
        // request arrives.
        server.Get("/healthz", [health](const httplib::Request&, httplib::Response& res) {
            res.set_content(health, "application/json");
        });
        // No other route exists, so any other request ends as a 404 and passes through this
        // handler, which makes it the place to count them.
        server.set_error_handler([this](const httplib::Request& req, httplib::Response&) {
            if (req.path != "/healthz")
                ++others;
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~ForeignService() {
        server.stop();
        thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }

    httplib::Server server;
    int port = 0;
    std::thread thread;
    // Atomic because the server's threads increase it while the test's thread reads it.
    std::atomic<int> others{0};
};

TEST(BackendRefusal, AnotherVersionOnTheAddressIsNeverSentARequest) {
    ForeignService other(R"({"status":"ok","service":"hollowfen-backend","api":999})");
    hf::testing::TempDir folder{"refusal"};
    EmbeddedBackend::Options options;
    options.dataFolder = folder.path() / "backend";
    // Attach returns an object even when the service is refused; the reason is then in Refusal.
    auto attached = EmbeddedBackend::Attach(other.Url(), options);
    ASSERT_NE(attached, nullptr);
    EXPECT_FALSE(attached->StartedHere()) << "something answers there: nothing is started";
    const std::string address = "127.0.0.1:" + std::to_string(other.port);
    EXPECT_EQ(attached->Refusal().rfind(
                  "The map service at " + address + " belongs to another version of Hollowfen.", 0),
              0U)
        << attached->Refusal();

    RESTHandler rest(ProtectedStore(folder.path() / "protected"), folder.path() / "game");
    rest.URL = other.Url();
    // From here on the handler fails its requests with this text and does not contact the URL,
    // although it points at a running server.
    rest.RefuseService(attached->Refusal());
    int shown = 0;
    int hidden = 0;
    rest.showLoading = [&] { ++shown; };
    rest.hideLoading = [&] { ++hidden; };
    std::optional<RequestError> failed;
    bool succeeded = false;
    rest.Login(
        "alice", "password1", [&](const AuthResponse&) { succeeded = true; },
        [&](const RequestError& e) { failed = e; });
    EXPECT_FALSE(failed) << "failures are told from the next poll, as any other outcome";
    // The refused login still counts as pending until a poll delivers its error, so the usual
    // draining works here too.
    Drain(rest);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(failed->refused);
    EXPECT_EQ(failed->message, attached->Refusal());
    EXPECT_EQ(hidden, shown) << "the busy indicator does not stay up";
    // The health check made by Attach is not counted, so 0 means that nothing beyond it arrived.
    EXPECT_EQ(other.others.load(), 0) << "the login never reached the other service";
}

TEST_F(ClientTest, OurOwnBackendOnTheAddressIsUsed) {
    EmbeddedBackend::Options options;
    // Options need a data folder, but nothing is started when a service already answers, so this
    // one stays unused.
    options.dataFolder = folder.path() / "unused";
    auto attached = EmbeddedBackend::Attach(server->BaseUrl(), options);
    ASSERT_NE(attached, nullptr);
    EXPECT_FALSE(attached->StartedHere());
    // StartedHere is false for a refused service as well; the empty refusal is what tells that
    // this one may be used.
    EXPECT_EQ(attached->Refusal(), "");
}

}  // namespace
}  // namespace hf::backend::test
