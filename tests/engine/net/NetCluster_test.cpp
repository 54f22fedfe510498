// Three relay executables of one region sharing a room directory in a real redis-server, all
// on loopback, with real clients: rooms are listed by every relay, a client is sent to the
// relay that holds its room, a dead relay drops out and a missing Redis breaks nothing.

#include "engine/net/NetHarness.h"
#include "engine/net/TestRedis.h"

#include "server/relay/ClusterDirectory.h"
#include "server/relay/HostileClients.h"

namespace hf::net::test {
namespace {

using relay::hostile::RelayProcess;
using namespace std::chrono_literals;

std::string RelayExe() {
    const char* env = std::getenv("HF_RELAY_EXE");
    return env != nullptr ? env : HF_RELAY_EXE;
}

bool Listed(const TestClient& c, const std::string& room) {
    // The latest state of `room` across every update the client received.
    bool listed = false;
    for (const auto& list : c.rec.roomLists) {
        for (const auto& info : list) {
            if (info.name == room) {
                listed = !info.removedFromList;
            }
        }
    }
    return listed;
}

class ClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (RedisExe().empty()) {
            GTEST_SKIP() << "redis-server is not installed (scripts/install-deps installs it)";
        }
        redis = std::make_unique<RedisServer>();
        ASSERT_TRUE(redis->Ping()) << "redis-server did not start";
        for (int i = 0; i < 3; ++i) {
            relays.push_back(std::make_unique<RelayProcess>(
                RelayExe(), "--region test --cluster " + redis->Url()));
            ASSERT_NE(relays.back()->Port(), 0) << relays.back()->Log();
        }
    }

    std::string Address(size_t relay) const {
        return "127.0.0.1:" + std::to_string(relays[relay]->Port());
    }
    void Connect(TestClient& c, size_t relay, const std::string& nick) {
        c.client.SetNickName(nick);
        ASSERT_TRUE(c.client.ConnectToAddress("127.0.0.1", relays[relay]->Port()));
        ASSERT_TRUE(PumpUntil({&c}, [&] { return c.rec.Has("master"); })) << nick;
    }
    void Lobby(TestClient& c) {
        ASSERT_TRUE(c.client.JoinLobby());
        ASSERT_TRUE(PumpUntil({&c}, [&] { return c.client.InLobby(); }));
    }
    void Create(TestClient& c, const std::string& room) {
        ASSERT_TRUE(c.client.CreateRoom(room, RoomOptions{}));
        ASSERT_TRUE(PumpUntil({&c}, [&] { return c.client.InRoom(); })) << room;
    }
    // Waits until the directory names `relay` as the holder of `room`.
    bool HeldBy(const std::string& room, size_t relay, std::vector<TestClient*> pump = {}) {
        return PumpUntil(
            pump, [&] { return redis->Rooms("test")[room] == Address(relay); }, 5000);
    }

    std::unique_ptr<RedisServer> redis;
    std::vector<std::unique_ptr<RelayProcess>> relays;
};

TEST_F(ClusterTest, ARoomOnOneRelayIsListedByAllThree) {
    TestClient host, lobby[3];
    Connect(host, 1, "Host");
    Create(host, "marsh");
    ASSERT_TRUE(HeldBy("marsh", 1, {&host}));
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("lobby of relay " + std::to_string(i));
        Connect(lobby[i], i, "Watcher");
        Lobby(lobby[i]);
        ASSERT_TRUE(PumpUntil(
            {&host, &lobby[i]}, [&] { return Listed(lobby[i], "marsh"); }, 4000));
    }
    // A player count change on relay 1 reaches the lobbies of the others.
    TestClient second;
    Connect(second, 1, "Second");
    ASSERT_TRUE(second.client.JoinRoom("marsh"));
    ASSERT_TRUE(PumpUntil(
        {&host, &second, &lobby[0], &lobby[2]},
        [&] {
            auto players = [](const TestClient& c) {
                int n = 0;
                for (const auto& list : c.rec.roomLists) {
                    for (const auto& info : list) {
                        n = info.name == "marsh" ? info.playerCount : n;
                    }
                }
                return n;
            };
            return players(lobby[0]) == 2 && players(lobby[2]) == 2;
        },
        4000));
    // A private room is not listed, yet the directory knows where it is.
    TestClient hidden;
    Connect(hidden, 2, "Hidden");
    RoomOptions o;
    o.isVisible = false;
    ASSERT_TRUE(hidden.client.CreateRoom("hideout", o));
    ASSERT_TRUE(HeldBy("hideout", 2, {&hidden, &lobby[0]}));
    PumpFor({&hidden, &lobby[0], &host, &second}, 1200);
    EXPECT_FALSE(Listed(lobby[0], "hideout"));
}

TEST_F(ClusterTest, AClientOnRelayAJoinsARoomOnRelayCAndPlays) {
    TestClient host, guest;
    Connect(host, 2, "Host");
    Create(host, "fen");
    uint32_t view = host.client.Instantiate("PlayerCharacter", {1, 2, 0}, 0.0f, 0, {});
    ASSERT_NE(view, 0u);
    ASSERT_TRUE(HeldBy("fen", 2, {&host}));

    Connect(guest, 0, "Guest");
    Lobby(guest);
    ASSERT_TRUE(PumpUntil(
        {&host, &guest}, [&] { return Listed(guest, "fen"); }, 4000));
    ASSERT_TRUE(guest.client.JoinRoom("fen"));
    ASSERT_TRUE(PumpUntil(
        {&host, &guest}, [&] { return guest.client.InRoom(); }, 5000))
        << relays[0]->Log();
    EXPECT_EQ(guest.client.CurrentRoom()->name, "fen");
    EXPECT_EQ(guest.client.CurrentRoom()->players.size(), 2u);
    // The move was transparent: one connection as far as the game knows.
    EXPECT_TRUE(guest.rec.disconnects.empty());
    EXPECT_EQ(std::count(guest.rec.log.begin(), guest.rec.log.end(), "master"), 1);
    ASSERT_TRUE(
        PumpUntil({&host, &guest}, [&] { return guest.client.FindObject(view) != nullptr; }));

    // A relayed call round trip: the guest calls, the host answers, the guest hears it.
    guest.client.Rpc(view, "_Ping", {int32_t{7}}, false);
    ASSERT_TRUE(PumpUntil({&host, &guest}, [&] { return host.rec.Has("rpc 2 _Ping"); }));
    host.client.Rpc(view, "_Pong", {int32_t{7}}, false);
    ASSERT_TRUE(PumpUntil({&host, &guest}, [&] { return guest.rec.Has("rpc 1 _Pong"); }));
    EXPECT_NE(relays[0]->Log().find("sent to " + Address(2) + " for room 'fen'"),
              std::string::npos);

    // A client that predates redirects is told plainly instead.
    ClientSettings old = TestClient::Fast();
    old.protocolVersion = 1;
    TestClient veteran(old);
    Connect(veteran, 0, "Veteran");
    ASSERT_TRUE(veteran.client.JoinRoom("fen"));
    ASSERT_TRUE(
        PumpUntil({&host, &guest, &veteran}, [&] { return !veteran.rec.failures.empty(); }));
    EXPECT_NE(veteran.rec.failures[0].second.find("another server"), std::string::npos)
        << veteran.rec.failures[0].second;
    EXPECT_FALSE(veteran.client.InRoom());
}

TEST_F(ClusterTest, ANewRoomGoesToTheLeastLoadedRelay) {
    TestClient a1, a2, a3;
    Connect(a1, 0, "One");
    Create(a1, "first");
    Connect(a2, 0, "Two");
    Create(a2, "second");
    ASSERT_TRUE(HeldBy("second", 0, {&a1, &a2}));
    // Relay 0 now holds two rooms and the others none: the third goes elsewhere, once relay 0
    // has read their (empty) entries.
    PumpFor({&a1, &a2}, 1200);
    Connect(a3, 0, "Three");
    Create(a3, "third");
    auto rooms = redis->Rooms("test");
    ASSERT_TRUE(PumpUntil(
        {&a1, &a2, &a3},
        [&] {
            rooms = redis->Rooms("test");
            return rooms.count("third") != 0;
        },
        4000));
    EXPECT_NE(rooms["third"], Address(0));
    EXPECT_TRUE(a3.rec.Has("created"));
    EXPECT_TRUE(a3.rec.disconnects.empty());
}

TEST_F(ClusterTest, AKilledRelayDropsOutWithinFiveSecondsAndTheOthersGoOn) {
    TestClient onA, onB, onC, watcher;
    Connect(onA, 0, "A");
    Create(onA, "room-a");
    Connect(onB, 1, "B");
    Create(onB, "room-b");
    Connect(onC, 2, "C");
    Create(onC, "room-c");
    std::vector<TestClient*> all = {&onA, &onB, &onC};
    ASSERT_TRUE(HeldBy("room-c", 2, all));
    Connect(watcher, 0, "Watcher");
    Lobby(watcher);
    all.push_back(&watcher);
    ASSERT_TRUE(PumpUntil(
        all, [&] { return Listed(watcher, "room-c"); }, 4000));

    relays[2]->Kill();
    auto killed = std::chrono::steady_clock::now();
    all = {&onA, &onB, &watcher};
    ASSERT_TRUE(PumpUntil(
        all, [&] { return redis->Rooms("test").count("room-c") == 0; }, 5000))
        << "room-c still in the directory 5 s after its relay died";
    double gone = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    std::printf("[ figure   ] dead relay left the directory after %.2f s\n", gone);
    ASSERT_TRUE(PumpUntil(
        all, [&] { return !Listed(watcher, "room-c"); }, 2000));
    auto rooms = redis->Rooms("test");
    EXPECT_EQ(rooms["room-a"], Address(0));
    EXPECT_EQ(rooms["room-b"], Address(1));
    EXPECT_TRUE(Listed(watcher, "room-b"));
    EXPECT_TRUE(onA.client.InRoom());
    EXPECT_TRUE(onB.client.InRoom());
    // Once relay B has read the directory again (two refreshes), a join of the dead relay's
    // room fails plainly instead of sending the client there.
    PumpFor(all, 1200);
    TestClient late;
    Connect(late, 1, "Late");
    ASSERT_TRUE(late.client.JoinRoom("room-c"));
    ASSERT_TRUE(PumpUntil({&late, &onA, &onB}, [&] { return !late.rec.failures.empty(); }));
    EXPECT_EQ(late.rec.failures[0].first,
              static_cast<int16_t>(protocol::FailureCode::RoomNotFound));
}

TEST_F(ClusterTest, WithRedisStoppedARelayServesItsOwnRoomsAndLogsOncePerMinute) {
    TestClient host, guest;
    Connect(host, 0, "Host");
    Create(host, "alone");
    ASSERT_TRUE(HeldBy("alone", 0, {&host}));
    redis->Stop();
    PumpFor({&host}, 2000);  // several refreshes fail meanwhile

    Connect(guest, 0, "Guest");
    ASSERT_TRUE(guest.client.JoinRoom("alone"));
    ASSERT_TRUE(PumpUntil({&host, &guest}, [&] { return guest.client.InRoom(); }));
    uint32_t view = host.client.Instantiate("PlayerCharacter", {0, 0, 0}, 0.0f, 0, {});
    ASSERT_TRUE(
        PumpUntil({&host, &guest}, [&] { return guest.client.FindObject(view) != nullptr; }));
    guest.client.Rpc(view, "_Ping", {}, false);
    ASSERT_TRUE(PumpUntil({&host, &guest}, [&] { return host.rec.Has("rpc 2 _Ping"); }));
    TestClient other;
    Connect(other, 0, "Other");
    Create(other, "second");

    for (const auto& relay : relays) {
        EXPECT_TRUE(relay->Running()) << relay->Log();
        std::string log = relay->Log();
        size_t lines = 0;
        for (size_t at = log.find("unreachable"); at != std::string::npos;
             at = log.find("unreachable", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 1u) << log;
    }
}

TEST(ClusterUrl, ParsesHostAndPortAndRefusesTheRest) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"redis://127.0.0.1:6380", true, "127.0.0.1", 6380},
        {"redis://cache.eu", true, "cache.eu", 6379},
        {"redis://cache.eu:6379/", true, "cache.eu", 6379},
        {"http://cache.eu:6379", false, "", 0},
        {"redis://:6379", false, "", 0},
        {"redis://cache.eu:0", false, "", 0},
        {"redis://cache.eu:99999", false, "", 0},
        {"redis://user:secret@cache.eu:6379", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string host;
        std::string error;
        uint16_t port = 0;
        ASSERT_EQ(relay::ParseRedisUrl(c.url, &host, &port, &error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(DirectoryEntry, RoundTripsRoomsAndRefusesDamagedValues) {
    std::vector<relay::RemoteRoom> rooms;
    for (int i = 0; i < 3000; ++i) {
        relay::RemoteRoom r;
        r.record.name = "room-" + std::to_string(i);
        r.record.playerCount = static_cast<uint8_t>(i % 9);
        r.record.maxPlayers = 8;
        r.record.open = i % 2 == 0;
        r.record.properties["map"] = protocol::Value{std::string(40, 'm')};
        r.visible = i % 3 != 0;
        r.relay = "10.0.0.1:27015";
        rooms.push_back(r);
    }
    std::string value = relay::EncodeDirectoryEntry(rooms.size(), rooms);
    std::vector<relay::RemoteRoom> back;
    size_t load = 0;
    ASSERT_TRUE(relay::DecodeDirectoryEntry(value, "10.0.0.1:27015", &load, &back));
    EXPECT_EQ(load, rooms.size());
    std::sort(back.begin(), back.end(),
              [](const auto& a, const auto& b) { return a.record.name < b.record.name; });
    std::sort(rooms.begin(), rooms.end(),
              [](const auto& a, const auto& b) { return a.record.name < b.record.name; });
    EXPECT_EQ(back, rooms);
    for (size_t cut : {size_t{0}, size_t{5}, value.size() / 2, value.size() - 1}) {
        std::vector<relay::RemoteRoom> partial;
        EXPECT_FALSE(relay::DecodeDirectoryEntry(value.substr(0, cut), "x", &load, &partial))
            << "cut at " << cut;
    }
    std::string flipped = value;
    flipped[flipped.find('\n') + 2] ^= 0x7F;  // the length of the first chunk
    std::vector<relay::RemoteRoom> ignored;
    EXPECT_FALSE(relay::DecodeDirectoryEntry(flipped, "x", &load, &ignored));
}

}  // namespace
}  // namespace hf::net::test
