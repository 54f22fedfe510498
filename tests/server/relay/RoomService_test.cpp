// The room logic without a transport: every message a peer would receive is decoded and kept,
// and time is driven by hand.

#include "server/relay/RoomService.h"

#include <map>

#include <gtest/gtest.h>

#include "server/relay/RateLimiter.h"

namespace hf::relay {
namespace {

using namespace hf::protocol;

struct FakeOutbox : Outbox {
    std::map<PeerId, std::vector<Message>> inbox;
    std::vector<std::pair<PeerId, DisconnectCause>> kicked;
    void Send(const PeerId* peers, size_t count, Channel,
              const std::vector<uint8_t>& bytes) override {
        for (size_t i = 0; i < count; ++i) {
            Message m;
            EXPECT_EQ(Decode(bytes.data(), bytes.size(), Direction::ToClient, m), DecodeError::Ok);
            EXPECT_LE(bytes.size(), MAX_SERVER_MESSAGE_BYTES);
            inbox[peers[i]].push_back(std::move(m));
        }
    }
    void Kick(PeerId p, DisconnectCause c) override { kicked.emplace_back(p, c); }

    template <class T>
    std::vector<T> All(PeerId p) const {
        std::vector<T> out;
        auto it = inbox.find(p);
        if (it != inbox.end()) {
            for (const auto& m : it->second) {
                if (const T* t = std::get_if<T>(&m)) {
                    out.push_back(*t);
                }
            }
        }
        return out;
    }
    void Clear() { inbox.clear(); }
};

class RoomServiceTest : public ::testing::Test {
protected:
    RoomServiceTest() : service("eu", Limits(), out) { service.Tick(now); }
    static ServiceLimits Limits() {
        ServiceLimits l;
        l.maxRooms = 3;
        l.maxObjectsPerRoom = 4;
        l.maxBufferedCallsPerRoom = 2;
        l.roomListIntervalMs = 100;
        return l;
    }
    void Connect(PeerId p) { service.OnPeerConnected(p, "test"); }
    void Create(PeerId p, const std::string& name, uint8_t max = 0, uint32_t ttl = 0,
                bool visible = true) {
        CreateRoom m;
        m.name = name;
        m.maxPlayers = max;
        m.visible = visible;
        m.open = true;
        m.emptyRoomTtlMs = ttl;
        m.properties = {{"mapName", std::string("Crypt")}, {"hidden", int32_t{1}}};
        m.lobbyKeys = {"mapName"};
        service.OnMessage(p, std::move(m));
    }
    void Join(PeerId p, const std::string& name) { service.OnMessage(p, JoinRoom{name, {}}); }
    void Advance(int64_t ms) {
        now += ms;
        service.Tick(now);
    }
    // The room records the lobby peer received, flattened in order.
    std::vector<RoomRecord> Listings(PeerId p) {
        std::vector<RoomRecord> all;
        for (const auto& list : out.All<RoomList>(p)) {
            all.insert(all.end(), list.rooms.begin(), list.rooms.end());
        }
        return all;
    }

    FakeOutbox out;
    RoomService service;
    int64_t now = 1000;
};

TEST_F(RoomServiceTest, GreetsWithTheRegion) {
    Connect(1);
    auto w = out.All<Welcome>(1);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].region, "eu");
}

TEST_F(RoomServiceTest, LobbyChangesWithinAnIntervalAreCoalescedIntoOneUpdate) {
    for (PeerId p = 1; p <= 4; ++p) {
        Connect(p);
    }
    service.OnMessage(1, JoinLobby{});
    Advance(100);
    out.Clear();
    Create(2, "crypt", 4);
    Join(3, "crypt");
    Join(4, "crypt");
    Advance(50);
    EXPECT_TRUE(out.All<RoomList>(1).empty()) << "sent before the interval ended";
    Advance(50);
    auto lists = out.All<RoomList>(1);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].rooms.size(), 1u);
    EXPECT_EQ(lists[0].rooms[0].playerCount, 3);
    EXPECT_EQ(lists[0].rooms[0].properties, (Properties{{"mapName", std::string("Crypt")}}));
    // Nothing changed: nothing is sent.
    Advance(200);
    EXPECT_EQ(out.All<RoomList>(1).size(), 1u);
}

TEST_F(RoomServiceTest, RoomCreatedAndRemovedInOneIntervalIsNeverMentioned) {
    Connect(1);
    Connect(2);
    service.OnMessage(1, JoinLobby{});
    Advance(100);
    out.Clear();
    Create(2, "blink");
    service.OnMessage(2, protocol::LeaveRoom{});
    Advance(100);
    EXPECT_TRUE(Listings(1).empty());
    // A private room that closes is not announced as removed either: its name never leaks.
    Create(2, "secret", 0, 0, false);
    Advance(100);
    service.OnMessage(2, protocol::LeaveRoom{});
    Advance(100);
    EXPECT_TRUE(Listings(1).empty());
}

TEST_F(RoomServiceTest, EmptyRoomLivesForItsTimeToLiveAndItsNextPlayerBecomesMaster) {
    Connect(1);
    Connect(2);
    Connect(3);
    service.OnMessage(3, JoinLobby{});
    Create(1, "kept", 4, 500);
    service.OnMessage(1, Instantiate{1, "Pig Killer", {}, 0, 0, true, {}});
    service.OnMessage(1, State{out.All<ObjectCreated>(1).at(0).viewId, 900, {int32_t{0}}});
    service.OnMessage(1, protocol::LeaveRoom{});
    Advance(400);
    Join(2, "kept");
    auto joined = out.All<RoomJoined>(2);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].masterActor, joined[0].localActor);
    EXPECT_EQ(joined[0].localActor, 2) << "actor numbers are not reused";
    EXPECT_EQ(out.All<ObjectCreated>(2).size(), 1u) << "room objects outlive their creator";
    Connect(4);
    Join(4, "kept");
    uint32_t enemy = out.All<ObjectCreated>(2).at(0).viewId;
    service.OnMessage(2, State{enemy, 1, {int32_t{1}}});
    EXPECT_EQ(out.All<StateEvent>(4).size(), 1u) << "the new master streams the room object";
    service.OnMessage(4, protocol::LeaveRoom{});

    service.OnMessage(2, protocol::LeaveRoom{});
    Advance(499);
    Join(1, "kept");
    EXPECT_EQ(out.All<RoomJoined>(1).size(), 2u) << "still alive just before the time runs out";
    service.OnMessage(1, protocol::LeaveRoom{});
    Advance(500);
    Join(2, "kept");
    auto failed = out.All<OperationFailed>(2);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].code, static_cast<int16_t>(FailureCode::RoomNotFound));
    auto listings = Listings(3);
    ASSERT_FALSE(listings.empty());
    EXPECT_EQ(listings.back().name, "kept");
    EXPECT_TRUE(listings.back().removed);
}

TEST_F(RoomServiceTest, ServerWideAndPerRoomCountsAreBounded) {
    for (PeerId p = 1; p <= 5; ++p) {
        Connect(p);
    }
    Create(1, "a");
    Create(2, "b");
    Create(3, "c");
    Create(4, "d");
    auto failed = out.All<OperationFailed>(4);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].code, static_cast<int16_t>(FailureCode::TooManyRooms));

    for (int i = 0; i < 6; ++i) {
        service.OnMessage(1, Instantiate{static_cast<uint32_t>(i), "P", {}, 0, 0, false, {}});
    }
    auto created = out.All<ObjectCreated>(1);
    EXPECT_EQ(created.size(), 4u) << "objects per room";
    for (int i = 0; i < 5; ++i) {
        service.OnMessage(1, Rpc{created[0].viewId, "_SetReady", {int32_t{i}}, true});
    }
    EXPECT_EQ(out.All<RpcEvent>(1).size(), 5u) << "over the buffer limit, calls are still relayed";
    Join(5, "a");
    auto replayed = out.All<RpcEvent>(5);
    ASSERT_EQ(replayed.size(), 2u) << "buffered calls per room";
    EXPECT_EQ(std::get<int32_t>(replayed[0].args[0]), 0);
    EXPECT_EQ(std::get<int32_t>(replayed[1].args[0]), 1);
}

TEST_F(RoomServiceTest, RoomObjectControlFollowsTheMasterClient) {
    Connect(1);
    Connect(2);
    Create(1, "r");
    Join(2, "r");
    service.OnMessage(2, Instantiate{1, "Pig Killer", {}, 0, 0, true, {}});
    EXPECT_TRUE(out.All<ObjectCreated>(1).empty()) << "only the master creates room objects";
    service.OnMessage(1, Instantiate{2, "Pig Killer", {}, 0, 0, true, {int32_t{3}}});
    uint32_t view = out.All<ObjectCreated>(2).at(0).viewId;

    service.OnMessage(2, State{view, 1, {int32_t{1}}});
    EXPECT_TRUE(out.All<StateEvent>(1).empty()) << "a non-master streamed a room object";
    service.OnMessage(1, State{view, 500, {int32_t{2}}});
    ASSERT_EQ(out.All<StateEvent>(2).size(), 1u);
    EXPECT_EQ(out.All<StateEvent>(2)[0].sender, 1);
    EXPECT_TRUE(out.All<StateEvent>(1).empty()) << "state goes back to its sender";

    service.OnMessage(1, protocol::LeaveRoom{});
    EXPECT_EQ(out.All<MasterSwitched>(2).at(0).actor, 2);
    Connect(3);
    Join(3, "r");
    // The new master numbers its updates from its own start, far behind the old master's.
    service.OnMessage(2, State{view, 1, {int32_t{3}}});
    ASSERT_EQ(out.All<StateEvent>(3).size(), 1u) << "the new master streams the room object";
    EXPECT_EQ(out.All<StateEvent>(3)[0].sender, 2);
    EXPECT_GE(service.Stats().refusedOwnership, 2u);
}

TEST_F(RoomServiceTest, SequencesAreComparedAcrossWrapAround) {
    Connect(1);
    Connect(2);
    Create(1, "r");
    Join(2, "r");
    service.OnMessage(1, Instantiate{1, "P", {}, 0, 0, false, {}});
    uint32_t view = out.All<ObjectCreated>(2).at(0).viewId;
    for (uint16_t seq : {65534, 65535, 0, 1, 65535, 2}) {
        service.OnMessage(1, State{view, seq, {int32_t{seq}}});
    }
    std::vector<uint16_t> got;
    for (const auto& s : out.All<StateEvent>(2)) {
        got.push_back(s.sequence);
    }
    EXPECT_EQ(got, (std::vector<uint16_t>{65534, 65535, 0, 1, 2}));
    EXPECT_EQ(service.Stats().staleStatesDropped, 1u);
}

TEST_F(RoomServiceTest, LargeListsAreSplitIntoBoundedMessages) {
    ServiceLimits l = Limits();
    l.maxRooms = 100;
    RoomService big("eu", l, out);
    big.OnPeerConnected(1, "t");
    for (PeerId p = 2; p < 40; ++p) {
        big.OnPeerConnected(p, "t");
        CreateRoom m;
        m.name = "room" + std::to_string(p);
        m.visible = true;
        m.open = true;
        m.properties = {{"mapInfo", std::string(8000, 'm')}};
        m.lobbyKeys = {"mapInfo"};
        big.OnMessage(p, std::move(m));
    }
    big.OnMessage(1, JoinLobby{});
    auto lists = out.All<RoomList>(1);
    EXPECT_GT(lists.size(), 1u);
    size_t total = 0;
    for (const auto& l2 : lists) {
        total += l2.rooms.size();
    }
    EXPECT_EQ(total, 38u);
}

TEST_F(RoomServiceTest, PropertyTablesAreBounded) {
    Connect(1);
    Create(1, "r");
    Properties many;
    for (size_t i = 0; i < MAX_PROPERTIES; ++i) {
        many["k" + std::to_string(i)] = int32_t(i);
    }
    out.Clear();
    service.OnMessage(1, SetRoomProperties{many});
    EXPECT_TRUE(out.All<RoomPropertiesChanged>(1).empty()) << "room would hold over the limit";
    Properties replace = {{"mapName", std::monostate{}}, {"hidden", int32_t{5}}};
    service.OnMessage(1, SetRoomProperties{replace});
    ASSERT_EQ(out.All<RoomPropertiesChanged>(1).size(), 1u);
    EXPECT_EQ(out.All<RoomPropertiesChanged>(1)[0].changed, replace);
}

TEST_F(RoomServiceTest, StoredBytesStayWithinTheirBudgets) {
    ServiceLimits l = Limits();
    l.maxBufferedCallsPerRoom = 1000;
    l.maxReplayBytesPerRoom = 20 * 1024;
    RoomService s("eu", l, out);
    s.Tick(0);
    for (PeerId p : {1, 2, 3}) {
        s.OnPeerConnected(p, "t");
    }
    s.OnMessage(1, CreateRoom{"r", 0, true, true, 0, {}, {}, {}});
    s.OnMessage(2, JoinRoom{"r", {}});
    s.OnMessage(1, Instantiate{1, "P", {}, 0, 0, false, {}});
    uint32_t view = out.All<ObjectCreated>(1).at(0).viewId;
    // Each call carries about 4 KiB; only what fits in the room's budget is kept for joiners.
    for (int i = 0; i < 10; ++i) {
        s.OnMessage(1, Rpc{view, "_SendChat", {std::string(4000, 'c'), int32_t{i}}, true});
    }
    EXPECT_EQ(out.All<RpcEvent>(2).size(), 10u) << "every call is still relayed live";
    s.OnMessage(3, JoinRoom{"r", {}});
    size_t kept = out.All<RpcEvent>(3).size();
    EXPECT_GE(kept, 3u);
    EXPECT_LE(kept, 5u);
    // Budgets free up again when the calls' object goes.
    s.OnMessage(1, DestroyObject{view});
    s.OnMessage(1, Instantiate{2, "P", {}, 0, 0, false, {}});
    EXPECT_EQ(out.All<ObjectCreated>(2).size(), 2u);

    // A player's table is bounded in bytes as well as keys.
    s.OnMessage(2, SetPlayerProperties{{{"bio", std::string(9 * 1024, 'b')}}});
    EXPECT_TRUE(out.All<PlayerPropertiesChanged>(1).empty());
    s.OnMessage(2, SetPlayerProperties{{{"bio", std::string(1024, 'b')}}});
    EXPECT_EQ(out.All<PlayerPropertiesChanged>(1).size(), 1u);
}

TEST(TokenBucket, RefillsAtItsRateUpToItsBurst) {
    TokenBucket b(10.0, 5.0);
    int taken = 0;
    while (b.Take(1.0, 0)) {
        ++taken;
    }
    EXPECT_EQ(taken, 5);
    EXPECT_FALSE(b.Take(1.0, 50));
    EXPECT_TRUE(b.Take(1.0, 100));
    EXPECT_FALSE(b.Take(1.0, 100));
    // A long pause refills to the burst only.
    EXPECT_TRUE(b.Take(5.0, 100000));
    EXPECT_FALSE(b.Take(1.0, 100000));
}

}  // namespace
}  // namespace hf::relay
