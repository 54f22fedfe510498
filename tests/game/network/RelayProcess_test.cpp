// Two clients meet in a room through the hollowfen-relay executable, which is then stopped
// under them: politely (SIGTERM) and as a crash (SIGKILL).
#include <algorithm>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "game/network/NetHarness.h"
#include "game/network/NetworkErrorHandler.h"

#include "support/LoopbackPorts.h"

extern char** environ;

namespace hf::network {
namespace {

using testing::Client;
using testing::PumpUntil;
using testing::TempDir;

using hf::testing::FreeUdpPort;
using hf::testing::UdpPortTaken;

// The relay executable as a child process, killed when the object goes.
class RelayProcess {
public:
    explicit RelayProcess(uint16_t port) {
        std::string portText = std::to_string(port);
        std::vector<std::string> args{HF_RELAY_EXE, "--port",      portText, "--region",
                                      "proc",       "--log-level", "warn"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, HF_RELAY_EXE, nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~RelayProcess() { Stop(SIGKILL); }
    bool Running() const { return pid_ > 0; }
    // Waits until the process holds its port; false when it exited first (the port was taken
    // by someone else meanwhile) or took too long.
    bool WaitUntilListening(uint16_t port) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (UdpPortTaken(port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Sends the signal and reaps the process.
    void Stop(int signal) {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

class RelayProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = FreeUdpPort();
            relay = std::make_unique<RelayProcess>(port);
            if (relay->Running() && relay->WaitUntilListening(port))
                break;
            relay.reset();
        }
        ASSERT_NE(relay, nullptr) << "the relay process did not start";
        regions = testing::WriteRegions(dir, "proc", port);
        map.mapInfo.mapName = "Yard";
        map.mapInfo.mapID = "yard";
        map.mapInfo.hash = "FEED";
        map.mapInfo.maxGenerators = 2;
        session::SessionOptions::activeMapList = [this] {
            return std::vector<session::MapListEntry>{{&map.mapInfo, &map}};
        };
    }
    void TearDown() override { session::SessionOptions::activeMapList = nullptr; }
    // A client in the lobby of the relay process, retrying while the process starts up.
    std::unique_ptr<Client> Connect(const std::string& name) {
        net::ClientSettings settings;
        settings.regionsFile = regions;
        settings.connectTimeoutMs = 400;
        settings.timeoutMs = 3000;  // a stalled test machine still reads as the server's silence
        auto c = std::make_unique<Client>(dir, name, settings);
        c->prefs().SetString(NetworkManager::PREF_REGION, "proc");
        for (int attempt = 0; attempt < 20; ++attempt) {
            bool inLobby = false;
            c->manager().Connect(false, [&] { inLobby = true; });
            PumpUntil({c.get()}, [&] {
                return inLobby || c->manager().client().State() == net::ClientState::Disconnected;
            });
            if (inLobby)
                break;
        }
        EXPECT_TRUE(c->manager().client().InLobby()) << name;
        return c;
    }
    // Alice hosts "yard room", Bob joins it. One error handler, kept across loads, serves
    // both (the manager's events are process-wide).
    void Meet(Client& alice, Client& bob) {
        GameObject& errors = GameObject::Create("errors");
        errors.AddComponent<NetworkErrorHandler>().showMessage = [this](const std::string& t) {
            shown.push_back(t);
        };
        bob.app().scenes().DontDestroyOnLoad(errors);
        session::SessionOptions o;
        o.roomName = "yard room";
        o.maxPlayers = 2;
        o.mapInfo = map.mapInfo;
        alice.manager().CreateGame(o, nullptr);
        ASSERT_TRUE(PumpUntil(
            {&alice, &bob}, [&] { return bob.manager().cachedRoomList.count("yard room") == 1; }));
        bob.manager().JoinRoom("yard room");
        ASSERT_TRUE(PumpUntil({&alice, &bob}, [&] {
            return bob.ActiveScene() == "GameScene" && alice.ActiveScene() == "GameScene" &&
                   alice.manager().client().CurrentRoom()->players.size() == 2;
        }));
        EXPECT_EQ(bob.manager().sessionOptions()->mapInfo.mapID, "yard");
    }

    TempDir dir{"proc"};
    uint16_t port = 0;
    std::unique_ptr<RelayProcess> relay;
    std::string regions;
    mapdata::World map;
    std::vector<std::string> shown;
};

TEST_F(RelayProcessTest, CrashedServerGivesServerTimeoutToEveryone) {
    auto alice = Connect("Alice");
    auto bob = Connect("Bob");
    // The room keeps a dropped player's place for a second: both try to come back that long.
    alice->manager().playerTtlMs = 1000;
    Meet(*alice, *bob);
    relay->Stop(SIGKILL);
    const std::string timedOut = "Connection Error: Disconnected - ServerTimeout";
    ASSERT_TRUE(PumpUntil(
        {alice.get(), bob.get()},
        [&] { return std::count(shown.begin(), shown.end(), timedOut) == 2; }, 10.0));
    // Told that the connection was lost while trying to come back, then why it ended.
    for (const std::string& s : shown)
        EXPECT_TRUE(s == timedOut || s == NetworkErrorHandler::CONNECTION_LOST_TEXT) << s;
    EXPECT_EQ(alice->ActiveScene(), "MenuScene");
    EXPECT_EQ(bob->ActiveScene(), "MenuScene");
}

TEST_F(RelayProcessTest, ServerShutdownReturnsToTheMenuQuietly) {
    auto alice = Connect("Alice");
    auto bob = Connect("Bob");
    Meet(*alice, *bob);
    relay->Stop(SIGTERM);
    ASSERT_TRUE(PumpUntil(
        {alice.get(), bob.get()},
        [&] { return alice->ActiveScene() == "MenuScene" && bob->ActiveScene() == "MenuScene"; },
        10.0));
    EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace hf::network
