// A client whose connection drops comes back into its room through the real relay server: its
// actor, its objects and their streamed state are its own again, and the others saw it go
// inactive and come back (or leave, once its time ran out).

#include <memory>

#include "engine/net/NetHarness.h"
#include "engine/net/RawPeer.h"

namespace hf::net::test {
namespace {

using protocol::FailureCode;

// What a character streams: where it stands, its health and what it carries.
struct Character {
    Vec2 position;
    int32_t health = 100;
    std::string items;  // comma-separated item ids
    bool operator==(const Character&) const = default;
};

void Stream(Character& c, StateStream& s) {
    if (s.IsWriting()) {
        s.SendNext(c.position);
        s.SendNext(c.health);
        s.SendNext(c.items);
    } else {
        Character read;
        if (s.ReceiveNext(read.position) && s.ReceiveNext(read.health) &&
            s.ReceiveNext(read.items)) {
            c = read;
        }
    }
}

relay::ServerConfig QuickToNotice() {
    relay::ServerConfig c = TestServerConfig();
    c.peerTimeoutMs = 800;
    return c;
}

class RejoinTest : public NetFixture {
protected:
    void SetUp() override { StartServer(QuickToNotice()); }

    // Host "Alpha" (actor 1) creates the room; "Bravo" (actor 2) joins with its character,
    // which Alpha sees standing where Bravo put it.
    void Begin(TestClient& a, TestClient& b, const RoomOptions& options = {}) {
        Connect(a, "Alpha");
        Connect(b, "Bravo");
        Create(a, "room", options);
        Join(b, "room");
        ASSERT_EQ(b.client.LocalActor(), 2);
        b.client.Instantiate("Player", {}, 0, 0, {});
        ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.rec.created.size() == 1; }));
        view = a.rec.created[0].viewId;
        mine = Character{{3.0f, 4.0f}, 70, "key,torch"};
        b.client.SetStateObserver(view, [this](StateStream& s) { Stream(mine, s); });
        a.client.SetStateObserver(view, [this](StateStream& s) { Stream(seen, s); });
        ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return seen == mine; }));
    }

    uint32_t view = 0;
    Character mine;  // Bravo's own character
    Character seen;  // Bravo's character as Alpha sees it
};

TEST_F(RejoinTest, ADroppedClientComesBackIntoItsOwnCharacter) {
    struct Case {
        const char* what;
        bool autoRejoin;
        bool othersSeeItDropFirst;  // the server notices the drop before the client is back
    };
    const Case cases[] = {
        {"by itself, before the server noticed", true, false},
        {"by hand, after the others saw it drop", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClientSettings settings = TestClient::Fast();
        settings.autoRejoin = c.autoRejoin;
        TestClient a, b(settings);
        Begin(a, b);
        std::vector<TestClient*> ab{&a, &b};

        b.client.DropConnection();
        EXPECT_TRUE(b.client.Rejoining());
        EXPECT_TRUE(b.client.InRoom()) << "the room is kept while coming back";
        if (c.othersSeeItDropFirst) {
            ASSERT_TRUE(PumpUntil(ab, [&] { return a.rec.Has("inactive 2"); }));
            EXPECT_TRUE(a.client.FindPlayer(2)->isInactive);
            EXPECT_TRUE(b.client.Rejoining()) << "no try without the player's word";
            EXPECT_TRUE(b.client.Rejoin());
        }
        ASSERT_TRUE(PumpUntil(ab, [&] { return b.rec.Has("rejoined"); }));
        EXPECT_TRUE(b.rec.Has("lost ServerTimeout"));
        EXPECT_TRUE(b.rec.disconnects.empty());
        EXPECT_EQ(b.client.LocalActor(), 2);
        EXPECT_TRUE(b.client.IsMine(view));
        EXPECT_EQ(b.rec.created.size(), 1u) << "its objects were kept, not made again";
        EXPECT_TRUE(b.rec.destroyed.empty());
        EXPECT_EQ(mine, (Character{{3.0f, 4.0f}, 70, "key,torch"}));

        // The others kept it all the time and hear it is back.
        ASSERT_TRUE(PumpUntil(ab, [&] { return a.rec.Has("returned 2"); }));
        EXPECT_FALSE(a.rec.Has("leave 2"));
        EXPECT_TRUE(a.rec.destroyed.empty());
        EXPECT_FALSE(a.client.FindPlayer(2)->isInactive);
        EXPECT_EQ(seen, mine);
        // Its state streams again from where it is now.
        mine = Character{{5.0f, 6.0f}, 65, "key"};
        ASSERT_TRUE(PumpUntil(ab, [&] { return seen == mine; }));
        // And it is a full member again: its calls reach the room.
        ASSERT_TRUE(b.client.Rpc(view, "_Heal", {}, false));
        ASSERT_TRUE(PumpUntil(ab, [&] { return a.rec.Has("rpc 2 _Heal"); }));
    }
}

TEST_F(RejoinTest, WhatChangedWhileAwayReachesTheReturningClient) {
    ClientSettings settings = TestClient::Fast();
    settings.autoRejoin = false;
    TestClient a, b(settings), c;
    Begin(a, b);
    std::vector<TestClient*> all{&a, &b, &c};
    a.client.Instantiate("Lantern", {}, 0, 0, {});
    ASSERT_TRUE(PumpUntil(all, [&] { return b.rec.created.size() == 2; }));
    uint32_t lantern = b.rec.created[1].viewId;

    b.client.DropConnection();
    ASSERT_TRUE(PumpUntil(all, [&] { return a.rec.Has("inactive 2"); }));
    a.client.Destroy(lantern);
    a.client.InstantiateRoomObject("Crate", {}, 0, 0, {});
    Connect(c, "Charlie");
    Join(c, "room");
    EXPECT_TRUE(c.client.FindPlayer(2)->isInactive) << "a joiner sees who is away";
    c.client.Rpc(view, "_WhileAway", {}, true);
    a.client.LeaveRoom();
    ASSERT_TRUE(PumpUntil(all, [&] { return c.rec.Has("leave 1"); }));

    ASSERT_TRUE(b.client.Rejoin());
    ASSERT_TRUE(PumpUntil(all, [&] { return b.rec.Has("rejoined"); }));
    EXPECT_TRUE(b.rec.Has("destroy " + std::to_string(lantern)));
    EXPECT_TRUE(b.rec.Has("instantiate Crate"));
    EXPECT_TRUE(b.rec.Has("leave 1"));
    EXPECT_TRUE(b.rec.Has("enter 3"));
    EXPECT_TRUE(b.rec.Has("rpc 3 _WhileAway")) << "a call buffered while it was away";
    EXPECT_EQ(b.client.CurrentRoom()->masterClientId, 3);
    EXPECT_TRUE(b.rec.Has("master 3"));
}

TEST_F(RejoinTest, AfterItsTimeTheClientIsRefusedAndTheOthersSawItLeave) {
    // The returning client's own clock stands still, so that it asks after the room's time
    // ran out instead of giving up by itself.
    double frozen = 1000.0;
    ClientSettings settings = TestClient::Fast();
    settings.autoRejoin = false;
    settings.clock = [&frozen] { return frozen; };
    TestClient a, b(settings);
    RoomOptions options;
    options.playerTtlMs = 1000;
    Begin(a, b, options);
    std::vector<TestClient*> ab{&a, &b};

    b.client.DropConnection();
    ASSERT_TRUE(PumpUntil(ab, [&] { return a.rec.Has("inactive 2"); }));
    ASSERT_TRUE(PumpUntil(ab, [&] { return a.rec.Has("leave 2"); }));
    ASSERT_EQ(a.rec.destroyed.size(), 1u) << "its objects go once it has left";
    EXPECT_EQ(a.rec.destroyed[0].viewId, view);

    ASSERT_TRUE(b.client.Rejoin());
    ASSERT_TRUE(PumpUntil(ab, [&] { return !b.rec.disconnects.empty(); }));
    ASSERT_TRUE(b.rec.Has("rejoin failed " + std::to_string(int(FailureCode::RejoinRefused))));
    EXPECT_EQ(b.rec.disconnects[0], DisconnectCause::ServerTimeout);
    EXPECT_FALSE(b.client.InRoom());
    EXPECT_FALSE(b.rec.Has("rejoined"));
}

TEST_F(RejoinTest, AClientGivesUpWhenTheRoomsTimeRunsOutWithoutAnAnswer) {
    TestClient a;
    RoomOptions options;
    options.playerTtlMs = 1500;
    Connect(a, "Alpha");
    Create(a, "room", options);
    server->Abort();  // nothing to come back to
    ASSERT_TRUE(PumpUntil(
        {&a}, [&] { return a.rec.Has("lost ServerTimeout"); }, 6000));
    EXPECT_TRUE(a.client.InRoom());
    ASSERT_TRUE(PumpUntil(
        {&a}, [&] { return !a.rec.disconnects.empty(); }, 4000));
    EXPECT_EQ(a.rec.disconnects[0], DisconnectCause::ServerTimeout);
    EXPECT_FALSE(a.client.InRoom());
    EXPECT_FALSE(a.client.Rejoin()) << "nothing left to come back to";
}

TEST_F(RejoinTest, APlayerWhoQuitsLeavesAtOnceAndKeepsNoPlace) {
    struct Case {
        const char* what;
        bool closesTheGame;  // the client goes away; otherwise it disconnects and stays
    };
    const Case cases[] = {{"disconnects", false}, {"closes the game", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestClient a;
        auto b = std::make_unique<TestClient>();
        Begin(a, *b);
        std::vector<TestClient*> pumped{&a};
        if (c.closesTheGame) {
            b.reset();  // its destructor says goodbye
        } else {
            b->client.Disconnect();
            pumped.push_back(b.get());
        }
        ASSERT_TRUE(PumpUntil(pumped, [&] { return a.rec.Has("leave 2"); }));
        EXPECT_FALSE(a.rec.Has("inactive 2"));
        EXPECT_EQ(a.rec.destroyed.size(), 1u);
        if (b) {
            EXPECT_FALSE(b->client.Rejoin());
            EXPECT_FALSE(b->client.InRoom());
        }
    }
}

TEST_F(RejoinTest, AStrangerWithTheWrongKeyIsRefused) {
    ClientSettings settings = TestClient::Fast();
    settings.autoRejoin = false;
    TestClient a, b(settings);
    Begin(a, b);
    std::vector<TestClient*> ab{&a, &b};
    b.client.DropConnection();
    ASSERT_TRUE(PumpUntil(ab, [&] { return a.rec.Has("inactive 2"); }));

    RawPeer stranger;
    ASSERT_TRUE(stranger.Connect(port));
    stranger.Send(protocol::RejoinRoom{"room", 2, std::string(32, '0')});
    ASSERT_TRUE(PumpUntil(ab, [&] {
        stranger.Pump();
        return stranger.Last<protocol::OperationFailed>() != nullptr;
    }));
    const auto* failed = stranger.Last<protocol::OperationFailed>();
    EXPECT_EQ(failed->code, static_cast<int16_t>(FailureCode::RejoinRefused));
    EXPECT_EQ(failed->operation, static_cast<uint8_t>(protocol::Operation::RejoinRoom));
    EXPECT_NE(failed->message.find("belongs to another client"), std::string::npos)
        << failed->message;
    EXPECT_EQ(stranger.Last<protocol::RoomJoined>(), nullptr);
    EXPECT_FALSE(a.rec.Has("returned 2"));

    // The place is still the player's own.
    ASSERT_TRUE(b.client.Rejoin());
    ASSERT_TRUE(PumpUntil(ab, [&] { return b.rec.Has("rejoined"); }));
}

}  // namespace
}  // namespace hf::net::test
