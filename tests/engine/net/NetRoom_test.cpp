// Rooms, lobby, objects and calls through the real relay server with several real clients.

#include <map>

#include "engine/net/NetHarness.h"

namespace hf::net::test {
namespace {

using protocol::FailureCode;

// The lobby cache as the game keeps it: apply each update in order.
std::map<std::string, RoomInfo> ApplyLists(const std::vector<std::vector<RoomInfo>>& lists) {
    // The cache starts empty, so the lists must hold every update since the lobby was joined. A
    // room that is added, removed and added again ends up present, which is why the order matters.
    std::map<std::string, RoomInfo> cache;
    for (const auto& list : lists) {
        for (const auto& r : list) {
            if (r.removedFromList) {
                cache.erase(r.name);
            } else {
                // The whole entry is replaced, so the latest player count and properties win. The
                // erase above does nothing for a name that is not cached.
                cache[r.name] = r;
            }
        }
    }
    return cache;
}

// Searches the raw updates instead of the final cache, so a room that was listed and removed again
// still counts as mentioned. That makes it fit to prove that a room did not show up at any moment.
bool Mentions(const std::vector<std::vector<RoomInfo>>& lists, const std::string& name) {
    for (const auto& list : lists) {
        for (const auto& r : list) {
            if (r.name == name) {
                return true;
            }
        }
    }
    return false;
}

using RoomTest = NetFixture;

TEST_F(RoomTest, LobbyListsRoomsWithListedPropertiesThenRemovesAndReAddsThem) {
    TestClient watcher, host, other;
    Connect(watcher, "Watcher");
    Connect(host, "Host");
    Connect(other, "Other");
    Lobby(watcher);

    // The three properties and the two listed names overlap in mapName alone: secretKey is set but
    // not listed, and hostName is listed but has no value. The lobby entry checked below therefore
    // holds one property.
    RoomOptions o;
    o.maxPlayers = 4;
    o.customRoomProperties = {
        {"mapName", std::string("Crypt 2")}, {"testingWorld", {}}, {"secretKey", int32_t{7}}};
    o.customRoomPropertiesForLobby = {"mapName", "hostName"};
    Create(host, "crypt", o);
    RoomOptions hidden;
    hidden.isVisible = false;
    Create(other, "secret", hidden);

    auto all = std::vector<TestClient*>{&watcher, &host, &other};
    // The predicate replays the whole update history each time it is asked, so it keeps no state
    // between pumps.
    ASSERT_TRUE(PumpUntil(all, [&] { return ApplyLists(watcher.rec.roomLists).count("crypt"); }));
    RoomInfo listed = ApplyLists(watcher.rec.roomLists)["crypt"];
    EXPECT_EQ(listed.playerCount, 1);
    EXPECT_EQ(listed.maxPlayers, 4);
    // Only lobby-listed keys travel to the lobby; a null value is no value at all.
    EXPECT_EQ(listed.customProperties, (Properties{{"mapName", std::string("Crypt 2")}}));

    // The host leaves; an empty room with no time to live goes from the list.
    ASSERT_TRUE(host.client.LeaveRoom());
    ASSERT_TRUE(
        PumpUntil(all, [&] { return ApplyLists(watcher.rec.roomLists).count("crypt") == 0; }));
    // A removal travels as an entry of its own with the flag set, not as a list that merely lacks
    // the room.
    EXPECT_TRUE(watcher.rec.roomLists.back().back().removedFromList);

    // Created again under the same name, it comes back.
    Create(host, "crypt", o);
    // The history now holds an add, a removal and another add for the same name, so this passes
    // only if the second add came after the removal.
    ASSERT_TRUE(PumpUntil(all, [&] { return ApplyLists(watcher.rec.roomLists).count("crypt"); }));

    // An absence cannot be waited for, so the clients are pumped a little longer to let a wrong
    // listing arrive before the check.
    PumpFor(all, 50);
    EXPECT_FALSE(Mentions(watcher.rec.roomLists, "secret")) << "a private room was listed";

    // The private room is joined by its name and says it is not visible.
    TestClient joiner;
    Connect(joiner, "Joiner");
    Join(joiner, "secret");
    EXPECT_FALSE(joiner.client.CurrentRoom()->isVisible);
    // The two players are Other, who created the room and is still in it, and Joiner.
    EXPECT_EQ(joiner.client.CurrentRoom()->players.size(), 2u);
}

TEST_F(RoomTest, LobbyJoinerGetsTheCurrentListAndPlayerCounts) {
    TestClient host, watcher;
    Connect(host, "Host");
    Connect(watcher, "Watcher");
    Create(host, "first");
    Lobby(watcher);
    // There is no pumping between Lobby and this line, so the test relies on the first list having
    // arrived by the time Lobby returns.
    auto cache = ApplyLists(watcher.rec.roomLists);
    ASSERT_EQ(cache.count("first"), 1u);

    // Joins show in the listed player count.
    std::vector<std::unique_ptr<TestClient>> guests;
    // The guests are held by pointer, so their addresses stay the same while the vector grows.
    // Each join is only requested here; the pump over all clients below carries them through
    // together.
    for (int i = 0; i < 3; ++i) {
        guests.push_back(std::make_unique<TestClient>());
        Connect(*guests.back(), "Guest" + std::to_string(i));
        ASSERT_TRUE(guests.back()->client.JoinRoom("first"));
    }
    std::vector<TestClient*> all{&host, &watcher};
    for (auto& g : guests) {
        all.push_back(g.get());
    }
    // Four is the host plus three guests. If the room were missing, the lookup would add an empty
    // entry to a temporary map, which does no harm to the recorded lists.
    ASSERT_TRUE(PumpUntil(
        all, [&] { return ApplyLists(watcher.rec.roomLists)["first"].playerCount == 4; }));
}

// One refused request: create picks between creating and joining, and room is both the name asked
// for and the text the failure message must contain.
struct RefusalCase {
    const char* what;
    bool create;
    const char* room;
    FailureCode code;
};

TEST_F(RoomTest, RefusesJoinsAndCreatesWithCodeAndMessage) {
    TestClient host, closer, taker;
    Connect(host, "Host");
    Connect(closer, "Closer");
    Connect(taker, "Taker");
    // Two other clients hold the prepared rooms, which leaves the taker outside any room and free
    // to make requests. The limit of one is used up by the creator, so "full" has no place left
    // from the start.
    RoomOptions one;
    one.maxPlayers = 1;
    Create(host, "full", one);
    RoomOptions shut;
    shut.isOpen = false;
    Create(closer, "closed", shut);

    // The room "full" serves two cases: joining it fails for lack of a place, while creating it
    // fails because the name is in use.
    const RefusalCase cases[] = {
        {"missing", false, "nowhere", FailureCode::RoomNotFound},
        {"full", false, "full", FailureCode::RoomFull},
        {"closed", false, "closed", FailureCode::RoomClosed},
        {"duplicate name", true, "full", FailureCode::RoomExists},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Failures pile up over the cases, so each case waits for the count to grow past its own
        // starting value; waiting for a non-empty list would pass at once from the second case on.
        size_t before = taker.rec.failures.size();
        // True means that the request was accepted for sending. The refusal itself comes from the
        // server later, as a callback.
        ASSERT_TRUE(c.create ? taker.client.CreateRoom(c.room, {}) : taker.client.JoinRoom(c.room));
        ASSERT_TRUE(PumpUntil({&taker, &host, &closer},
                              [&] { return taker.rec.failures.size() > before; }));
        EXPECT_EQ(taker.rec.failures.back().first, static_cast<int16_t>(c.code));
        EXPECT_NE(taker.rec.failures.back().second.find(c.room), std::string::npos);
        EXPECT_TRUE(taker.rec.Has(std::string(c.create ? "create failed " : "join failed ") +
                                  std::to_string(static_cast<int>(c.code))));
        // A refusal leaves the client connected and free to try again.
        EXPECT_EQ(taker.client.State(), ClientState::ConnectedToMaster);
    }
    // The refused requests against "full" must not have left a second player behind in it.
    EXPECT_EQ(host.client.CurrentRoom()->players.size(), 1u);
}

TEST_F(RoomTest, MasterMovesToTheNextPlayerWhenTheMasterLeaves) {
    TestClient a, b, c;
    Connect(a, "Alpha");
    Connect(b, "Bravo");
    Connect(c, "Charlie");
    Create(a, "room");
    Join(b, "room");
    Join(c, "room");
    std::vector<TestClient*> all{&a, &b, &c};
    // Actor numbers follow the order of joining: Alpha is 1, Bravo 2 and Charlie 3. Both earlier
    // clients must know Charlie before the handover starts.
    ASSERT_TRUE(PumpUntil(all, [&] { return a.rec.Has("enter 3") && b.rec.Has("enter 3"); }));
    EXPECT_TRUE(a.client.IsMasterClient());
    EXPECT_FALSE(b.client.IsMasterClient());
    EXPECT_EQ(c.client.CurrentRoom()->players.at(1).nickName, "Alpha");

    // The master streams a room object for a while (many updates), then leaves.
    a.client.InstantiateRoomObject("Pig Killer", {}, 0, 0, {int32_t{0}});
    ASSERT_TRUE(
        PumpUntil(all, [&] { return c.rec.created.size() == 1 && b.rec.created.size() == 1; }));
    // A view id is the same on every client, so the id read from Charlie's record also serves to
    // set the observers of Alpha and Bravo.
    uint32_t enemy = c.rec.created[0].viewId;
    std::vector<int32_t> seen;
    // Charlie does not control the object, so this observer only reads. The value is kept only
    // when the read succeeds, since v has no initial value.
    c.client.SetStateObserver(enemy, [&](StateStream& s) {
        int32_t v;
        if (s.ReceiveNext(v)) {
            seen.push_back(v);
        }
    });
    // A high rate lets Alpha send many updates before leaving, so its numbering is well ahead of
    // the one Bravo will start. A receiver that compared the two would drop Bravo's first updates
    // as old.
    a.client.SetSendRate(100);
    a.client.SetStateObserver(enemy, [](StateStream& s) { s.SendNext(int32_t{1}); });
    // Bravo's observer is installed while Alpha is still master, so it has to cope with both
    // directions: it writes nothing until Bravo controls the object.
    b.client.SetStateObserver(enemy, [](StateStream& s) {
        if (s.IsWriting()) {
            s.SendNext(int32_t{2});
        }
    });
    PumpFor(all, 300);
    ASSERT_FALSE(seen.empty());
    // Bravo has an observer too, so a last value of 1 shows that the object's state still comes
    // from the master.
    EXPECT_EQ(seen.back(), 1);

    ASSERT_TRUE(a.client.LeaveRoom());
    ASSERT_TRUE(PumpUntil(all, [&] { return b.rec.Has("master 2") && c.rec.Has("master 2"); }));
    // The new master takes the room object over at once, although its numbering starts anew.
    EXPECT_TRUE(b.client.IsMine(enemy));
    // The explicit time limit is part of the check: Bravo's value has to get through soon, not
    // once its numbering has caught up with Alpha's.
    ASSERT_TRUE(PumpUntil(
        all, [&] { return seen.back() == 2; }, 1000));
    EXPECT_TRUE(b.client.IsMasterClient());
    EXPECT_TRUE(c.client.CurrentRoom()->players.at(2).isMasterClient);
    EXPECT_TRUE(c.rec.Has("leave 1"));
    EXPECT_TRUE(a.rec.Has("left"));
}

TEST_F(RoomTest, LateJoinerGetsInstantiationsAndBufferedCallsInOriginalOrder) {
    TestClient a, b, late;
    Connect(a, "Alpha");
    Connect(b, "Bravo");
    Connect(late, "Late");
    Create(a, "room");
    Join(b, "room");
    std::vector<TestClient*> ab{&a, &b};

    a.client.Instantiate("PlayerCharacter", {1, 2, 0}, 0.0f, 0, {90.0f, int32_t{0}});
    // Waiting between the two instantiations fixes their order in the room. Sent together from two
    // clients, they could be relayed either way round, and the indices used below would not hold.
    ASSERT_TRUE(PumpUntil(ab, [&] { return b.rec.created.size() == 1; }));
    b.client.Instantiate("PlayerCharacter", {3, 4, 0}, 0.0f, 0, {180.0f, int32_t{1}});
    ASSERT_TRUE(PumpUntil(ab, [&] { return a.rec.created.size() == 2; }));
    uint32_t viewA = a.rec.created[0].viewId;
    uint32_t viewB = a.rec.created[1].viewId;
    a.client.InstantiateRoomObject("Pig Killer", {5, 5, 0}, 45.0f, 0, {int32_t{2}});

    // These two calls come from different clients and may be relayed in either order. Waiting for
    // both before the next pair still makes Alpha's _SetReady the first buffered call.
    a.client.Rpc(viewA, "_SetReady", {}, true);
    b.client.Rpc(viewB, "_SetHP", {int32_t{100}, int32_t{0}}, false);
    ASSERT_TRUE(PumpUntil(ab, [&] { return a.rec.calls.size() == 2 && b.rec.calls.size() == 2; }));
    b.client.Rpc(viewB, "_SetReady", {}, true);
    a.client.Rpc(viewA, "_PlaySound", {std::string("door"), Vec3{1, 2, 3}, true, false}, true);
    ASSERT_TRUE(PumpUntil(ab, [&] { return a.rec.calls.size() == 4 && b.rec.calls.size() == 4; }));

    Join(late, "room");
    std::vector<TestClient*> all{&a, &b, &late};
    ASSERT_TRUE(PumpUntil(all, [&] { return late.rec.calls.size() == 3; }));
    // Three calls are expected, so the wait above could end just before a wrongly replayed fourth
    // one. The extra pumping gives it time to show.
    PumpFor(all, 30);

    ASSERT_EQ(late.rec.created.size(), 3u);
    EXPECT_EQ(late.rec.created[0].prefabName, "PlayerCharacter");
    EXPECT_EQ(late.rec.created[0].ownerActor, 1);
    EXPECT_EQ(late.rec.created[0].instantiationData, (ValueList{90.0f, int32_t{0}}));
    EXPECT_EQ(late.rec.created[1].ownerActor, 2);
    EXPECT_EQ(late.rec.created[2].prefabName, "Pig Killer");
    EXPECT_TRUE(late.rec.created[2].IsRoomObject());
    EXPECT_FLOAT_EQ(late.rec.created[2].rotation, 45.0f);
    // A room object still records the actor that created it, here Alpha.
    EXPECT_EQ(late.rec.created[2].creatorActor, 1);

    // Only buffered calls are replayed, in the order the room saw them relayed, with their
    // original senders and arguments.
    std::vector<RpcCall> buffered;
    // The expected order is taken from what Alpha received, because the second pair of calls also
    // raced. Four calls less the unbuffered _SetHP leaves three.
    for (const auto& call : a.rec.calls) {
        if (call.method != "_SetHP") {
            buffered.push_back(call);
        }
    }
    ASSERT_EQ(late.rec.calls.size(), 3u);
    for (size_t i = 0; i < buffered.size(); ++i) {
        EXPECT_EQ(late.rec.calls[i].method, buffered[i].method) << i;
        EXPECT_EQ(late.rec.calls[i].senderActor, buffered[i].senderActor) << i;
        EXPECT_EQ(late.rec.calls[i].args, buffered[i].args) << i;
    }
    EXPECT_EQ(late.rec.calls[0].method, "_SetReady");
    EXPECT_EQ(late.rec.calls[0].senderActor, 1);
    // Objects arrive before the calls made on them.
    auto joined = std::find(late.rec.log.begin(), late.rec.log.end(), "joined");
    // The log entry names the sender, so this finds Alpha's _SetReady and not the one Bravo sent.
    auto firstCall = std::find(late.rec.log.begin(), late.rec.log.end(), "rpc 1 _SetReady");
    auto lastObject = std::find(late.rec.log.begin(), late.rec.log.end(), "instantiate Pig Killer");
    // The replay follows the joined callback, so a joiner is already in the room when its objects
    // appear.
    EXPECT_LT(joined, lastObject);
    EXPECT_LT(lastObject, firstCall);
    EXPECT_FALSE(late.client.IsMine(viewA));
    EXPECT_TRUE(a.client.IsMine(late.rec.created[2].viewId)) << "the master controls room objects";
}

TEST_F(RoomTest, LeaverObjectsAndBufferedCallsGoButRoomObjectsStay) {
    TestClient a, b, late;
    Connect(a, "Alpha");
    Connect(b, "Bravo");
    Connect(late, "Late");
    Create(a, "room");
    Join(b, "room");
    std::vector<TestClient*> ab{&a, &b};
    b.client.Instantiate("PlayerCharacter", {}, 0.0f, 0, {});
    ASSERT_TRUE(PumpUntil(ab, [&] { return a.rec.created.size() == 1; }));
    // Alpha has seen just one object so far, so index 0 is Bravo's; the room object created next
    // gets index 1.
    uint32_t viewB = a.rec.created[0].viewId;
    b.client.Rpc(viewB, "_SetReady", {}, true);
    a.client.InstantiateRoomObject("Pig Killer", {}, 0.0f, 0, {int32_t{0}});
    ASSERT_TRUE(
        PumpUntil(ab, [&] { return a.rec.created.size() == 2 && a.rec.calls.size() == 1; }));
    uint32_t roomView = a.rec.created[1].viewId;
    // A buffered call on the room object from the leaver goes with the leaver too.
    b.client.Rpc(roomView, "_PlaySound", {std::string("x"), Vec3{}, false, false}, true);
    ASSERT_TRUE(PumpUntil(ab, [&] { return a.rec.calls.size() == 2; }));

    ASSERT_TRUE(b.client.LeaveRoom());
    // Exactly one object goes with Bravo, and the checks below confirm that it is Bravo's own and
    // that the room object survived.
    ASSERT_TRUE(PumpUntil(ab, [&] { return a.rec.destroyed.size() == 1 && a.rec.Has("leave 2"); }));
    EXPECT_EQ(a.rec.destroyed[0].viewId, viewB);
    EXPECT_EQ(a.client.FindObject(viewB), nullptr);
    EXPECT_NE(a.client.FindObject(roomView), nullptr);

    Join(late, "room");
    std::vector<TestClient*> all{&a, &b, &late};
    ASSERT_TRUE(PumpUntil(all, [&] { return late.rec.created.size() == 1; }));
    // The wait ends with the first object, so a little more pumping lets surplus objects or calls
    // arrive before the counts are checked again.
    PumpFor(all, 30);
    ASSERT_EQ(late.rec.created.size(), 1u);
    EXPECT_EQ(late.rec.created[0].viewId, roomView);
    // Both of Bravo's calls were buffered, one on its own object and one on the room object. An
    // empty list therefore means they were dropped when Bravo left.
    EXPECT_TRUE(late.rec.calls.empty());
}

TEST_F(RoomTest, CallsReachEveryoneIncludingTheSenderInOneRelayOrder) {
    TestClient a, b, c;
    Connect(a, "Alpha");
    Connect(b, "Bravo");
    Connect(c, "Charlie");
    Create(a, "room");
    Join(b, "room");
    Join(c, "room");
    std::vector<TestClient*> all{&a, &b, &c};
    a.client.Instantiate("PlayerCharacter", {}, 0, 0, {});
    b.client.Instantiate("PlayerCharacter", {}, 0, 0, {});
    ASSERT_TRUE(PumpUntil(all, [&] {
        return a.rec.created.size() == 2 && b.rec.created.size() == 2 && c.rec.created.size() == 2;
    }));
    uint32_t va = 0, vb = 0;
    // The two instantiations raced, so their positions in the record are not fixed; the creator
    // tells which view belongs to whom.
    for (const auto& o : a.rec.created) {
        (o.creatorActor == 1 ? va : vb) = o.viewId;
    }
    // Zero is the starting value, so it would mean that no object from that creator was found.
    ASSERT_NE(va, 0u);
    ASSERT_NE(vb, 0u);

    for (int i = 0; i < 20; ++i) {
        a.client.Rpc(va, "_Interact", {int32_t{i}, Vec2{1, 2}, std::string("Open Door")}, false);
        b.client.Rpc(vb, "_SetHideID", {int32_t{i}}, false);
        // The first check is the strictest: at i = 0 the limit is 1 and nothing has been serviced,
        // so a single call handled locally fails it. At i = 5 twelve calls have been made and at
        // most ten may have run, the number made in earlier turns.
        if (i % 5 == 0) {
            EXPECT_TRUE(a.rec.calls.size() < static_cast<size_t>(2 * i + 1))
                << "a call was handled locally instead of coming back from the server";
        }
        a.client.Service();
        b.client.Service();
    }
    // Twenty turns with two calls each make 40, and each client, senders included, must receive
    // them all.
    ASSERT_TRUE(PumpUntil(all, [&] {
        return a.rec.calls.size() == 40 && b.rec.calls.size() == 40 && c.rec.calls.size() == 40;
    }));
    // Turns each call into a key such as "1_Interact0", from sender, method and turn number, so
    // that two clients' sequences can be compared. The first argument must be an int32, as it is
    // for both methods used here.
    auto order = [](const Recorder& r) {
        std::vector<std::string> seq;
        for (const auto& call : r.calls) {
            seq.push_back(std::to_string(call.senderActor) + call.method +
                          std::to_string(std::get<int32_t>(call.args[0])));
        }
        return seq;
    };
    // How the two senders interleave is left open; what matters is that the three clients saw the
    // same sequence.
    EXPECT_EQ(order(a.rec), order(b.rec));
    EXPECT_EQ(order(a.rec), order(c.rec));
    // Each sender's calls keep their own order and carry the sender the server stamped.
    int lastA = -1;
    for (const auto& call : c.rec.calls) {
        if (call.method == "_Interact") {
            EXPECT_EQ(call.senderActor, 1);
            // Starting from -1, the first call must carry 0, the next 1 and so on, so a lost,
            // repeated or swapped call fails here.
            EXPECT_EQ(std::get<int32_t>(call.args[0]), lastA + 1);
            lastA = std::get<int32_t>(call.args[0]);
        } else {
            EXPECT_EQ(call.senderActor, 2);
        }
    }
}

TEST_F(RoomTest, MasterSceneLoadTakesEveryPeerAndJoinersFollow) {
    TestClient a, b, late;
    Connect(a, "Alpha");
    Connect(b, "Bravo");
    Connect(late, "Late");
    struct LoadOnCreate : INetCallbacks {
        NetClient* client = nullptr;
        void OnCreatedRoom() override { client->LoadScene("GameScene"); }
    } loader;
    loader.client = &a.client;
    a.client.AddCallbackTarget(&loader);
    Create(a, "room");
    ASSERT_TRUE(PumpUntil({&a}, [&] { return a.rec.scenes.size() == 1; }));
    // The loader is destroyed before the client, as it was declared later, so it has to be
    // unregistered while it still exists.
    a.client.RemoveCallbackTarget(&loader);
    EXPECT_EQ(a.rec.scenes[0], "GameScene");
    auto created = std::find(a.rec.log.begin(), a.rec.log.end(), "created");
    auto joined = std::find(a.rec.log.begin(), a.rec.log.end(), "joined");
    auto scene = std::find(a.rec.log.begin(), a.rec.log.end(), "scene GameScene");
    // The load is requested inside the created callback but reported after joined, the same order
    // as in offline mode.
    EXPECT_LT(created, joined);
    EXPECT_LT(joined, scene);

    Join(b, "room");
    // Bravo was not in the room when the scene was loaded, so it has to learn the current scene as
    // part of joining.
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.rec.scenes.size() == 1; }));
    EXPECT_EQ(b.rec.scenes[0], "GameScene");
    EXPECT_EQ(b.client.CurrentScene(), "GameScene");

    // Only the master may load; the others' requests change nothing.
    EXPECT_FALSE(b.client.LoadScene("MenuScene"));
    a.client.LoadScene("OtherScene");
    // The second scene being OtherScene also shows that Bravo's refused MenuScene request did not
    // slip in between.
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.rec.scenes.size() == 2; }));
    EXPECT_EQ(b.rec.scenes[1], "OtherScene");
    Join(late, "room");
    ASSERT_TRUE(PumpUntil({&a, &b, &late}, [&] { return late.rec.scenes.size() == 1; }));
    // The first scene Late hears of is the latest one; the earlier GameScene is not replayed.
    EXPECT_EQ(late.rec.scenes[0], "OtherScene");
}

TEST_F(RoomTest, PropertiesAndNicknamesReachTheRoom) {
    TestClient a, b;
    Connect(a, "Alpha");
    Connect(b, "Bravo");
    // Set before any room is joined, so the value has to travel with the join and be there when
    // Alpha hears of Bravo.
    b.client.SetLocalPlayerProperties({{"ready", false}});
    Create(a, "room");
    Join(b, "room");
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return a.rec.Has("enter 2"); }));
    EXPECT_EQ(a.client.FindPlayer(2)->customProperties.at("ready"), Value(false));
    EXPECT_EQ(a.client.FindPlayer(2)->nickName, "Bravo");

    b.client.SetLocalPlayerProperties({{"ready", true}});
    a.client.SetRoomProperties({{"mapHash", std::string("abc")}});
    // Two changes from two clients are awaited together, as they may arrive in either order. The
    // ready key exists since the join, so at() is fine, while mapHash is new to the room and has
    // to be counted.
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
        return a.client.FindPlayer(2)->customProperties.at("ready") == Value(true) &&
               b.client.CurrentRoom()->customProperties.count("mapHash") == 1;
    }));
    // The master closes and hides the room; nobody else may.
    EXPECT_FALSE(b.client.SetRoomFlags(false, false));
    ASSERT_TRUE(a.client.SetRoomFlags(false, false));
    // Both flags were set by one call, so once the closed state has arrived the visibility is
    // checked without another wait.
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !b.client.CurrentRoom()->isOpen; }));
    EXPECT_FALSE(b.client.CurrentRoom()->isVisible);
}

}  // namespace
}  // namespace hf::net::test
