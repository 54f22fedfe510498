/*
 * Runs scripted players against an in-process relay and checks how their matches begin or fail.
 * SetUp starts the server and publishes a one-map list; WithBot then builds a client, puts a bot
 * with a plan on a persistent object and has its outcome added to a shared result list. A test
 * pumps the clients' frames until the expected results are there, since the bots advance only
 * while frames run. The bot list follows the order of the WithBot calls, so index 0 is the first
 * bot made.
 */
#include "game/network/MatchBot.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"

#include "game/network/NetHarness.h"

#include "server/relay/EmbeddedServer.h"

namespace hf::network {
namespace {

using testing::Client;
using testing::PumpUntil;
using testing::TempDir;

class MatchBotTest : public ::testing::Test {
protected:
    void SetUp() override {
        relay::ServerConfig config;
        // Port 0 lets the system choose a free port, so the region table can be written only after
        // Start, once Port() is known.
        config.port = 0;
        config.region = "bots";
        std::string error;
        server = relay::EmbeddedServer::Start(config, &error);
        ASSERT_NE(server, nullptr) << error;
        settings.regionsFile = testing::WriteRegions(dir, "bots", server->Port());
        map.mapInfo.mapName = "Cellar";
        map.mapInfo.mapID = "cellar";
        map.mapInfo.hash = "C0FFEE";
        // The map list is static and this callback points into the fixture, so TearDown clears it
        // before the fixture goes.
        session::SessionOptions::activeMapList = [this] {
            return std::vector<session::MapListEntry>{{&map.mapInfo, &map}};
        };
    }
    void TearDown() override { session::SessionOptions::activeMapList = nullptr; }

    // A client whose bot follows `plan`; results land in `results`.
    std::unique_ptr<Client> WithBot(const std::string& name, MatchBotPlan plan) {
        auto c = std::make_unique<Client>(dir, name, settings);
        c->prefs().SetString(NetworkManager::PREF_REGION, "bots");
        GameObject& go = GameObject::Create(name + " bot");
        c->app().scenes().DontDestroyOnLoad(go);
        auto& bot = go.AddComponent<MatchBot>();
        bot.plan = plan;
        bot.manager = &c->manager();
        bot.onFinished = [this, name](bool ok, const std::string& why) {
            results.push_back(name + (ok ? ": ok" : ": " + why));
        };
        // These pointers do not own the bots. Each is usable only as long as the client returned
        // here, which the test holds.
        bots.push_back(&bot);
        return c;
    }

    TempDir dir{"bots"};
    std::unique_ptr<relay::EmbeddedServer> server;
    net::ClientSettings settings;
    mapdata::World map;
    std::vector<std::string> results;
    std::vector<MatchBot*> bots;
};

TEST_F(MatchBotTest, HostAndJoinerMeetInTheRoom) {
    MatchBotPlan host;
    host.roomName = "crypt";
    MatchBotPlan join = host;
    // The copy carries the room name "crypt" over, so the two plans differ only in mode.
    join.mode = MatchBotPlan::Mode::Join;
    LogCapture log;
    auto a = WithBot("Alice", host);
    // The joiner comes once the room exists: joining by name finds it at once.
    ASSERT_TRUE(PumpUntil({a.get()}, [&] { return bots[0]->phase() == MatchBot::Phase::InRoom; }));
    auto b = WithBot("Bob", join);
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return results.size() == 2; }));
    EXPECT_EQ(std::count(results.begin(), results.end(), "Alice: ok"), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), "Bob: ok"), 1);
    EXPECT_TRUE(log.Contains("MATCHBOT: ROOM crypt HAS 2 PLAYERS"));
    EXPECT_EQ(b->manager().sessionOptions()->mapInfo.mapID, "cellar");
    EXPECT_EQ(b->ActiveScene(), "GameScene");
}

// Two bots fail for different reasons in the same run: one asks for a map that the list, holding
// only "cellar", does not have, the other for a room nobody created.
TEST_F(MatchBotTest, FailuresAreReportedOnce) {
    MatchBotPlan nomap;
    nomap.mapID = "atlantis";
    MatchBotPlan lonely;
    lonely.mode = MatchBotPlan::Mode::Join;
    lonely.roomName = "nobody hosts this";
    // Long enough that a time-out would not end the test: the refusal comes first.
    lonely.timeoutSeconds = 1000.0f;
    auto a = WithBot("Alice", nomap);
    auto b = WithBot("Bob", lonely);
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return results.size() == 2; }));
    EXPECT_EQ(
        std::count(results.begin(), results.end(), "Alice: map 'atlantis' is not in the map list"),
        1);
    EXPECT_EQ(std::count_if(results.begin(), results.end(),
                            [](const std::string& r) {
                                return r.rfind("Bob: join failed [", 0) == 0 &&
                                       r.find("Room 'nobody hosts this' does not exist") !=
                                           std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(results);
    // Thirty further frames of 1/60 s give both bots half a second of game time in which a
    // repeated report would show up as a third result.
    for (int i = 0; i < 30; ++i) {
        a->Frame();
        b->Frame();
    }
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(bots[0]->phase(), MatchBot::Phase::Failed);
}

TEST_F(MatchBotTest, AHostNobodyJoinsGivesUpAfterItsTimeout) {
    MatchBotPlan waiting;
    waiting.roomName = "empty hall";
    // One second of waiting ends well inside the ten seconds PumpUntil allows, so the bot's own
    // time-out decides the outcome.
    waiting.timeoutSeconds = 1.0f;
    auto c = WithBot("Carol", waiting);
    ASSERT_TRUE(PumpUntil(
        {c.get()}, [&] { return !results.empty(); }, 10.0));
    EXPECT_EQ(results, (std::vector<std::string>{"Carol: timed out"}));
}

}  // namespace
}  // namespace hf::network
