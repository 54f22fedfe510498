// Offline mode: a one-player room played locally through the same interface.

#include <gtest/gtest.h>

#include "engine/net/NetHarness.h"

namespace hf::net::test {
namespace {

// Runs a client in offline mode with no server behind it and checks that rooms, objects, calls and
// scene loads still report through the recorded callbacks. The fixture switches the mode on before
// its tests, so requests made afterwards queue their results and one Drain, a single Service pass,
// delivers them. Requests that cannot apply are refused at once through their return value. The
// last test stands apart from the fixture: it connects to an embedded server first, then goes
// offline and checks that the same client can open a local room.
class OfflineTest : public ::testing::Test {
protected:
    void SetUp() override {
        c.client.SetOfflineMode(true);
        c.client.SetNickName("Solo");
    }
    void Drain() { c.client.Service(); }
    TestClient c;
};

TEST_F(OfflineTest, CreatingARoomReportsMasterCreatedAndJoinedInOrder) {
    // The scene is requested from inside the created callback, before joined has been reported, so
    // the client must already accept a scene load at that point.
    struct LoadOnCreate : INetCallbacks {
        NetClient* client = nullptr;
        void OnCreatedRoom() override { EXPECT_TRUE(client->LoadScene("GameScene")); }
    } loader;
    loader.client = &c.client;
    c.client.AddCallbackTarget(&loader);
    RoomOptions o;
    o.maxPlayers = 1;
    o.isVisible = false;
    // Offline rooms carry what the wire could not: a whole map in one property.
    std::string world(200 * 1024, 'w');
    o.customRoomProperties = {{"testingWorld", world}, {"mapHash", std::string("")}};
    ASSERT_TRUE(c.client.CreateRoom("singleplayer", o));
    EXPECT_TRUE(c.rec.log.empty()) << "callbacks must wait for Service";
    Drain();
    // The loader lives on this test's stack while the client belongs to the fixture, so it is
    // unregistered before it goes out of scope.
    c.client.RemoveCallbackTarget(&loader);

    // The load was asked for during created yet is logged after joined: it waited its turn in the
    // queue, and the same Service pass still delivered it.
    EXPECT_EQ(c.rec.log,
              (std::vector<std::string>{"master", "created", "joined", "scene GameScene"}));
    ASSERT_TRUE(c.client.InRoom());
    const Room* room = c.client.CurrentRoom();
    EXPECT_EQ(room->name, "singleplayer");
    EXPECT_EQ(room->maxPlayers, 1);
    EXPECT_FALSE(room->isVisible);
    EXPECT_EQ(std::get<std::string>(room->customProperties.at("testingWorld")).size(),
              world.size());
    EXPECT_TRUE(c.client.IsMasterClient());
    ASSERT_NE(c.client.LocalPlayer(), nullptr);
    EXPECT_EQ(c.client.LocalPlayer()->nickName, "Solo");
    EXPECT_TRUE(c.client.LocalPlayer()->isMasterClient);
}

TEST_F(OfflineTest, ObjectsAndCallsGoThroughTheLocalQueueInOrder) {
    ASSERT_TRUE(c.client.CreateRoom("singleplayer", {}));
    Drain();
    uint32_t req = c.client.Instantiate("PlayerCharacter", {1, 2, 0}, 0, 0, {90.0f, int32_t{0}});
    c.client.InstantiateRoomObject("Pig Killer", {4, 4, 0}, 30.0f, 0, {int32_t{1}});
    // Zero is what a refused request returns, as the test without a room shows; a real id is
    // matched to its object through requestId.
    ASSERT_NE(req, 0u);
    EXPECT_TRUE(c.rec.created.empty());
    Drain();
    ASSERT_EQ(c.rec.created.size(), 2u);
    EXPECT_EQ(c.rec.created[0].requestId, req);
    EXPECT_EQ(c.rec.created[0].ownerActor, c.client.LocalActor());
    EXPECT_TRUE(c.rec.created[1].IsRoomObject());
    // Every object is this peer's in offline mode.
    for (const auto& o : c.rec.created) {
        EXPECT_TRUE(c.client.IsMine(o.viewId)) << o.prefabName;
    }

    uint32_t view = c.rec.created[0].viewId;
    // The three calls mix both values of the last flag and two target views, and still run in the
    // order they were made.
    ASSERT_TRUE(c.client.Rpc(view, "_SetReady", {}, true));
    ASSERT_TRUE(c.client.Rpc(view, "_SetHP", {int32_t{100}, int32_t{0}}, false));
    ASSERT_TRUE(c.client.Rpc(c.rec.created[1].viewId, "_SetState", {int32_t{1}}, false));
    EXPECT_TRUE(c.rec.calls.empty()) << "a call ran before Service";
    Drain();
    ASSERT_EQ(c.rec.calls.size(), 3u);
    EXPECT_EQ(c.rec.calls[0].method, "_SetReady");
    EXPECT_EQ(c.rec.calls[1].args, (ValueList{int32_t{100}, int32_t{0}}));
    EXPECT_EQ(c.rec.calls[2].method, "_SetState");
    for (const auto& call : c.rec.calls) {
        EXPECT_EQ(call.senderActor, c.client.LocalActor());
    }

    ASSERT_TRUE(c.client.Destroy(view));
    Drain();
    EXPECT_EQ(c.client.FindObject(view), nullptr);
    EXPECT_FALSE(c.client.Rpc(view, "_SetHP", {}, false)) << "a call on a destroyed view";
}

TEST_F(OfflineTest, LeavingAndDisconnectingReportLikeOnline) {
    ASSERT_TRUE(c.client.CreateRoom("singleplayer", {}));
    Drain();
    ASSERT_TRUE(c.client.LeaveRoom());
    Drain();
    EXPECT_TRUE(c.rec.Has("left"));
    EXPECT_FALSE(c.client.InRoom());
    c.client.Disconnect();
    Drain();
    EXPECT_EQ(c.rec.disconnects,
              std::vector<DisconnectCause>{DisconnectCause::DisconnectByClientLogic});
    // A fresh single-player game works again after that.
    ASSERT_TRUE(c.client.CreateRoom("singleplayer", {}));
    Drain();
    EXPECT_TRUE(c.client.InRoom());
}

TEST_F(OfflineTest, OnlineOperationsAreRefusedWhileOffline) {
    EXPECT_FALSE(c.client.ConnectToRegion("local"));
    EXPECT_FALSE(c.client.JoinLobby());
    EXPECT_FALSE(c.client.LoadScene("GameScene")) << "no room yet";
    EXPECT_EQ(c.client.Instantiate("PlayerCharacter", {}, 0, 0, {}), 0u) << "no room yet";
    Drain();
    // The refusals above show in the return values alone; even after a Service pass no callback
    // reports them.
    EXPECT_TRUE(c.rec.log.empty());
}

TEST(OfflineSwitch, GoingOfflineEndsAnOnlineConnectionWithTheClientsOwnCause) {
    std::string error;
    auto server = relay::EmbeddedServer::Start(TestServerConfig(), &error);
    ASSERT_NE(server, nullptr) << error;
    TestClient c;
    ASSERT_TRUE(c.client.ConnectToAddress("127.0.0.1", server->Port()));
    // The client must be connected before the switch, or there would be no online connection whose
    // end could be reported.
    ASSERT_TRUE(PumpUntil({&c}, [&] { return c.rec.Has("master"); }));
    c.client.SetOfflineMode(true);
    c.client.Service();
    EXPECT_EQ(c.rec.disconnects,
              std::vector<DisconnectCause>{DisconnectCause::DisconnectByClientLogic});
    ASSERT_TRUE(c.client.CreateRoom("singleplayer", {}));
    c.client.Service();
    EXPECT_TRUE(c.client.InRoom());
    EXPECT_TRUE(server->Port() != 0);
}

}  // namespace
}  // namespace hf::net::test
