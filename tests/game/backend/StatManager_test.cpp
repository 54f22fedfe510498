// The tuning table: its text format, downloads that accumulate, and uploads.
#include "game/backend/StatManager.h"

#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/DataFolder.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include "game/backend/ClientFixture.h"
#include "game/backend/EmbeddedBackend.h"

namespace hf::backend::test {
namespace {

// The constructor wires the table by hand: it gets the fixture's rest handler, and a showMessage
// that collects messages so a test can count and read them. "tuner" is the one account name listed
// as an uploader, so the choice of login decides whether an upload is accepted. The data folder is
// a static setting, which is why the destructor resets it for the next test.
class StatTest : public ClientTest {
protected:
    StatTest()
        : ClientTest([] {
              BackendConfig config;
              config.statsUploaders = {"tuner"};
              return config;
          }()) {
        DataFolder::Set(folder.path() / "game");
        table = &GameObject::Create("Stats").AddComponent<StatManager>();
        table->restHandler = rest.get();
        table->showMessage = [this](const std::string& m) { messages.push_back(m); };
    }
    ~StatTest() override { DataFolder::Reset(); }
    // Draining before returning means the post has been dealt with when the next GetStats is
    // queued. The caller logs in as "tuner" first.
    void Publish(const std::string& data) {
        rest->PostStats(data, nullptr, nullptr);
        Drain(*rest);
    }
    Application app;
    StatManager* table = nullptr;
    std::vector<std::string> messages;
};

// A line makes an entry when it holds exactly one '=': "a=1=2" and a line without one are dropped,
// while an empty key or value is kept. Spaces go everywhere, even inside a key, so " sp ace d key
// = 1 . 5 " becomes "spacedkey" with "1.5".
TEST_F(StatTest, TableTextFormat) {
    struct Case {
        const char* text;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"player_sneakspeed = 1.5", {{"player_sneakspeed", "1.5"}}},
        {"a=1=2", {}},
        {"a=", {{"a", ""}}},
        {"=5", {{"", "5"}}},
        {"no equals sign", {}},
        {" sp ace d key = 1 . 5 ", {{"spacedkey", "1.5"}}},
        {"\n\n a = 1 \n\nb=2\n", {{"a", "1"}, {"b", "2"}}},
        {"a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"a=1\na=2", {{"a", "2"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // ReadStats adds to the map, so without this the entries of earlier cases would still be
        // there.
        table->stats.clear();
        table->ReadStats(c.text);
        EXPECT_EQ(table->stats, c.expected) << c.text;
    }
    LogCapture capture;
    table->ReadStats("generator_increase = 4");
    EXPECT_TRUE(capture.Contains("STAT generator_increase = 4"));
    EXPECT_EQ(table->FindStat("generator_increase"), "4");
    EXPECT_EQ(table->FindStat("missing"), std::nullopt);
}

// The whole text has to be a number: "2.5x" is refused instead of being read as 2.5, and the
// caller's 9.0 stays in place.
TEST_F(StatTest, NumbersThatDoNotParseLeaveTheDefault) {
    table->ReadStats("f=1.5\ni=7\nbad=abc\nempty=\nhalf=2.5x\nwhole=3");
    struct Case {
        const char* key;
        bool found;
        float value;
    } floats[] = {{"f", true, 1.5f},      {"whole", true, 3.0f}, {"bad", false, 9.0f},
                  {"empty", false, 9.0f}, {"half", false, 9.0f}, {"missing", false, 9.0f}};
    for (const auto& c : floats) {
        float value = 9.0f;
        EXPECT_EQ(StatManager::TryGetFloat(c.key, value), c.found) << c.key;
        EXPECT_FLOAT_EQ(value, c.value) << c.key;
    }
    // An integer read of "1.5" fails instead of cutting it to 1, so count still holds the 7 from
    // the read before.
    int count = 5;
    EXPECT_TRUE(StatManager::TryGetInt("i", count));
    EXPECT_EQ(count, 7);
    EXPECT_FALSE(StatManager::TryGetInt("f", count));
    EXPECT_EQ(count, 7);
}

// A download is merged into the table. After a=1, b=2 the second text b=3, c=4 overwrites b and
// adds c, while a stays.
TEST_F(StatTest, DownloadsAccumulateAndFailuresGoOn) {
    LogIn("tuner");
    Publish("a=1\nb=2");
    int next = 0;
    table->GetStats([&] { ++next; });
    Drain(*rest);
    EXPECT_EQ(next, 1);
    Publish("b=3\nc=4");
    table->GetStats([&] { ++next; });
    Drain(*rest);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(table->stats,
              (std::map<std::string, std::string>{{"a", "1"}, {"b", "3"}, {"c", "4"}}));

    // With the server gone the request fails, yet the callback still runs and the three entries
    // stay.
    server.reset();
    table->GetStats([&] { ++next; });
    Drain(*rest);
    EXPECT_EQ(next, 3) << "the world load goes on without the backend";
    EXPECT_EQ(table->stats.size(), 3u);
}

// Three attempts in turn: no file, a refused account, an accepted one. Without the file nothing is
// queued and no message is shown, just a log line.
TEST_F(StatTest, UploadSendsTheLocalFile) {
    LogCapture capture;
    table->UploadStats();
    EXPECT_TRUE(capture.Contains("Stat file not found"));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(rest->Pending(), 0u);

    // The temporary stream closes at the end of this statement, so the file is complete before
    // UploadStats reads it.
    std::ofstream(DataFolder::Resolve("stats.txt")) << "player_movementspeed = 4.5\n";
    LogIn("someone");
    table->UploadStats();
    Drain(*rest);
    ASSERT_EQ(messages.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(messages[0].rfind("Stat file error: ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("403"), std::string::npos) << messages[0];

    rest->Logout();
    LogIn("tuner");
    table->UploadStats();
    Drain(*rest);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "Stat file uploaded");
    table->GetStats(nullptr);
    Drain(*rest);
    EXPECT_EQ(table->FindStat("player_movementspeed"), "4.5");
}

// The new table becomes main at once, while the old object is merely marked for destruction. The
// check after the frame makes sure that the old table's removal does not clear a main that now
// belongs to the second.
TEST_F(StatTest, ANewTableReplacesTheOldOne) {
    EXPECT_EQ(StatManager::main, table);
    GameObject& first = table->gameObject();
    auto& second = GameObject::Create("Stats2").AddComponent<StatManager>();
    EXPECT_EQ(StatManager::main, &second);
    EXPECT_TRUE(first.IsDestroyRequested());
    app.RunFrame(0.016f);
    EXPECT_EQ(StatManager::main, &second);
}

TEST(EmbeddedBackendTest, StartsOnlyWhereNothingAnswers) {
    hf::testing::TempDir folder{"client"};
    // Find a free port by starting a backend on one and stopping it.
    int port = 0;
    {
        // Port 0 lets the system choose, and Bind returns the choice. The inner scope ends the
        // probe so that the port is free again.
        BackendConfig probe;
        probe.port = 0;
        probe.dataDir = folder.path() / "probe";
        BackendServer server(probe);
        port = server.Bind();
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port);
    // This backend has to stay alive to the end of the test: the second start is refused because
    // it answers, and the registration below talks to it.
    auto embedded = EmbeddedBackend::StartIfAbsent(url, folder.path() / "backend");
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->Port(), port);
    EXPECT_FALSE(EmbeddedBackend::StartIfAbsent(url, folder.path() / "other"))
        << "something answers now";
    for (const char* other :
         {"https://127.0.0.1:1", "http://192.0.2.1:8080", "http://example.org", "nonsense"}) {
        EXPECT_FALSE(EmbeddedBackend::StartIfAbsent(other, folder.path() / "x")) << other;
    }
    RESTHandler rest(ProtectedStore(folder.path() / "protected"), folder.path() / "game");
    rest.URL = url + "/";
    // Filled by the success callback alone, so an empty value after the drain means that the
    // registration failed.
    std::optional<RegisterResponse> registered;
    rest.Register(
        "alice", "password1", "a@x.org", [&](const RegisterResponse& r) { registered = r; },
        nullptr);
    Drain(rest);
    EXPECT_TRUE(registered);
}

}  // namespace
}  // namespace hf::backend::test
