// The room logic without a transport: every message a peer would receive is decoded and kept,
// and time is driven by hand.

#include "server/relay/RoomService.h"

#include <map>

#include <gtest/gtest.h>

#include "server/relay/RateLimiter.h"

namespace hf::relay {
namespace {

using namespace hf::protocol;

// Drives RoomService through connections, messages and clock ticks, and checks what it hands to
// its Outbox. FakeOutbox decodes each sent buffer into an inbox per peer, which All filters by
// message type, so a test asserts on what one peer would see. Inboxes grow until Clear, so many
// tests clear just before the step they count. Time moves only when a test ticks the service,
// which lets deadlines be checked to the millisecond. KeptPlaceTest starts from a room with a
// player about to drop, LobbyListTest from a long room list, and the last test checks TokenBucket
// alone.
struct FakeOutbox : Outbox {
    std::map<PeerId, std::vector<Message>> inbox;
    // Kicks are recorded in order and nothing more happens: the service is not told that the
    // connection ended. A test that needs that calls OnPeerLeft itself.
    std::vector<std::pair<PeerId, DisconnectCause>> kicked;
    // With `countQueue`, what a peer was sent waits for it until the test drains it.
    bool countQueue = false;
    // Stays at zero unless `countQueue` is set, so by default the service sees peers that keep up
    // perfectly. Setting an entry to 0 plays a peer that has read everything.
    std::map<PeerId, size_t> queued;
    void Send(const PeerId* peers, size_t count, Channel,
              const std::vector<uint8_t>& bytes) override {
        for (size_t i = 0; i < count; ++i) {
            Message m;
            // Both checks run on each send, so every test that uses this outbox also checks that
            // the service's messages decode as client messages and stay under the size limit.
            EXPECT_EQ(Decode(bytes.data(), bytes.size(), Direction::ToClient, m), DecodeError::Ok);
            EXPECT_LE(bytes.size(), MAX_SERVER_MESSAGE_BYTES);
            inbox[peers[i]].push_back(std::move(m));
            if (countQueue) {
                queued[peers[i]] += bytes.size();
            }
        }
    }
    void Kick(PeerId p, DisconnectCause c) override { kicked.emplace_back(p, c); }
    size_t QueuedBytes(PeerId p) override { return queued[p]; }

    // Returns copies in the order they arrived, which stay valid after Clear. A peer that was sent
    // nothing gives an empty result, so callers can check for silence without a special case;
    // those that use `.at(0)` rely on the message being there.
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
    // The first tick gives the service the fixture's start time, so later deadlines count from
    // 1000.
    RoomServiceTest() : service("eu", Limits(), out) { service.Tick(now); }
    // The caps are small so that a handful of messages reaches them: a fourth room, a fifth object
    // or a third buffered call is already over.
    static ServiceLimits Limits() {
        ServiceLimits l;
        l.maxRooms = 3;
        l.maxObjectsPerRoom = 4;
        l.maxBufferedCallsPerRoom = 2;
        l.roomListIntervalMs = 100;
        return l;
    }
    void Connect(PeerId p) { service.OnPeerConnected(p, "test"); }
    // The room carries two properties but names just `mapName` as a lobby key, so a listing that
    // shows `hidden` would be wrong. With the default `ttl` of 0 the room goes as soon as its last
    // player leaves.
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
    // Moves the clock in one jump with a single tick at the end. A test that needs something to
    // happen on the way has to advance in several steps.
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

    // `out` has to stay above `service`: members are built in declaration order, and the service
    // is given the outbox in its constructor.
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
    // This finishes the interval that follows the join, and the clear drops the first list. What
    // the lobby peer holds afterwards comes from the changes below.
    Advance(100);
    out.Clear();
    Create(2, "crypt", 4);
    Join(3, "crypt");
    Join(4, "crypt");
    // Two steps of 50 make up the 100 ms interval: at the first nothing may go out, at the second
    // one update covers the creation and both joins. Hence a player count of 3, the creator and
    // two joiners.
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
    // The room appears and goes between two ticks, so by the time an update is due there is
    // nothing the lobby needs to hear.
    Create(2, "blink");
    service.OnMessage(2, protocol::LeaveRoom{});
    Advance(100);
    EXPECT_TRUE(Listings(1).empty());
    // A private room that closes is not announced as removed either: its name never leaks.
    Create(2, "secret", 0, 0, false);
    // Unlike the room above, this one lives through a whole interval, so silence here is due to
    // its being private and not to coalescing.
    Advance(100);
    service.OnMessage(2, protocol::LeaveRoom{});
    Advance(100);
    EXPECT_TRUE(Listings(1).empty());
}

TEST_F(RoomServiceTest, ARoomAJoinerWasListedIsAnnouncedRemovedEvenBeforeTheNextUpdate) {
    Connect(1);
    Connect(2);
    Create(2, "brief");
    // The joiner's list already shows the room the lobby has not been told of yet.
    service.OnMessage(1, JoinLobby{});
    service.OnMessage(2, protocol::LeaveRoom{});
    Advance(100);
    auto listings = Listings(1);
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[0].name, "brief");
    EXPECT_FALSE(listings[0].removed);
    EXPECT_EQ(listings[1].name, "brief");
    EXPECT_TRUE(listings[1].removed) << "the joiner keeps a room that is gone";
}

// Follows one room through two empty spells. In the first it is rejoined after 400 of its 500 ms;
// in the second at 499 ms, and then it is left until the full 500 have passed. Each rejoin cancels
// the countdown, and the next leave starts it afresh.
TEST_F(RoomServiceTest, EmptyRoomLivesForItsTimeToLiveAndItsNextPlayerBecomesMaster) {
    Connect(1);
    Connect(2);
    Connect(3);
    service.OnMessage(3, JoinLobby{});
    Create(1, "kept", 4, 500);
    service.OnMessage(1, Instantiate{1, "Pig Killer", {}, 0, 0, true, {}});
    // The high sequence number matters later: the next master starts again at 1, and its update
    // gets through only if the room doesn't compare it with 900.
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
    // Two joins in all: the first came from creating the room, the second from the return at 499
    // ms.
    EXPECT_EQ(out.All<RoomJoined>(1).size(), 2u) << "still alive just before the time runs out";
    service.OnMessage(1, protocol::LeaveRoom{});
    Advance(500);
    Join(2, "kept");
    auto failed = out.All<OperationFailed>(2);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].code, static_cast<int16_t>(FailureCode::RoomNotFound));
    auto listings = Listings(3);
    ASSERT_FALSE(listings.empty());
    // The lobby peer heard of the room several times, so the last record is the one that counts.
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
    // The limit is three rooms for the whole service, so the fourth creator is refused although it
    // holds no room itself.
    Create(4, "d");
    auto failed = out.All<OperationFailed>(4);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].code, static_cast<int16_t>(FailureCode::TooManyRooms));

    // Six requests against a cap of four objects: the first four are created and the other two are
    // not.
    for (int i = 0; i < 6; ++i) {
        service.OnMessage(1, Instantiate{static_cast<uint32_t>(i), "P", {}, 0, 0, false, {}});
    }
    auto created = out.All<ObjectCreated>(1);
    EXPECT_EQ(created.size(), 4u) << "objects per room";
    // The caller gets its own calls back, so all five show up in its inbox. The cap of two limits
    // what is stored for later joiners, not what is relayed.
    for (int i = 0; i < 5; ++i) {
        service.OnMessage(1, Rpc{created[0].viewId, "_SetReady", {int32_t{i}}, true});
    }
    EXPECT_EQ(out.All<RpcEvent>(1).size(), 5u) << "over the buffer limit, calls are still relayed";
    Join(5, "a");
    auto replayed = out.All<RpcEvent>(5);
    ASSERT_EQ(replayed.size(), 2u) << "buffered calls per room";
    // The calls kept are the earliest ones, with arguments 0 and 1. Later calls don't push them
    // out.
    EXPECT_EQ(std::get<int32_t>(replayed[0].args[0]), 0);
    EXPECT_EQ(std::get<int32_t>(replayed[1].args[0]), 1);
}

TEST_F(RoomServiceTest, RoomObjectControlFollowsTheMasterClient) {
    Connect(1);
    Connect(2);
    Create(1, "r");
    Join(2, "r");
    // Peer 1 created the room and is its master, so peer 2's request for a room object comes to
    // nothing and neither peer is told of an object.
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

    // When the master leaves, the remaining player takes over, and the room object now follows its
    // updates.
    service.OnMessage(1, protocol::LeaveRoom{});
    EXPECT_EQ(out.All<MasterSwitched>(2).at(0).actor, 2);
    Connect(3);
    Join(3, "r");
    // The new master numbers its updates from its own start, far behind the old master's.
    service.OnMessage(2, State{view, 1, {int32_t{3}}});
    ASSERT_EQ(out.All<StateEvent>(3).size(), 1u) << "the new master streams the room object";
    EXPECT_EQ(out.All<StateEvent>(3)[0].sender, 2);
    // Peer 2's two early attempts make up this count: creating a room object and streaming one
    // before it was master.
    EXPECT_GE(service.Stats().refusedOwnership, 2u);
}

// A leaver's object, its buffered call and its place in a later joiner's replay, in a room that
// keeps its leavers' objects and in one that does not (or says so with a value that is not true).
TEST_F(RoomServiceTest, ALeaversObjectsGoOrBecomeTheRoomsAsTheRoomAsks) {
    struct Case {
        const char* name;
        protocol::Value keep;
        bool kept;
    };
    const Case cases[] = {
        {"kept", true, true},
        {"not kept", false, false},
        {"not a flag", int32_t{1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string room = std::string("r ") + c.name;
        Connect(1);
        Connect(2);
        Create(1, room);
        // The master sets this before peer 2 joins, so the rule is in place before there is an
        // object to apply it to.
        service.OnMessage(1, SetRoomProperties{{{KEEP_LEAVER_OBJECTS_PROPERTY, c.keep}}});
        Join(2, room);
        service.OnMessage(2, Instantiate{7, "PlayerCharacter", {}, 0, 0, false, {}});
        const uint32_t view = out.All<ObjectCreated>(1).at(0).viewId;
        service.OnMessage(2, Rpc{view, "_SetReady", {}, true});
        // Drops the creation, the live call and anything from earlier rounds, so the counts below
        // show just what the leave and the later join cause.
        out.Clear();

        service.OnMessage(2, protocol::LeaveRoom{});
        EXPECT_EQ(out.All<ObjectDestroyed>(1).size(), c.kept ? 0u : 1u);
        // The master streams the kept object from its own start; a gone one streams nothing.
        service.OnMessage(1, State{view, 1, {int32_t{5}}});
        Connect(3);
        Join(3, room);
        const auto created = out.All<ObjectCreated>(3);
        ASSERT_EQ(created.size(), c.kept ? 1u : 0u);
        const auto calls = out.All<RpcEvent>(3);
        if (c.kept) {
            EXPECT_EQ(created[0].owner, 0) << "a later joiner learns it as the room's";
            EXPECT_EQ(created[0].creator, 2);
            ASSERT_EQ(calls.size(), 1u) << "the leaver's buffered call on it stays";
            EXPECT_EQ(calls[0].method, "_SetReady");
            // Peer 3 joined after the master's first update, so it sees this second one alone,
            // with the master as its sender.
            service.OnMessage(1, State{view, 2, {int32_t{6}}});
            ASSERT_EQ(out.All<StateEvent>(3).size(), 1u);
            EXPECT_EQ(out.All<StateEvent>(3)[0].sender, 1);
        } else {
            EXPECT_TRUE(calls.empty());
        }
        service.OnMessage(1, protocol::LeaveRoom{});
        service.OnMessage(3, protocol::LeaveRoom{});
        out.Clear();
    }
}

TEST_F(RoomServiceTest, SequencesAreComparedAcrossWrapAround) {
    Connect(1);
    Connect(2);
    Create(1, "r");
    Join(2, "r");
    service.OnMessage(1, Instantiate{1, "P", {}, 0, 0, false, {}});
    uint32_t view = out.All<ObjectCreated>(2).at(0).viewId;
    // The numbers are 16 bits wide, so 0 comes one step after 65535 and counts as newer. The
    // second 65535 arrives after 1, which puts it two steps behind, and it is dropped; 2 is one
    // step ahead again and passes.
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
    // A service of its own is needed because the fixture's allows just three rooms. It shares the
    // fixture's outbox, so the helpers still work.
    RoomService big("eu", l, out);
    big.OnPeerConnected(1, "t");
    // Peers 2 to 39 create 38 rooms with 8,000 bytes of lobby text each, about 304 KB in total.
    // Each comes from its own address, so a limit per address doesn't get in the way.
    for (PeerId p = 2; p < 40; ++p) {
        big.OnPeerConnected(p, "10.0.0." + std::to_string(p));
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
    // More than one message shows the split, and the total below shows that no room was lost or
    // repeated by it. The size of each part was already checked in FakeOutbox::Send.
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
    // The room already holds `mapName` and `hidden`, so this many new keys would take it two over
    // the limit. The update is refused as a whole rather than applied in part.
    for (size_t i = 0; i < MAX_PROPERTIES; ++i) {
        many["k" + std::to_string(i)] = int32_t(i);
    }
    out.Clear();
    service.OnMessage(1, SetRoomProperties{many});
    EXPECT_TRUE(out.All<RoomPropertiesChanged>(1).empty()) << "room would hold over the limit";
    // This update names just keys the room already has, so the table doesn't grow and the change
    // is passed on exactly as it was sent.
    Properties replace = {{"mapName", std::monostate{}}, {"hidden", int32_t{5}}};
    service.OnMessage(1, SetRoomProperties{replace});
    ASSERT_EQ(out.All<RoomPropertiesChanged>(1).size(), 1u);
    EXPECT_EQ(out.All<RoomPropertiesChanged>(1)[0].changed, replace);
}

TEST_F(RoomServiceTest, StoredBytesStayWithinTheirBudgets) {
    ServiceLimits l = Limits();
    // The cap on the number of calls is raised out of reach so that the byte budget decides. 20
    // KiB is 20,480 bytes, which holds at most five texts of 4,000; the range of three to five
    // below leaves space for overhead.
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
    // Peer 2 has now seen two creations, the first object and this one, so the room takes new
    // objects after the destroy.
    EXPECT_EQ(out.All<ObjectCreated>(2).size(), 2u);

    // A player's table is bounded in bytes as well as keys.
    s.OnMessage(2, SetPlayerProperties{{{"bio", std::string(9 * 1024, 'b')}}});
    EXPECT_TRUE(out.All<PlayerPropertiesChanged>(1).empty());
    s.OnMessage(2, SetPlayerProperties{{{"bio", std::string(1024, 'b')}}});
    EXPECT_EQ(out.All<PlayerPropertiesChanged>(1).size(), 1u);
}

TEST_F(RoomServiceTest, RelayedCallsCarryTheActorOfTheirCallerNotOfTheObject) {
    for (PeerId p : {1, 2, 3}) {
        Connect(p);
    }
    Create(1, "r");
    Join(2, "r");
    service.OnMessage(1, Instantiate{1, "P", {}, 0, 0, false, {}});
    service.OnMessage(2, Instantiate{2, "P", {}, 0, 0, false, {}});
    service.OnMessage(1, Instantiate{3, "Pig Killer", {}, 0, 0, true, {}});
    auto created = out.All<ObjectCreated>(1);
    ASSERT_EQ(created.size(), 3u);
    const uint32_t ofOne = created[0].viewId, ofTwo = created[1].viewId, ofRoom = created[2].viewId;
    out.Clear();

    // Each row pairs a caller with the actor that peers must be told. In three of the four the
    // caller doesn't own the object, so a relay that reported the owner instead would fail.
    struct Call {
        PeerId from;
        int32_t actor;  // what every peer must be told sent it
        uint32_t view;
        bool buffered;
    };
    const Call calls[] = {
        {2, 2, ofOne, true},    // on another player's object
        {1, 1, ofTwo, false},   // the master on another player's object
        {2, 2, ofRoom, false},  // on a room object, not by its controller
        {1, 1, ofOne, false},   // on its own object
    };
    for (const auto& c : calls) {
        service.OnMessage(c.from, Rpc{c.view, "_SetHP", {int32_t{7}}, c.buffered});
    }
    for (PeerId p : {1, 2}) {
        auto got = out.All<RpcEvent>(p);
        // Both peers get all four calls, their own included, and in the order sent, which is why
        // the index into `calls` can be shared.
        ASSERT_EQ(got.size(), std::size(calls)) << "peer " << p;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].sender, calls[i].actor) << "peer " << p << ", call " << i;
            EXPECT_EQ(got[i].viewId, calls[i].view);
        }
    }
    // A later joiner's replay keeps the sender of the buffered call.
    Join(3, "r");
    auto replayed = out.All<RpcEvent>(3);
    // Three of the four calls were not marked as buffered, so the replay holds just the first,
    // made by peer 2 on peer 1's object.
    ASSERT_EQ(replayed.size(), 1u);
    EXPECT_EQ(replayed[0].sender, 2);
    EXPECT_EQ(replayed[0].viewId, ofOne);
}

// A room of two players where peer 2 (actor 2) owns an object with a buffered call on it and
// then loses its connection.
class KeptPlaceTest : public RoomServiceTest {
protected:
    // Leaves a few traces that the tests look for later: a buffered call made before the drop, and
    // a state numbered 700, so that an update numbered 1 after the return is a real restart. The
    // view and the key have to be copied before the clear, since they are read from the inbox.
    void SetUp() override {
        Connect(1);
        Connect(2);
        Create(1, "r", 4);
        Join(2, "r");
        service.OnMessage(2, Instantiate{1, "Player", {}, 0, 0, false, {}});
        view = out.All<ObjectCreated>(2).at(0).viewId;
        service.OnMessage(2, Rpc{view, "_Before", {}, true});
        service.OnMessage(2, State{view, 700, {int32_t{1}}});
        key = out.All<RejoinKey>(2).at(0);
        out.Clear();
    }
    // Passing true marks a lost connection, which can keep the player's place. A plain leave or a
    // closed connection gives it up at once.
    void Drop(PeerId p) { service.OnPeerLeft(p, true); }
    // `p` is the new connection and `actor` the place it asks for; the two numbers are unrelated.
    // The claim is the key that was handed out with that place.
    void Rejoin(PeerId p, int32_t actor, const std::string& claim, const std::string& room = "r") {
        service.OnMessage(p, RejoinRoom{room, actor, claim});
    }
    uint32_t view = 0;
    RejoinKey key;
};

TEST_F(KeptPlaceTest, EveryPlayerIsHandedItsOwnKeyForItsActor) {
    Connect(3);
    Join(3, "r");
    auto third = out.All<RejoinKey>(3);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(key.actor, 2);
    EXPECT_EQ(third[0].actor, 3);
    EXPECT_EQ(key.playerTtlMs, 60000u);
    // The length is checked because the refusal test cuts 16 characters off the front to try a
    // partial key.
    EXPECT_EQ(key.claimKey.size(), 32u);
    EXPECT_NE(key.claimKey, third[0].claimKey);
    EXPECT_TRUE(out.All<RejoinKey>(1).empty()) << "a key goes to its own player only";
}

TEST_F(KeptPlaceTest, ADroppedPlayerComesBackAsItsActorWithItsObjects) {
    Drop(2);
    EXPECT_EQ(out.All<PlayerInactive>(1), std::vector<PlayerInactive>{{2}});
    EXPECT_TRUE(out.All<PlayerLeft>(1).empty());
    EXPECT_TRUE(out.All<ObjectDestroyed>(1).empty()) << "the dropped player's objects stay";
    // The master calls on the absent player's object. It is buffered, so it must reach the owner
    // when it returns.
    service.OnMessage(1, Rpc{view, "_While", {}, true});
    Connect(3);
    Join(3, "r");
    // Three players are listed: peer 1, the kept actor 2 and the joiner. The PlayerInactive
    // message that follows tells the joiner which of them is away.
    EXPECT_EQ(out.All<RoomJoined>(3).at(0).players.size(), 3u) << "the kept player is listed";
    EXPECT_EQ(out.All<PlayerInactive>(3), std::vector<PlayerInactive>{{2}});
    out.Clear();

    Connect(4);
    // One second is left of the default 60, so the place is claimed late but in time.
    Advance(59000);
    Rejoin(4, 2, key.claimKey);
    auto joined = out.All<RoomJoined>(4);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].localActor, 2);
    EXPECT_EQ(out.All<ObjectCreated>(4).size(), 1u);
    EXPECT_EQ(out.All<ObjectCreated>(4).at(0).owner, 2);
    auto calls = out.All<RpcEvent>(4);
    ASSERT_EQ(calls.size(), 1u) << "only the call buffered while it was away";
    EXPECT_EQ(calls[0].method, "_While");
    // The room and its objects come first, then the new key, which marks the end.
    ASSERT_FALSE(out.inbox[4].empty());
    ASSERT_TRUE(std::holds_alternative<RejoinKey>(out.inbox[4].back()));
    auto fresh = std::get<RejoinKey>(out.inbox[4].back());
    EXPECT_EQ(fresh.actor, 2);
    EXPECT_NE(fresh.claimKey, key.claimKey) << "a used key is not used again";
    for (PeerId p : {1, 3}) {
        EXPECT_EQ(out.All<PlayerReturned>(p), std::vector<PlayerReturned>{{2}}) << p;
        EXPECT_TRUE(out.All<PlayerEntered>(p).empty()) << p;
    }
    // It numbers its updates from the start again, and they are relayed.
    service.OnMessage(4, State{view, 1, {int32_t{2}}});
    EXPECT_EQ(out.All<StateEvent>(1).size(), 1u);
    // The old key is spent: dropping again, only the new one claims the place.
    Drop(4);
    Connect(5);
    Rejoin(5, 2, key.claimKey);
    // The refusal doesn't end the connection's chances: the same peer tries again with the right
    // key on the next line and gets in.
    EXPECT_EQ(out.All<OperationFailed>(5).size(), 1u);
    Rejoin(5, 2, fresh.claimKey);
    EXPECT_EQ(out.All<RoomJoined>(5).size(), 1u);
}

TEST_F(KeptPlaceTest, APlayerBackBeforeItsOldConnectionTimedOutTakesItsPlaceOver) {
    Connect(3);
    // There was no Drop, so peer 2 still counts as connected here. The right key is enough to move
    // the place to the new connection.
    Rejoin(3, 2, key.claimKey);
    ASSERT_EQ(out.kicked.size(), 1u);
    EXPECT_EQ(out.kicked[0].first, 2u) << "the stale connection is closed";
    EXPECT_EQ(out.All<RoomJoined>(3).at(0).localActor, 2);
    EXPECT_EQ(out.All<ObjectCreated>(3).size(), 1u);
    EXPECT_TRUE(out.All<PlayerLeft>(1).empty());
    EXPECT_TRUE(out.All<ObjectDestroyed>(1).empty());
    // The stale connection's own end changes nothing any more.
    service.OnPeerLeft(2, true);
    EXPECT_TRUE(out.All<PlayerLeft>(1).empty());
    // Without the key, a connected player's place is not taken.
    Connect(4);
    Rejoin(4, 2, key.claimKey);
    EXPECT_EQ(out.All<OperationFailed>(4).size(), 1u);
    EXPECT_EQ(out.kicked.size(), 1u);
}

TEST_F(KeptPlaceTest, AClaimThatIsNotThePlayersOwnIsRefused) {
    Connect(3);
    Join(3, "r");
    std::string otherKey = out.All<RejoinKey>(3).at(0).claimKey;
    Drop(2);
    std::string wrong = key.claimKey;
    // Picks a character that differs from the present one whatever that is, so the key is wrong in
    // exactly one place.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    struct Case {
        const char* what;
        int32_t actor;
        std::string claim;
        std::string room;
        FailureCode code;
    };
    // The unknown room has a code of its own, while a wrong key and an actor that was never there
    // share one. The prefix case catches a comparison that stops at the end of the shorter text.
    const Case cases[] = {
        {"one character off", 2, wrong, "r", FailureCode::RejoinRefused},
        {"another player's key", 2, otherKey, "r", FailureCode::RejoinRefused},
        {"no key", 2, "", "r", FailureCode::RejoinRefused},
        {"a prefix of the key", 2, key.claimKey.substr(0, 16), "r", FailureCode::RejoinRefused},
        {"a connected player, another key", 3, key.claimKey, "r", FailureCode::RejoinRefused},
        {"a player never in the room", 9, key.claimKey, "r", FailureCode::RejoinRefused},
        {"another room", 2, key.claimKey, "elsewhere", FailureCode::RoomNotFound},
    };
    // Each case gets a new peer, so its inbox holds one failure and can't be confused with the one
    // before. Seven cases use 10 to 16, clear of the 20 and 21 below.
    PeerId stranger = 10;
    for (const auto& c : cases) {
        Connect(stranger);
        Rejoin(stranger, c.actor, c.claim, c.room);
        auto failed = out.All<OperationFailed>(stranger);
        ASSERT_EQ(failed.size(), 1u) << c.what;
        EXPECT_EQ(failed[0].operation, static_cast<uint8_t>(Operation::RejoinRoom)) << c.what;
        EXPECT_EQ(failed[0].code, static_cast<int16_t>(c.code)) << c.what;
        EXPECT_FALSE(failed[0].message.empty()) << c.what;
        EXPECT_TRUE(out.All<RoomJoined>(stranger).empty()) << c.what;
        ++stranger;
    }
    EXPECT_TRUE(out.All<PlayerReturned>(1).empty());
    // A client too old to come back cannot claim a place even with the right key.
    service.OnPeerConnected(20, "test", true, false, false);
    Rejoin(20, 2, key.claimKey);
    EXPECT_EQ(out.All<OperationFailed>(20).size(), 1u);
    // The place is still there for its owner.
    Connect(21);
    Rejoin(21, 2, key.claimKey);
    EXPECT_EQ(out.All<RoomJoined>(21).size(), 1u);
}

TEST_F(KeptPlaceTest, WhenThePlaceIsNotClaimedInTimeThePlayerLeavesAsUsual) {
    Drop(2);
    // The place lasts 60,000 ms. One millisecond before that nothing has happened; at the full
    // time the object goes and the player leaves in the same tick.
    Advance(59999);
    EXPECT_TRUE(out.All<PlayerLeft>(1).empty());
    Advance(1);
    EXPECT_EQ(out.All<ObjectDestroyed>(1), std::vector<ObjectDestroyed>{{view}});
    EXPECT_EQ(out.All<PlayerLeft>(1), std::vector<PlayerLeft>{{2}});
    Connect(3);
    Rejoin(3, 2, key.claimKey);
    auto failed = out.All<OperationFailed>(3);
    ASSERT_EQ(failed.size(), 1u);
    // Peer 1 has kept the room alive, so the late claim fails for the lost place and not for a
    // missing room.
    EXPECT_EQ(failed[0].code, static_cast<int16_t>(FailureCode::RejoinRefused));
    // Its buffered calls went with it.
    Join(3, "r");
    EXPECT_TRUE(out.All<RpcEvent>(3).empty());
    EXPECT_TRUE(out.All<ObjectCreated>(3).empty());
}

TEST_F(KeptPlaceTest, ARoomWhosePlayersAllDroppedWaitsForThemAndTheFirstBackIsMaster) {
    Drop(1);
    // The role moves on when the master drops, not when its kept place runs out.
    EXPECT_EQ(out.All<MasterSwitched>(2), std::vector<MasterSwitched>{{2}});
    Drop(2);
    // The room was created with no empty time of its own, yet it stays with nobody connected
    // because two places are still kept.
    EXPECT_EQ(service.RoomCount(), 1u);
    Connect(3);
    Rejoin(3, 2, key.claimKey);
    auto joined = out.All<RoomJoined>(3);
    ASSERT_EQ(joined.size(), 1u);
    // Actor 1 is the earlier master but is still away, so the first to return holds the role.
    EXPECT_EQ(joined[0].masterActor, 2);
    // The first master never comes back: when its time runs out it leaves, the room stays.
    Advance(60000);
    EXPECT_EQ(out.All<PlayerLeft>(3), std::vector<PlayerLeft>{{1}});
    EXPECT_EQ(service.RoomCount(), 1u);
    // Both gone for good: the room goes with the last kept place.
    Drop(3);
    Advance(59999);
    EXPECT_EQ(service.RoomCount(), 1u);
    Advance(1);
    EXPECT_EQ(service.RoomCount(), 0u);
}

TEST_F(KeptPlaceTest, WhoKeepsAPlaceAndForHowLong) {
    struct Case {
        const char* what;
        bool dropped;         // the connection was lost rather than closed
        int64_t masterTtlMs;  // what the master asks for; -1: nothing
        int64_t keptMs;       // how long the place is kept; 0: the player leaves at once
    };
    const Case cases[] = {
        {"a drop keeps the place for the default time", true, -1, 60000},
        {"closing the connection leaves at once", false, -1, 0},
        {"the master's time", true, 5000, 5000},
        {"no time at all", true, 0, 0},
        {"the longest time the server allows", true, 900000, 300000},
    };
    for (const auto& c : cases) {
        out.Clear();
        PeerId master = 100, player = 101;
        // Using the case text as the room name gives each round a room of its own, and it shows up
        // in failure messages.
        std::string room = c.what;
        Connect(master);
        Connect(player);
        Create(master, room, 4);
        if (c.masterTtlMs >= 0) {
            // Sent before the player joins, so the time is already set when the place is kept.
            service.OnMessage(master, SetPlayerTtl{static_cast<uint32_t>(c.masterTtlMs)});
        }
        Join(player, room);
        service.OnPeerLeft(player, c.dropped);
        if (c.keptMs == 0) {
            EXPECT_EQ(out.All<PlayerLeft>(master).size(), 1u) << c.what;
        } else {
            EXPECT_EQ(out.All<PlayerInactive>(master).size(), 1u) << c.what;
            Advance(c.keptMs - 1);
            EXPECT_TRUE(out.All<PlayerLeft>(master).empty()) << c.what;
            Advance(1);
            EXPECT_EQ(out.All<PlayerLeft>(master).size(), 1u) << c.what;
        }
        // The master closes its connection, which keeps no place, so this round's room goes at
        // once. Otherwise the rooms would pile up towards the fixture's limit of three.
        service.OnPeerLeft(master, false);
        EXPECT_EQ(service.RoomCount(), 1u) << "the fixture's room only; " << c.what;
    }
    // Only the master sets the time.
    out.Clear();
    service.OnMessage(2, SetPlayerTtl{1});
    EXPECT_TRUE(out.All<RejoinKey>(2).empty());
    service.OnMessage(1, SetPlayerTtl{1234});
    // The new time travels in a RejoinKey message, the same kind that hands out a key on joining.
    EXPECT_EQ(out.All<RejoinKey>(2).at(0).playerTtlMs, 1234u) << "players hear the new time";
}

TEST_F(KeptPlaceTest, OlderClientsGetNoKeysAndSeeADroppedPlayerLeaveWhenItsTimeRunsOut) {
    service.OnPeerConnected(30, "test", true, false, false);
    Join(30, "r");
    EXPECT_TRUE(out.All<RejoinKey>(30).empty());
    Drop(2);
    EXPECT_TRUE(out.All<PlayerInactive>(30).empty()) << "a message it cannot read";
    // The older client was told nothing at the drop, so to it the player simply leaves now, a
    // minute later.
    Advance(60000);
    EXPECT_EQ(out.All<PlayerLeft>(30), std::vector<PlayerLeft>{{2}});
    // Its own drop keeps nothing: it could never claim the place.
    Drop(30);
    // Peer 30 was the third to enter, so it is actor 3. The clock isn't moved after its drop: it
    // leaves at once.
    EXPECT_EQ(out.All<PlayerLeft>(1).back().actor, 3);
}

// Uses a service of its own because the fixture connects its peers from one and the same address.
// Here peers 1 to 3 share an address with room for two rooms, and peer 4 comes from another.
TEST(RoomServiceAddressLimits, RoomsPerAddressAndEmptyRoomLifetimeAreBounded) {
    FakeOutbox out;
    ServiceLimits l;
    l.maxRoomsPerAddress = 2;
    l.maxEmptyRoomTtlMs = 5000;
    RoomService s("eu", l, out);
    int64_t now = 0;
    s.Tick(now);
    const std::map<PeerId, std::string> address = {
        {1, "10.0.0.1"}, {2, "10.0.0.1"}, {3, "10.0.0.1"}, {4, "10.0.0.2"}};
    for (const auto& [p, a] : address) {
        s.OnPeerConnected(p, a);
    }
    auto create = [&](PeerId p, const std::string& name, uint32_t ttl) {
        s.OnMessage(p, CreateRoom{name, 0, true, true, ttl, {}, {}, {}});
    };
    // The creator asks for five minutes; the server keeps an empty room five seconds.
    create(1, "kept", 300000);
    ASSERT_EQ(out.All<RoomJoined>(1).size(), 1u);
    EXPECT_EQ(out.All<RoomJoined>(1)[0].emptyRoomTtlMs, 5000u);
    s.OnMessage(1, protocol::LeaveRoom{});
    // The empty room `kept` still counts against the address, so this is the second of two and the
    // next one is refused.
    create(1, "second", 0);
    create(2, "third", 0);
    auto failed = out.All<OperationFailed>(2);
    ASSERT_EQ(failed.size(), 1u) << "a third room from the same address";
    EXPECT_EQ(failed[0].code, static_cast<int16_t>(FailureCode::TooManyRooms));
    EXPECT_EQ(failed[0].message, "Too many rooms from this address");
    create(4, "elsewhere", 0);
    EXPECT_EQ(out.All<RoomJoined>(4).size(), 1u) << "another address is not held back";

    // The empty room goes after five seconds, and with it the address's count.
    now += 4999;
    s.Tick(now);
    // Three rooms are left one millisecond before the end: `kept`, `second` and `elsewhere`. The
    // next tick takes `kept` away and frees a place for `third`.
    EXPECT_EQ(s.RoomCount(), 3u);
    now += 1;
    s.Tick(now);
    EXPECT_EQ(s.RoomCount(), 2u);
    create(2, "third", 0);
    EXPECT_EQ(out.All<RoomJoined>(2).size(), 1u);
    // Leaving a room the last player was in (time to live 0) frees the count at once.
    s.OnMessage(2, protocol::LeaveRoom{});
    // Peer 3 takes the place peer 2 gave up without any tick in between.
    create(3, "fourth", 0);
    EXPECT_EQ(out.All<RoomJoined>(3).size(), 1u);
}

// Peers 10 to 39 each hold one room, and peers 1 and 2 from other addresses are the lobby readers.
// The setup traffic is cleared, so a test sees just what its readers are sent after joining the
// lobby.
class LobbyListTest : public ::testing::Test {
protected:
    // 30 listed rooms of about 4 KB each, from as many addresses; the list is ~120 KB.
    LobbyListTest() : service("eu", Limits(), out) {
        service.Tick(now);
        for (PeerId p = 10; p < 40; ++p) {
            service.OnPeerConnected(p, "10.0.1." + std::to_string(p));
            CreateRoom m;
            m.name = RoomName(p);
            m.visible = true;
            m.open = true;
            m.properties = {{"mapInfo", std::string(4000, 'm')}};
            m.lobbyKeys = {"mapInfo"};
            service.OnMessage(p, std::move(m));
        }
        service.OnPeerConnected(1, "10.0.2.1");
        service.OnPeerConnected(2, "10.0.2.2");
        Advance(100);
        out.Clear();
    }
    static ServiceLimits Limits() {
        ServiceLimits l;
        // A sixth of the list, so a reader whose queue isn't drained gets just the first few rooms
        // of about 4 KB.
        l.lobbyBacklogBytes = 20 * 1024;
        return l;
    }
    // The numbers all have two digits, so the names sort as the numbers do. The test below relies
    // on that to tell which rooms the reader has not reached yet.
    static std::string RoomName(PeerId p) { return "room" + std::to_string(p); }
    void Advance(int64_t ms) {
        now += ms;
        service.Tick(now);
    }
    std::vector<RoomRecord> Records(PeerId p) {
        std::vector<RoomRecord> all;
        for (const auto& list : out.All<RoomList>(p)) {
            all.insert(all.end(), list.rooms.begin(), list.rooms.end());
        }
        return all;
    }

    FakeOutbox out;
    RoomService service;
    int64_t now = 0;
};

TEST_F(LobbyListTest, TheListGoesOutAsTheReaderKeepsUpAndChangesReachWhatItWasSent) {
    // From here on, what is sent to a peer stays in its queue, so the service meets a reader that
    // has stopped until the test empties the queue.
    out.countQueue = true;
    service.OnMessage(1, JoinLobby{});
    EXPECT_EQ(out.All<LobbyJoined>(1).size(), 1u);
    auto first = Records(1);
    ASSERT_FALSE(first.empty());
    ASSERT_LT(first.size(), 30u) << "the whole list was queued for a peer that reads nothing";
    Advance(50);
    EXPECT_EQ(Records(1).size(), first.size()) << "more was queued while the backlog stood";

    // A room already sent and one not sent yet both change; one not sent yet goes.
    const std::string sent = first.front().name;
    const std::string later = RoomName(38);
    // The list goes out in name order, so a name after the last one received belongs to a room
    // still to come.
    ASSERT_GT(later, first.back().name);
    service.OnPeerConnected(3, "10.0.2.3");
    service.OnMessage(3, JoinRoom{sent, {}});
    service.OnPeerConnected(4, "10.0.2.4");
    service.OnMessage(4, JoinRoom{later, {}});
    service.OnMessage(39, protocol::LeaveRoom{});
    Advance(100);
    auto withDelta = Records(1);
    // Exactly one record is added although three rooms changed. The room already sent gets its
    // update despite the backlog; the other two changes are left for the list to show when it
    // reaches them.
    ASSERT_EQ(withDelta.size(), first.size() + 1);
    EXPECT_EQ(withDelta.back().name, sent);
    EXPECT_EQ(withDelta.back().playerCount, 2);

    // The reader catches up: the rest comes, each room once and as it is now.
    for (int i = 0; i < 10; ++i) {
        out.queued[1] = 0;
        Advance(1);
    }
    std::map<std::string, RoomRecord> known;
    for (const auto& r : Records(1)) {
        EXPECT_FALSE(r.removed) << r.name << " was never sent, so its removal is not news";
        // Later records replace earlier ones, as in a client, so the map ends up with each room's
        // latest state.
        known[r.name] = r;
    }
    EXPECT_EQ(known.size(), 29u);
    EXPECT_EQ(known.count(RoomName(39)), 0u);
    EXPECT_EQ(known[later].playerCount, 2);
    EXPECT_EQ(known[sent].playerCount, 2);
    // 29 rooms remain once room39 is gone, and the one extra record is the update sent during the
    // backlog.
    EXPECT_EQ(Records(1).size(), 29u + 1) << "a room was sent twice by the list";

    // Once listed, every change reaches it.
    service.OnMessage(4, protocol::LeaveRoom{});
    out.Clear();
    Advance(100);
    auto after = Records(1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].name, later);
    // Peer 4 has left, so the creator is alone in the room again.
    EXPECT_EQ(after[0].playerCount, 1);
}

TEST_F(LobbyListTest, RepeatedLobbyJoinsCostOneListAndOnlyAFewListsAMinute) {
    // A full list is 30 records and no room changes during this test, so dividing by 30 gives the
    // number of lists sent.
    auto lists = [&] { return Records(1).size() / 30; };
    for (int i = 0; i < 3; ++i) {
        service.OnMessage(1, JoinLobby{});
    }
    EXPECT_EQ(out.All<LobbyJoined>(1).size(), 1u);
    EXPECT_EQ(lists(), 1u) << "joining the lobby it is in sent the list again";
    // Leaving and joining again: a second list at once, then one every five seconds, however
    // often it asks; what it asked for meanwhile comes as one list.
    for (int i = 0; i < 20; ++i) {
        service.OnMessage(1, LeaveLobby{});
        service.OnMessage(1, JoinLobby{});
        Advance(100);
    }
    EXPECT_EQ(lists(), 2u);
    Advance(3000);
    EXPECT_EQ(lists(), 3u);
    Advance(10000);
    EXPECT_EQ(lists(), 3u) << "nothing was owed";
    // Another peer is not held back by the first one's asking.
    service.OnMessage(2, JoinLobby{});
    EXPECT_EQ(Records(2).size(), 30u);
}

// Ten tokens a second with a burst of five, and times in milliseconds. The full bucket gives five
// at once; at 50 ms it holds half a token, which is refused and not lost; at 100 ms it holds one,
// which is taken, so the next try fails.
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
