// The local region's room service as a program of its own: started by the first game, it keeps
// a room going when that game's window closes, stops once empty, and a service this game must
// not join (another user's, program's or version's) is refused with words the player can read.
#include "game/network/LocalServices.h"

#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "game/network/NetHarness.h"
#include "game/network/NetworkErrorHandler.h"

#include "server/relay/EmbeddedServer.h"
#include "support/LoopbackPorts.h"

namespace hf::network {
namespace {

using core::FindServiceProgram;
using core::ProcessRunning;
using testing::Client;
using testing::PumpUntil;
using testing::TempDir;

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A region table whose one region "home" on 127.0.0.1:port may be started by the game.
std::string WriteEmbeddableRegion(const TempDir& dir, uint16_t port) {
    std::string path = (dir.path() / "regions-home.json").string();
    std::ofstream(path) << R"({"regions":[{"code":"home","displayName":"Home",)"
                        << R"("host":"127.0.0.1","embedded":true,"port":)" << port << "}]}";
    return path;
}

class LocalServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        map.mapInfo.mapName = "Yard";
        map.mapInfo.mapID = "yard";
        map.mapInfo.hash = "FEED";
        map.mapInfo.maxGenerators = 2;
        session::SessionOptions::activeMapList = [this] {
            return std::vector<session::MapListEntry>{{&map.mapInfo, &map}};
        };
    }
    // The messages the player of `c` is shown go to `shown` (the manager's events are
    // process-wide: one handler serves every client of the test).
    void WatchErrors(Client& c) {
        c.Frame();  // objects are created in the client's application
        GameObject& errors = GameObject::Create("errors");
        errors.AddComponent<NetworkErrorHandler>().showMessage = [this](const std::string& t) {
            shown.push_back(t);
        };
        c.app().scenes().DontDestroyOnLoad(errors);
    }
    void TearDown() override {
        session::SessionOptions::activeMapList = nullptr;
        // No relay the test started outlives it.
        for (int pid : children) {
            if (ProcessRunning(pid)) {
                ::kill(pid, SIGKILL);
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        }
    }

    net::ClientSettings Settings(const std::string& regions) const {
        net::ClientSettings settings;
        settings.regionsFile = regions;
        settings.connectTimeoutMs = 3000;
        settings.localProbeTimeoutMs = 400;
        settings.timeoutMs = 4000;
        return settings;
    }

    // Connects `c` to the region "home" and services it until it is in the lobby or refused.
    static bool ConnectHome(Client& c) {
        c.prefs().SetString(NetworkManager::PREF_REGION, "home");
        bool inLobby = false;
        c.manager().Connect(false, [&] { inLobby = true; });
        PumpUntil(
            {&c},
            [&] {
                return inLobby || c.manager().client().State() == net::ClientState::Disconnected;
            },
            10.0);
        return inLobby;
    }

    TempDir dir{"local-services"};
    mapdata::World map;
    std::vector<std::string> shown;
    std::vector<int> children;
};

TEST_F(LocalServicesTest, RoomOutlivesTheWindowThatStartedItsRelay) {
    const uint16_t port = hf::testing::FreeUdpPort();
    const std::string regions = WriteEmbeddableRegion(dir, port);
    net::ClientSettings settings = Settings(regions);
    ChildRelayConfig child;
    child.executable = HF_RELAY_EXE;
    child.exitWhenEmptySeconds = 1.5;
    child.readyTimeoutMs = 15000;  // a loaded machine under the sanitizers
    child.logFile = dir.path() / "relay.log";
    child.onStarted = [this](int pid) { children.push_back(pid); };
    settings.startLocalServer = ChildRelayStarter(child);

    auto alice = std::make_unique<Client>(dir, "Alice", settings);
    ASSERT_TRUE(ConnectHome(*alice)) << ReadFile(dir.path() / "relay.log");
    ASSERT_EQ(children.size(), 1U);
    const int relayPid = children[0];
    // The second game finds the running service and starts none of its own.
    auto bob = std::make_unique<Client>(dir, "Bob", settings);
    WatchErrors(*bob);
    ASSERT_TRUE(ConnectHome(*bob));
    EXPECT_EQ(children.size(), 1U);

    session::SessionOptions o;
    o.roomName = "yard room";
    o.maxPlayers = 3;
    o.mapInfo = map.mapInfo;
    alice->manager().CreateGame(o, nullptr);
    ASSERT_TRUE(PumpUntil({alice.get(), bob.get()},
                          [&] { return bob->manager().cachedRoomList.count("yard room") == 1; }));
    bob->manager().JoinRoom("yard room");
    ASSERT_TRUE(PumpUntil({alice.get(), bob.get()}, [&] {
        return bob->ActiveScene() == "GameScene" && alice->manager().client().CurrentRoom() &&
               alice->manager().client().CurrentRoom()->players.size() == 2;
    }));

    // The host's window closes: its process (here its application) is gone.
    alice.reset();
    ASSERT_TRUE(PumpUntil(
        {bob.get()},
        [&] {
            const net::Room* room = bob->manager().client().CurrentRoom();
            return room && room->players.size() == 1 && bob->manager().client().IsMasterClient();
        },
        15.0));
    EXPECT_EQ(bob->ActiveScene(), "GameScene");
    EXPECT_TRUE(shown.empty()) << shown.front();

    // A new game joins the room the first one made, served by the relay it left behind.
    auto carol = std::make_unique<Client>(dir, "Carol", settings);
    ASSERT_TRUE(ConnectHome(*carol));
    EXPECT_EQ(children.size(), 1U);
    carol->manager().JoinRoom("yard room");
    ASSERT_TRUE(PumpUntil({bob.get(), carol.get()}, [&] {
        return carol->ActiveScene() == "GameScene" &&
               bob->manager().client().CurrentRoom()->players.size() == 2;
    }));
    // Longer than the empty time: a room with players keeps its relay.
    PumpUntil(
        {bob.get(), carol.get()}, [] { return false; }, 2.5);
    EXPECT_TRUE(ProcessRunning(relayPid));
    EXPECT_TRUE(bob->manager().client().InRoom());
    EXPECT_TRUE(carol->manager().client().InRoom());

    // Everyone leaves: the relay stops by itself once it has been empty for its time.
    bob->manager().LeaveRoom();
    carol->manager().LeaveRoom();
    ASSERT_TRUE(PumpUntil({bob.get(), carol.get()}, [&] {
        return bob->ActiveScene() == "MenuScene" && carol->ActiveScene() == "MenuScene";
    }));
    bob.reset();
    carol.reset();
    const bool stopped = PumpUntil(
        {}, [&] { return !ProcessRunning(relayPid); }, 15.0);
    EXPECT_TRUE(stopped) << ReadFile(dir.path() / "relay.log");
    EXPECT_NE(ReadFile(dir.path() / "relay.log").find("empty for 1.5 s, stopping"),
              std::string::npos);
}

TEST_F(LocalServicesTest, ServiceThatIsNotThisGamesIsRefusedWithItsReason) {
    std::string error;
    relay::ServerConfig config;
    config.port = 0;
    config.region = "home";
    auto server = relay::EmbeddedServer::Start(config, &error);
    ASSERT_NE(server, nullptr) << error;
    const uint16_t port = server->Port();
    const std::string regions = WriteEmbeddableRegion(dir, port);

    struct Case {
        const char* name;
        uint16_t applicationId;
        uint16_t protocolVersion;
        int ownerOffset;      // the port's owner is this user plus this
        std::string message;  // "" when the client is let in
    };
    const Case cases[] = {
        {"Same", protocol::APPLICATION_ID, protocol::PROTOCOL_VERSION, 0, ""},
        {"OtherUser", protocol::APPLICATION_ID, protocol::PROTOCOL_VERSION, 1,
         ForeignUserServiceText("127.0.0.1", port)},
        {"OtherProgram", 0x1234, protocol::PROTOCOL_VERSION, 0,
         ForeignProgramServiceText("127.0.0.1", port)},
        {"OtherVersion", protocol::APPLICATION_ID, 99, 0,
         OtherVersionServiceText("127.0.0.1", port)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        int starts = 0;
        net::ClientSettings settings = Settings(regions);
        settings.applicationId = c.applicationId;
        settings.protocolVersion = c.protocolVersion;
        settings.startLocalServer = [&starts](const std::string&, uint16_t, const std::string&,
                                              std::string* why) -> std::shared_ptr<void> {
            ++starts;
            *why = "not in this test";
            return nullptr;
        };
        Client client(dir, c.name, settings);
        WatchErrors(client);
        client.manager().localPortOwner = [&c](uint16_t) -> std::optional<uint32_t> {
            return CurrentUser() + static_cast<uint32_t>(c.ownerOffset);
        };
        const bool joined = ConnectHome(client);
        // Something answered: the game starts no service of its own over it.
        EXPECT_EQ(starts, 0);
        if (c.message.empty()) {
            EXPECT_TRUE(joined);
            EXPECT_TRUE(shown.empty());
            client.manager().Disconnect();
            PumpUntil({&client}, [&] {
                return client.manager().client().State() == net::ClientState::Disconnected;
            });
            continue;
        }
        EXPECT_FALSE(joined);
        ASSERT_TRUE(PumpUntil({&client}, [&] { return !shown.empty(); }));
        EXPECT_EQ(shown, std::vector<std::string>{"Connection Error: " + c.message});
        EXPECT_EQ(client.manager().disconnectMessage(), c.message);
        EXPECT_EQ(client.ActiveScene(), "MenuScene");
    }
}

TEST(LocalServices, PortOwnerIsReadFromTheSocketTable) {
    const std::string table =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode ref pointer drops\n"
        "  101: 0100007F:6987 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000 "
        "0 4242 2 0000000000000000 0\n"
        "  102: 00000000:1F90 00000000:0000 07 00000000:00000000 00:00000000 00000000     0 "
        "0 4243 2 0000000000000000 0\n"
        "  103: 0200A8C0:0050 00000000:0000 07 00000000:00000000 00:00000000 00000000    33 "
        "0 4244 2 0000000000000000 0\n"
        "  104: garbage\n";
    struct Case {
        uint16_t port;
        std::optional<uint32_t> owner;
    };
    const Case cases[] = {
        {27015, 1000},         // bound on loopback
        {8080, 0},             // bound on every address: loopback reaches it too
        {80, std::nullopt},    // bound on another address only
        {5000, std::nullopt},  // not bound at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(UdpPortOwnerIn(table, c.port), c.owner) << c.port;
    EXPECT_EQ(UdpPortOwnerIn("", 27015), std::nullopt);
}

TEST(LocalServices, ServiceProgramIsFoundBesideTheGameOrInTheBuildTree) {
    TempDir dir("service-programs");
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "bin");
    fs::create_directories(dir.path() / "tree" / "hollowfen");
    fs::create_directories(dir.path() / "tree" / "hollowfen-relay");
    auto executable = [](const fs::path& p, bool runnable) {
        std::ofstream(p) << "#!/bin/sh\n";
        fs::permissions(p, runnable ? fs::perms::owner_all : fs::perms::owner_read);
    };
    executable(dir.path() / "bin" / "hollowfen-relay", true);
    executable(dir.path() / "tree" / "hollowfen-relay" / "hollowfen-relay", true);
    fs::create_directories(dir.path() / "plain");
    executable(dir.path() / "plain" / "hollowfen-relay", false);

    EXPECT_EQ(FindServiceProgram(dir.path() / "bin", "hollowfen-relay"),
              fs::weakly_canonical(dir.path() / "bin" / "hollowfen-relay"));
    EXPECT_EQ(FindServiceProgram(dir.path() / "tree" / "hollowfen", "hollowfen-relay"),
              fs::weakly_canonical(dir.path() / "tree" / "hollowfen-relay" / "hollowfen-relay"));
    // Not executable, missing, or no folder at all: the game serves in-process instead.
    EXPECT_TRUE(FindServiceProgram(dir.path() / "plain", "hollowfen-relay").empty());
    EXPECT_TRUE(FindServiceProgram(dir.path() / "bin", "hollowfen-backend").empty());
    EXPECT_TRUE(FindServiceProgram({}, "hollowfen-relay").empty());
}

TEST(LocalServices, RelayProgramThatCannotStartFallsBackToTheInProcessServer) {
    TempDir dir("relay-fallback");
    struct Case {
        const char* name;
        std::filesystem::path executable;
    };
    const Case cases[] = {
        {"missing program", dir.path() / "no-such-relay"},
        {"program that exits at once", "/bin/false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fallbacks = 0;
        ChildRelayConfig config;
        config.executable = c.executable;
        config.readyTimeoutMs = 2000;
        config.fallback = [&fallbacks](const std::string&, uint16_t, const std::string&,
                                       std::string*) -> std::shared_ptr<void> {
            ++fallbacks;
            return std::make_shared<int>(7);
        };
        std::string error;
        std::shared_ptr<void> handle =
            ChildRelayStarter(config)("127.0.0.1", hf::testing::FreeUdpPort(), "home", &error);
        EXPECT_NE(handle, nullptr);
        EXPECT_EQ(fallbacks, 1);
    }
}

}  // namespace
}  // namespace hf::network
