// Connection causes, protection against hostile peers, state streaming and the local server.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/net/NetHarness.h"
#include "engine/net/RawPeer.h"

#include "support/LoopbackPorts.h"

namespace hf::net::test {
namespace {

using protocol::ConnectToken;

using hf::testing::FreeUdpPort;

// Stays true once a cause has been recorded, because it looks at the collected list and not at the
// client's present state. A test that reconnects the same client therefore waits on the list's
// size instead.
bool Disconnected(TestClient& c) {
    return !c.rec.disconnects.empty();
}

using TransportTest = NetFixture;

// Each case gets a fresh client, runs one action on it and waits for the cause that the action
// leads to.
TEST_F(TransportTest, ReportsTheCauseOfEachKindOfDisconnection) {
    struct Case {
        const char* what;
        std::function<void(TestClient&, NetFixture&)> act;
        DisconnectCause expected;
    };
    uint16_t silentPort = FreeUdpPort();
    const Case cases[] = {
        {"own disconnect", [](TestClient& c, NetFixture&) { c.client.Disconnect(); },
         DisconnectCause::DisconnectByClientLogic},
        {"unknown region", [](TestClient& c, NetFixture&) { c.client.ConnectToRegion("atlantis"); },
         DisconnectCause::InvalidRegion},
        {"nothing listening",
         [silentPort](TestClient& c, NetFixture&) {
             c.client.ConnectToAddress("127.0.0.1", silentPort);
         },
         DisconnectCause::ExceptionOnConnect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestClient client;
        // Only this case needs a connection that is already up. The other two start from a client
        // that never connected, and their action is the attempt itself.
        if (std::string(c.what) == "own disconnect") {
            Connect(client, "Leaver");
        }
        c.act(client, *this);
        ASSERT_TRUE(PumpUntil(
            {&client}, [&] { return Disconnected(client); }, 4000));
        // Comparing the whole list, and not just its first entry, also fails the test when one
        // loss is reported twice.
        EXPECT_EQ(client.rec.disconnects, std::vector<DisconnectCause>{c.expected});
        EXPECT_EQ(client.client.State(), ClientState::Disconnected);
    }
}

TEST_F(TransportTest, OneClientReconnectsAfterEachWayOfLosingItsConnection) {
    TestClient c;
    Connect(c, "Again");
    Create(c, "first");
    // Leaving a room and disconnecting, as the game does after every match.
    ASSERT_TRUE(c.client.LeaveRoom());
    // The room must be left before Disconnect is called, so that the two steps are tested one
    // after the other and not as a single dropped connection.
    ASSERT_TRUE(PumpUntil({&c}, [&] { return c.rec.Has("left"); }));
    c.client.Disconnect();
    ASSERT_TRUE(PumpUntil({&c}, [&] { return c.rec.disconnects.size() == 1; }));
    // Has searches the log, so entries of the first session could satisfy a later wait. The
    // disconnects list is kept on purpose: the next loss is expected to make its size 2.
    c.rec.log.clear();
    Connect(c, "Again");
    Create(c, "second");
    EXPECT_EQ(c.client.CurrentRoom()->name, "second");
    // Actor numbers belong to a room, so the creator of the new room is number 1 again.
    EXPECT_EQ(c.client.LocalActor(), 1);
    EXPECT_TRUE(c.client.Objects().empty()) << "objects of the old room leaked into the new one";

    // After a server restart on another port, too.
    server.reset();
    // The client has to notice the loss before a new server is started. The count is 2 because the
    // earlier Disconnect is still in the list.
    ASSERT_TRUE(PumpUntil({&c}, [&] { return c.rec.disconnects.size() == 2; }));
    StartServer(TestServerConfig());
    c.rec.log.clear();
    Connect(c, "Again");
    EXPECT_EQ(c.client.Region(), "test");
}

// The token carries both the application id and the protocol version. Each case changes just one
// of them, so each refusal can be tied to its own cause.
TEST_F(TransportTest, RefusesTokensOfAnotherApplicationOrVersion) {
    struct Case {
        uint16_t app;
        uint16_t version;
        DisconnectCause expected;
    };
    const Case cases[] = {
        {0x1234, protocol::PROTOCOL_VERSION, DisconnectCause::InvalidAuthentication},
        {protocol::APPLICATION_ID, protocol::PROTOCOL_VERSION + 1,
         DisconnectCause::ExceptionOnConnect},
    };
    for (const auto& c : cases) {
        ClientSettings s = TestClient::Fast();
        s.applicationId = c.app;
        s.protocolVersion = c.version;
        TestClient client(s);
        // A true result means only that the attempt has started. The refusal arrives later, while
        // the client is pumped.
        ASSERT_TRUE(client.client.ConnectToAddress("127.0.0.1", port));
        ASSERT_TRUE(PumpUntil({&client}, [&] { return Disconnected(client); }));
        EXPECT_EQ(client.rec.disconnects.front(), c.expected);
        EXPECT_FALSE(client.rec.Has("master")) << "a refused peer was admitted";
    }
}

TEST_F(TransportTest, ServerShutdownAndServerSilenceHaveTheirOwnCauses) {
    TestClient told, silent;
    Connect(told, "Told");
    server.reset();  // clean shutdown tells the peers
    ASSERT_TRUE(PumpUntil({&told}, [&] { return Disconnected(told); }));
    EXPECT_EQ(told.rec.disconnects.front(), DisconnectCause::DisconnectByServerLogic);

    // The first server is gone, so the second half needs one of its own, and the silent client
    // connects only now.
    StartServer(TestServerConfig());
    Connect(silent, "Silent");
    RoomOptions keepsNoPlace;  // a room that keeps a place would have the client try to return
    keepsNoPlace.playerTtlMs = 0;
    Create(silent, "room", keepsNoPlace);
    server->Abort();  // as if the process died
    // Nobody tells the client this time, so it must run into its own timeout. That is why this
    // wait is longer than the one after the clean shutdown.
    ASSERT_TRUE(PumpUntil(
        {&silent}, [&] { return Disconnected(silent); }, 6000));
    EXPECT_EQ(silent.rec.disconnects.front(), DisconnectCause::ServerTimeout);
}

TEST_F(TransportTest, AClientThatStopsServicingReportsClientTimeout) {
    // The server forgets a peer silent for 500 ms; the client gives up after 600 ms of its own.
    server.reset();
    relay::ServerConfig config = TestServerConfig();
    config.peerTimeoutMs = 500;
    StartServer(config);
    ClientSettings s = TestClient::Fast();
    // The sleep of 2500 ms below exceeds both this limit and the server's 500 ms, so both sides
    // have reason to give up by the time the client is serviced again.
    s.timeoutMs = 600;
    TestClient stalled(s);
    Connect(stalled, "Sleeper");
    RoomOptions keepsNoPlace;
    keepsNoPlace.playerTtlMs = 0;
    Create(stalled, "room", keepsNoPlace);
    // The game's loop hangs: nobody services the connection for longer than the timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_TRUE(PumpUntil(
        {&stalled}, [&] { return Disconnected(stalled); }, 4000));
    // From the client's side this looks much like a server that fell silent. The cause must still
    // name the client, because it was the one that stopped servicing.
    EXPECT_EQ(stalled.rec.disconnects.front(), DisconnectCause::ClientTimeout);
}

TEST_F(TransportTest, AFullServerRefusesWithMaxCcuReached) {
    server.reset();
    relay::ServerConfig config = TestServerConfig();
    // A and B fill both places, which makes C the first peer over the limit.
    config.maxPeers = 2;
    StartServer(config);
    TestClient a, b, c;
    Connect(a, "A");
    Connect(b, "B");
    ASSERT_TRUE(c.client.ConnectToAddress("127.0.0.1", port));
    // A and B are pumped along with C so that they keep their places and stay connected during the
    // wait.
    ASSERT_TRUE(PumpUntil({&a, &b, &c}, [&] { return Disconnected(c); }));
    EXPECT_EQ(c.rec.disconnects.front(), DisconnectCause::MaxCcuReached);
    EXPECT_TRUE(a.rec.disconnects.empty());
}

TEST_F(TransportTest, FlooderIsDisconnectedAndItsRoomCarriesOn) {
    server.reset();
    relay::ServerConfig config = TestServerConfig();
    // With a burst of 100 and 50 more per second, the 500 calls sent below in one go are far over
    // the limit, while the few messages of an ordinary client stay under it.
    config.rates.messagesPerSecond = 50;
    config.rates.messagesBurst = 100;
    StartServer(config);
    TestClient a, b, flooder;
    Connect(a, "Alpha");
    Connect(b, "Bravo");
    Connect(flooder, "Flooder");
    Create(a, "room");
    Join(b, "room");
    Join(flooder, "room");
    std::vector<TestClient*> all{&a, &b, &flooder};
    flooder.client.Instantiate("PlayerCharacter", {}, 0, 0, {});
    // Alpha's record is used to learn the view id, which also shows that the object has reached
    // the room before the flood begins.
    ASSERT_TRUE(PumpUntil(all, [&] { return a.rec.created.size() == 1; }));
    uint32_t view = a.rec.created[0].viewId;

    for (int i = 0; i < 500; ++i) {
        flooder.client.Rpc(view, "_SendChat", {std::string("spam")}, false);
    }
    // Actors are numbered in the order they joined: Alpha is 1, Bravo 2 and the flooder 3.
    ASSERT_TRUE(PumpUntil(all, [&] { return Disconnected(flooder) && a.rec.Has("leave 3"); }));
    EXPECT_EQ(flooder.rec.disconnects.front(), DisconnectCause::DisconnectByOperationLimit);
    // The 5 above the burst of 100 allow for what the rate gives back during the flood: at 50 per
    // second that is 100 ms.
    EXPECT_LE(b.rec.calls.size(), 105u) << "calls past the burst were relayed";
    // The flooder's object has to go with its owner, and exactly once.
    EXPECT_TRUE(a.rec.destroyed.size() == 1 && a.rec.destroyed[0].viewId == view);

    // The others are unaffected and go on talking.
    a.client.Instantiate("PlayerCharacter", {}, 0, 0, {});
    // The created list keeps destroyed objects, so the flooder's object is still entry 0 and
    // Alpha's new one becomes entry 1 on both clients.
    ASSERT_TRUE(PumpUntil({&a, &b},
                          [&] { return a.rec.created.size() == 2 && b.rec.created.size() == 2; }));
    a.client.Rpc(b.rec.created[1].viewId, "_SetReady", {}, false);
    // The call has been sent, but Bravo has not been serviced since, so its count cannot include
    // the call yet.
    size_t before = b.rec.calls.size();
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.rec.calls.size() == before + 1; }));
    EXPECT_TRUE(a.rec.disconnects.empty());
    EXPECT_TRUE(b.rec.disconnects.empty());
}

TEST_F(TransportTest, MalformedMessagesDisconnectOnlyTheirSender) {
    TestClient a;
    Connect(a, "Alpha");
    Create(a, "room");
    // Each entry is raw bytes, since Encode works from well-formed messages and could not produce
    // them.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
        {"unknown type", {0xEE, 1, 2, 3}},
        {"server message", {static_cast<uint8_t>(protocol::MessageType::Welcome), 0, 0}},
        {"truncated join", {static_cast<uint8_t>(protocol::MessageType::JoinRoom), 200, 0, 'r'}},
        {"bad bool", {static_cast<uint8_t>(protocol::MessageType::SetRoomFlags), 7, 1}},
    };
    for (const auto& [what, bytes] : bad) {
        SCOPED_TRACE(what);
        // The server drops the peer in every round, so each case needs a new connection.
        RawPeer raw;
        ASSERT_TRUE(raw.Connect(port));
        raw.Send(protocol::JoinRoom{"room", {}});
        // PumpUntil services only TestClients, so the raw peer is pumped inside the condition.
        ASSERT_TRUE(PumpUntil({&a}, [&] {
            raw.Pump();
            return raw.Last<protocol::RoomJoined>() != nullptr;
        }));
        // The number is copied out at once: Last returns a pointer into the received list, which
        // later pumping may reallocate.
        int32_t actor = raw.Last<protocol::RoomJoined>()->localActor;
        raw.SendBytes(bytes);
        // Both ends are checked: the sender receives the disconnect, and Alpha is told that this
        // very actor left.
        ASSERT_TRUE(PumpUntil({&a}, [&] {
            raw.Pump();
            return raw.disconnectData.has_value() && a.rec.Has("leave " + std::to_string(actor));
        }));
        EXPECT_EQ(*raw.disconnectData,
                  static_cast<uint32_t>(DisconnectCause::DisconnectByServerReasonUnknown));
    }
    // Checked after all the cases, so that a single one of them hurting Alpha is enough to fail.
    EXPECT_TRUE(a.rec.disconnects.empty());
    EXPECT_TRUE(a.client.InRoom());
}

TEST_F(TransportTest, StateReachesOthersWhileSpoofedAndStaleUpdatesAreDropped) {
    TestClient a, b;
    Connect(a, "Alpha");
    Connect(b, "Bravo");
    Create(a, "room");
    RawPeer raw;
    ASSERT_TRUE(raw.Connect(port));
    raw.Send(protocol::JoinRoom{"room", {}});
    Join(b, "room");
    std::vector<TestClient*> ab{&a, &b};
    auto pumpRaw = [&] { raw.Pump(); };

    // The raw peer owns one view; Alpha owns another.
    raw.Send(protocol::Instantiate{7, "PlayerCharacter", {}, 0, 0, false, {}});
    a.client.Instantiate("PlayerCharacter", {}, 0, 0, {});
    // Both objects must exist at Bravo before their ids can be read, and the raw peer has to be
    // serviced meanwhile.
    ASSERT_TRUE(PumpUntil(ab, [&] {
        pumpRaw();
        return b.rec.created.size() == 2;
    }));
    uint32_t rawView = 0, aView = 0;
    // Alpha created the room and is therefore actor 1, so the other object must be the raw peer's.
    // Neither the order of arrival nor the raw peer's own number matters.
    for (const auto& o : b.rec.created) {
        (o.creatorActor == 1 ? aView : rawView) = o.viewId;
    }

    std::vector<int32_t> seen;
    b.client.SetStateObserver(rawView, [&](StateStream& s) {
        int32_t v;
        if (s.ReceiveNext(v)) {
            seen.push_back(v);
        }
    });
    std::vector<Vec2> alphaSeen;
    b.client.SetStateObserver(aView, [&](StateStream& s) {
        Vec2 p;
        float rot;
        // Values are read in the order in which the owner writes them below, first the position
        // and then the rotation. An update counts only when both can be read.
        if (s.ReceiveNext(p) && s.ReceiveNext(rot)) {
            alphaSeen.push_back(p);
        }
    });
    a.client.SetStateObserver(aView, [](StateStream& s) {
        if (s.IsWriting()) {
            s.SendNext(Vec2{3, 4});
            s.SendNext(90.0f);
        }
    });
    ASSERT_TRUE(PumpUntil(ab, [&] { return !alphaSeen.empty(); }));
    EXPECT_EQ(alphaSeen.front(), (Vec2{3, 4}));

    // Sequence 5, then an older 3, then 6: the old one never reaches the observer.
    for (uint16_t seq : {5, 3, 6}) {
        // The value sent equals the sequence number, so the list of seen values shows directly
        // which updates got through.
        raw.Send(protocol::State{rawView, seq, {int32_t{seq}}});
        // Pumping between the sends lets each update arrive before the next one leaves, which
        // keeps the order 5, 3, 6.
        PumpFor(ab, 20);
    }
    ASSERT_TRUE(PumpUntil(ab, [&] { return seen.size() >= 2; }));
    // Some more pumping gives a wrongly accepted update time to show up before the exact
    // comparison.
    PumpFor(ab, 30);
    EXPECT_EQ(seen, (std::vector<int32_t>{5, 6}));

    // Streaming Alpha's view from the raw peer is refused: Bravo never sees its values.
    size_t alphaCount = alphaSeen.size();
    // Alpha stops writing, because its own updates would raise the count and hide whether a
    // spoofed one was let through.
    a.client.SetStateObserver(aView, nullptr);
    PumpFor(ab, 150);  // let Alpha's last updates land
    // Counted again once the stream has run dry; the earlier number may already be out of date.
    alphaCount = alphaSeen.size();
    for (uint16_t seq = 1000; seq < 1010; ++seq) {
        // The high sequence numbers keep these updates from passing for old ones, so it is the
        // wrong owner that gets them refused.
        raw.Send(protocol::State{aView, seq, {Vec2{66, 66}, 0.0f}});
    }
    PumpFor(ab, 100);
    EXPECT_EQ(alphaSeen.size(), alphaCount);
    // Destroying Alpha's view is refused as well.
    raw.Send(protocol::DestroyObject{aView});
    PumpFor(ab, 50);
    EXPECT_NE(b.client.FindObject(aView), nullptr);
    // The raw peer was not serviced during the last waits, so a disconnect sent to it would be
    // noticed only by this call.
    raw.Pump();
    EXPECT_FALSE(raw.disconnectData.has_value()) << "refusals are not protocol errors";
}

TEST_F(TransportTest, ControlledViewsStreamAtTheSendRate) {
    // The client reads this variable as its clock, so time moves only when the test moves it and
    // the count does not depend on the machine's speed.
    double now = 0.0;
    ClientSettings s = TestClient::Fast();
    s.clock = [&now] { return now; };
    TestClient a(s);
    Connect(a, "Alpha");
    Create(a, "room");
    a.client.Instantiate("PlayerCharacter", {}, 0, 0, {});
    ASSERT_TRUE(PumpUntil({&a}, [&] { return a.rec.created.size() == 1; }));
    int writes = 0;
    // Every call is counted without asking IsWriting, since Alpha owns the view and is alone in
    // the room.
    a.client.SetStateObserver(a.rec.created[0].viewId, [&](StateStream& st) {
        ++writes;
        st.SendNext(int32_t{writes});
    });
    struct Case {
        int rate;
        int expected;
    };
    for (const Case c : {Case{10, 10}, Case{20, 20}}) {
        a.client.SetSendRate(c.rate);
        // One service under the new rate lets an update that is already due go out before the
        // count starts from zero.
        a.client.Service();
        writes = 0;
        // One simulated second in 10 ms frames.
        for (int frame = 0; frame < 100; ++frame) {
            now += 0.01;
            a.client.Service();
        }
        // At rate 10 an update is due every 0.1 s, which is every tenth frame and gives 10 in 100
        // frames. Adding up 0.01 rounds, so one more or less is accepted.
        EXPECT_NEAR(writes, c.expected, 1) << "rate " << c.rate;
    }
}

TEST_F(TransportTest, LocalRegionStartsAnEmbeddedServerWhenNothingAnswers) {
    uint16_t freePort = FreeUdpPort();
    // The process id in the name keeps test runs at the same time from sharing a directory.
    auto dir = std::filesystem::temp_directory_path() / ("hf-regions-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a client reads it.
    std::ofstream(dir / "regions.json")
        << R"({"regions":[{"code":"local","host":"127.0.0.1","port":)" << freePort
        << R"(,"embedded":true}]})";
    int started = 0;
    ClientSettings s = TestClient::Fast();
    s.regionsFile = (dir / "regions.json").string();
    // Wraps the real starter only to count how often the client asks for a server.
    s.startLocalServer = [&](const std::string& host, uint16_t p, const std::string& region,
                             std::string* error) -> std::shared_ptr<void> {
        ++started;
        return relay::EmbeddedServer::Starter()(host, p, region, error);
    };
    {
        TestClient first(s);
        ASSERT_TRUE(first.client.ConnectToRegion("LOCAL"));
        ASSERT_TRUE(PumpUntil({&first}, [&] { return first.rec.Has("master"); }));
        // The region was asked for as LOCAL, but the client reports the code as the table spells
        // it.
        EXPECT_EQ(first.client.Region(), "local");
        EXPECT_EQ(started, 1);

        // A second client finds the first one's server answering and starts none.
        TestClient second(s);
        ASSERT_TRUE(second.client.ConnectToRegion("local"));
        // The first client stays alive and is pumped too, since the server it started is the one
        // that has to answer.
        ASSERT_TRUE(PumpUntil({&first, &second}, [&] { return second.rec.Has("master"); }));
        EXPECT_EQ(started, 1);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hf::net::test
