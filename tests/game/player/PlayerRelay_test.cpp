// Two and three headless clients over a real relay started in-process on a loopback port:
// spawning with the instantiation data, streamed movement, versus start, the master-only
// match-control calls, and damage with its impact sound.

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "engine/net/NetHarness.h"
#include "engine/physics/Rigidbody2D.h"

#include "game/network/ChatView.h"
#include "game/player/PlayerHarness.h"

namespace hf::player::test {
namespace {

// Every call a client received, in relay order.
struct CallLog : net::INetCallbacks {
    // Copies of the calls as received, whether or not the character then acted on them. This lets
    // a test prove that a call arrived and was still dropped.
    std::vector<net::RpcCall> calls;
    void OnRpc(const net::RpcCall& c) override { calls.push_back(c); }
    int Count(const std::string& method) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&](const auto& c) { return c.method == method; }));
    }
};

// Fixture for several clients in one process, joined through a real relay. Room connects them,
// SpawnAll gives each a character, and the Pump functions run game frames while real time passes
// for the network. logs[i] belongs to peers[i], and statics such as the input and the character
// events are shared by all peers.
class PlayerRelay : public PlayerWorld {
protected:
    void SetUp() override {
        PlayerWorld::SetUp();
        std::string error;
        // The relay has to run before a peer connects, as Room asks it for its port.
        server = relay::EmbeddedServer::Start(net::test::TestServerConfig(), &error);
        ASSERT_NE(server, nullptr) << error;
    }
    void TearDown() override {
        // The logs are unregistered while the clients still exist and freed only afterwards, so no
        // client keeps a pointer to a freed log. Both sizes limit the loop because a late joiner
        // has no log.
        for (std::size_t i = 0; i < peers.size() && i < logs.size(); ++i)
            peers[i]->client.RemoveCallbackTarget(logs[i].get());
        PlayerWorld::TearDown();
        logs.clear();
        server.reset();
    }

    // Frames with real waiting until done() holds or timeoutMs passes.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000, float dt = 1.0f / 60) {
        // The limit is real time, while dt only sets the game time per frame. A larger dt such as
        // 0.1 therefore gets through the two-second readiness delay in about twenty frames.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            Frame(dt);
            // Tested after the frame, so the condition sees what that frame has just processed.
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void PumpFor(int ms, float dt = 1.0f / 60) {
        // A condition that never holds uses up the full time. Tests call this before checking
        // exact counts, so that surplus calls have time to show up.
        PumpUntil([] { return false; }, ms, dt);
    }

    // n peers in one room; the first created it and is the master client.
    void Room(int n) {
        for (int i = 0; i < n; ++i) {
            Peer& p = AddPeer(net::test::TestClient::Fast());
            // Registered before connecting, so the log misses nothing from the room.
            logs.push_back(std::make_unique<CallLog>());
            p.client.AddCallbackTarget(logs.back().get());
            p.client.SetNickName("Player" + std::to_string(i + 1));
            ASSERT_TRUE(p.client.ConnectToAddress("127.0.0.1", server->Port()));
            ASSERT_TRUE(PumpUntil([&] { return p.client.IsConnectedAndReady(); }));
            if (i == 0) {
                ASSERT_TRUE(p.client.CreateRoom("match", {}));
            } else {
                ASSERT_TRUE(p.client.JoinRoom("match"));
            }
            // Waits until this peer is in the room before the next one connects. This fixes the
            // join order and makes the first peer the master.
            ASSERT_TRUE(PumpUntil([&] { return p.client.InRoom(); }));
        }
        ASSERT_TRUE(peers[0]->client.IsMasterClient());
    }
    // Every peer spawns its character; waits until every peer holds every copy at 100 HP.
    void SpawnAll() {
        for (std::size_t i = 0; i < peers.size(); ++i) {
            // The characters stand three units apart. The last instantiation value is the floor:
            // peers 0, 1 and 2 get floors 0, 1 and 0.
            const float fi = static_cast<float>(i);
            peers[i]->client.Instantiate("PlayerCharacter", {0, 3.0f * fi, 0}, 0.0f, 0,
                                         {30.0f * fi, int32_t(i % 2)});
        }
        // With n peers this covers n times n copies. Hitpoints of 100 show that a copy is
        // initialised and not merely created.
        ASSERT_TRUE(PumpUntil([&] {
            for (const auto& p : peers) {
                const auto all = p->All();
                if (all.size() != peers.size())
                    return false;
                for (PlayerCharacter* c : all) {
                    if (c->hitpoints() != 100)
                        return false;
                }
            }
            return true;
        }));
    }
    // The relay assigns the actor numbers, so tests look them up by peer index instead of assuming
    // them.
    int Actor(std::size_t i) { return peers[i]->client.LocalActor(); }
    // Looks at each copy on each peer, because readiness travels as a call and may reach the peers
    // at different times.
    bool AllReady() {
        for (const auto& p : peers) {
            for (PlayerCharacter* c : p->All()) {
                if (!c->isReady())
                    return false;
            }
        }
        return true;
    }

    std::unique_ptr<relay::EmbeddedServer> server;
    std::vector<std::unique_ptr<CallLog>> logs;
};

TEST_F(PlayerRelay, TwoClientsSpawnWithTheirDataAndSeeEachOtherMove) {
    Room(2);
    SpawnAll();
    for (std::size_t i = 0; i < 2; ++i) {
        for (std::size_t owner = 0; owner < 2; ++owner) {
            PlayerCharacter* c = peers[i]->OwnedBy(Actor(owner));
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->isMine(), i == owner);
            EXPECT_EQ(c->floorIndex, static_cast<int>(owner % 2)) << "peer " << i;
            // Only the owner simulates the character. Elsewhere the body is static and follows the
            // streamed position, so local physics does not push it.
            EXPECT_EQ(c->rigidbodyComponent->bodyType(),
                      i == owner ? Rigidbody2D::BodyType::Dynamic : Rigidbody2D::BodyType::Static);
        }
    }
    // Only the owner announces its character's spawn floor and 100 HP (the other copies apply
    // them from the instantiation data), so each peer receives one of each per character.
    EXPECT_TRUE(PumpUntil([&] {
        return logs[0]->Count(PlayerCharacter::RPC_SET_HP) >= 2 &&
               logs[1]->Count(PlayerCharacter::RPC_SET_HP) >= 2;
    }));
    // The wait above ends at the second call. These extra 100 ms let a wrongly sent third one
    // arrive before the exact counts are checked.
    PumpFor(100);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(logs[i]->Count(PlayerCharacter::RPC_SET_HP), 2);
        EXPECT_EQ(logs[i]->Count(PlayerCharacter::RPC_CHANGE_FLOOR), 2);
        for (const net::RpcCall& c : logs[i]->calls) {
            const PlayerCharacter* target = peers[i]->OwnedBy(c.senderActor);
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(target->view()->viewId, c.viewId) << "sent on the sender's own character";
        }
    }

    // The input is static and shared by both peers, so one assignment moves both characters.
    core::InputManager::movement = {1, 0};
    core::InputManager::mouseData.angle = -90.0f;
    Frames(60);  // one second of game time: both owners walk right
    core::InputManager::movement = {0, 0};
    PlayerCharacter* aOnA = peers[0]->Local();
    PlayerCharacter* aOnB = peers[1]->OwnedBy(Actor(0));
    ASSERT_NE(aOnB, nullptr);
    // Kept for the failure message; the check below compares with the owner's current position, as
    // it may still move slightly after the input stops.
    const Vec2 goal = aOnA->transform().position().XY();
    EXPECT_GT(goal.x, 2.5f) << "the owner moved";
    // The owner's movement reaches this copy over the relay, so it needs time. Position and facing
    // are both required, since a copy could follow the one and miss the other.
    EXPECT_TRUE(PumpUntil([&] {
        return Distance(aOnB->transform().position().XY(), aOnA->transform().position().XY()) <
                   0.01f &&
               std::abs(aOnB->mainTransform->transform().localRotation() + 90.0f) < 0.01f;
    })) << "the other peer's copy reaches the owner's place and facing: at "
        << aOnB->transform().position().x << "," << aOnB->transform().position().y << " rot "
        << aOnB->mainTransform->transform().localRotation() << " target " << aOnB->targetPosition.x
        << "," << aOnB->targetPosition.y << " goal " << goal.x << "," << goal.y;
    // The same check in the other direction: the master's copy of the second peer's character.
    PlayerCharacter* bOnA = peers[0]->OwnedBy(Actor(1));
    EXPECT_TRUE(PumpUntil([&] {
        return Distance(bOnA->transform().position().XY(),
                        peers[1]->Local()->transform().position().XY()) < 0.01f;
    }));
}

TEST_F(PlayerRelay, VersusStartWithThreeReadyCharactersPicksOneEnemyAndClosesTheRoom) {
    Room(3);
    // Set before spawning, so the characters live in a versus match from the start.
    for (const auto& p : peers)
        p->versus = true;
    SpawnAll();
    ASSERT_TRUE(PumpUntil([&] { return AllReady(); }, 8000, 0.1f));
    // Spawning and readiness calls are removed, so the counts below belong to the start alone.
    for (const auto& log : logs)
        log->calls.clear();

    peers[0]->Local()->RPCStartSession();
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& p : peers) {
            for (PlayerCharacter* c : p->All()) {
                if (!c->sessionStarted())
                    return false;
            }
        }
        return true;
    }));
    // Gives a second enemy call time to arrive, which the count of exactly one would reveal.
    PumpFor(200);
    int enemyOwner = 0;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        EXPECT_EQ(logs[i]->Count(PlayerCharacter::RPC_SET_ENEMY), 1) << "peer " << i;
        // The start is sent once for each of the three characters, while the enemy call goes to
        // one character only.
        EXPECT_EQ(logs[i]->Count(PlayerCharacter::RPC_START_SESSION), 3) << "peer " << i;
        EXPECT_TRUE(peers[i]->session.hasStarted);
        std::vector<int> enemies;
        for (PlayerCharacter* c : peers[i]->All()) {
            if (c->isEnemy())
                enemies.push_back(c->owner());
        }
        // ASSERT, because the lines below read enemies[0].
        ASSERT_EQ(enemies.size(), 1u) << "peer " << i;
        if (i == 0)
            enemyOwner = enemies[0];
        EXPECT_EQ(enemies[0], enemyOwner) << "every peer agrees on the enemy";
    }
    // Read on a peer that is not the master, so it shows that the changed room settings have
    // travelled through the relay.
    ASSERT_TRUE(PumpUntil([&] {
        const net::Room* r = peers[1]->client.CurrentRoom();
        return r != nullptr && !r->isOpen && !r->isVisible;
    })) << "the room is closed and hidden";
}

TEST_F(PlayerRelay, MatchControlFromANonMasterIsIgnored) {
    Room(2);
    SpawnAll();
    ASSERT_TRUE(PumpUntil([&] { return AllReady(); }, 8000, 0.1f));
    PlayerCharacter* rogue = peers[1]->Local();
    // The start button does nothing off the master client...
    rogue->RPCStartSession();
    // ...and calls sent anyway are dropped by every receiver.
    NetworkView* v = rogue->view();
    // Sending on the view skips the check inside RPCStartSession, so here the receivers have to
    // refuse.
    v->RPC(PlayerCharacter::RPC_START_SESSION, {});
    v->RPC(PlayerCharacter::RPC_SET_ENEMY, {});
    v->RPC(PlayerCharacter::RPC_RESTART_LEVEL, {});
    // Sent on the master's own character but by the second peer. The right depends on who sends,
    // not on whose character is addressed.
    peers[1]->OwnedBy(Actor(0))->view()->RPC(PlayerCharacter::RPC_START_SESSION, {});
    // Waits for the calls to arrive, so that the unchanged state below means they were refused and
    // not that they are still on the way.
    ASSERT_TRUE(PumpUntil([&] {
        return logs[0]->Count(PlayerCharacter::RPC_RESTART_LEVEL) == 1 &&
               logs[1]->Count(PlayerCharacter::RPC_RESTART_LEVEL) == 1;
    }));
    for (const auto& p : peers) {
        for (PlayerCharacter* c : p->All()) {
            EXPECT_FALSE(c->sessionStarted());
            EXPECT_FALSE(c->isEnemy());
        }
        EXPECT_FALSE(p->session.hasStarted);
    }
    // The restart call arrived on both peers, yet no scene was loaded.
    EXPECT_TRUE(scenesLoaded.empty());

    // The master's start goes through.
    peers[0]->Local()->RPCStartSession();
    // Shows that the refused calls left nothing behind that would block a proper start.
    EXPECT_TRUE(
        PumpUntil([&] { return peers[1]->session.hasStarted && peers[0]->session.hasStarted; }));
}

TEST_F(PlayerRelay, DamageFromAnotherPeerKillsEverywhereWithOneImpactSound) {
    Room(2);
    SpawnAll();
    // Peer 2's character is the enemy (made so by the master), so its strikes count.
    peers[0]->OwnedBy(Actor(1))->RPCSetEnemy();
    // The striking peer and the victim's peer must both know the enemy before the strike, since a
    // receiver accepts damage from another's character only in enemy form.
    ASSERT_TRUE(PumpUntil(
        [&] { return peers[0]->OwnedBy(Actor(1))->isEnemy() && peers[1]->Local()->isEnemy(); }));
    for (const auto& log : logs)
        log->calls.clear();
    std::vector<int> deaths(2, 0);
    // One static event reports deaths from both peers; comparing the client tells which peer's
    // copy died.
    auto sub = PlayerCharacter::onDeath.Subscribe([&](PlayerCharacter* c) {
        for (std::size_t i = 0; i < peers.size(); ++i) {
            if (c->Client() == &peers[i]->client)
                ++deaths[i];
        }
    });
    std::vector<std::string> obituaries;
    auto chatSub = network::ChatView::onCharacterDeath.Subscribe(
        [&](const std::string& nickname) { obituaries.push_back(nickname); });
    // Peer 2 strikes its copy of peer 1's character.
    peers[1]->OwnedBy(Actor(0))->ApplyDamage(250);
    ASSERT_TRUE(PumpUntil(
        [&] { return peers[0]->Local()->isDead() && peers[1]->OwnedBy(Actor(0))->isDead(); }));
    PumpFor(200);
    EXPECT_EQ(deaths, (std::vector<int>{1, 1}));
    EXPECT_EQ(obituaries, (std::vector<std::string>{"Player1", "Player1"}))
        << "each peer's chat names the victim's owner";
    for (std::size_t i = 0; i < 2; ++i) {
        int impacts = 0;
        for (const net::RpcCall& c : logs[i]->calls) {
            // The method is tested first, so the string is read only from a sound call, whose
            // first argument is the sound's name.
            if (c.method == PlayerCharacter::RPC_PLAY_SOUND &&
                std::get<std::string>(c.args.at(0)) == "impact") {
                ++impacts;
                EXPECT_EQ(c.senderActor, Actor(0)) << "sent by the victim's owner";
            }
        }
        // Both peers apply the damage, but only the victim's owner sends the sound, which keeps it
        // to a single call.
        EXPECT_EQ(impacts, 1) << "peer " << i;
        EXPECT_EQ(peers[i]->OwnedBy(Actor(0))->hitpoints(), 0);
    }
    // Both peers write to the same list, so one sound on each makes two.
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "impact"), 2) << "played on both peers";
}

// Calls that a hostile peer sends on a character it does not own, or with arguments that do
// not match the declaration: every peer drops them, nobody's state changes, nothing crashes.
TEST_F(PlayerRelay, CallsWithoutTheRightOrWithBadArgumentsAreDroppedOnEveryPeer) {
    Room(3);
    SpawnAll();
    // Peer 3 is the rogue: not the master, not the owner of peer 2's character, not an enemy.
    PlayerCharacter* victimOnRogue = peers[2]->OwnedBy(Actor(1));
    PlayerCharacter* rogueOnRogue = peers[2]->Local();
    ASSERT_NE(victimOnRogue, nullptr);
    NetworkView* victimView = victimOnRogue->view();
    NetworkView* rogueView = rogueOnRogue->view();
    // A call as it is sent, with the view it is sent on; what names the case in a failure message.
    struct Case {
        const char* what;
        NetworkView* view;
        std::string method;
        net::ValueList args;
    };
    // The first five calls are well formed but address a character the sender does not own. The
    // next two are reserved for the master. The last four use the sender's own character, so only
    // the wrong number or type of arguments can be the reason to drop them.
    const std::vector<Case> cases = {
        {"kill another's character", victimView, PlayerCharacter::RPC_SET_HP, {0, 1}},
        {"set another's hitpoints", victimView, PlayerCharacter::RPC_SET_HP, {0, 0}},
        {"let another escape", victimView, PlayerCharacter::RPC_SET_END, {}},
        {"move another to a floor", victimView, PlayerCharacter::RPC_CHANGE_FLOOR, {0, false}},
        {"hide another", victimView, PlayerCharacter::RPC_SET_HIDE_ID, {5}},
        {"start the match", rogueView, PlayerCharacter::RPC_START_SESSION, {}},
        {"end the match", rogueView, PlayerCharacter::RPC_END_SESSION, {true}},
        {"hitpoints as a float", rogueView, PlayerCharacter::RPC_SET_HP, {0.0f, 1}},
        {"hitpoints without a type", rogueView, PlayerCharacter::RPC_SET_HP, {0}},
        {"hitpoints with an extra value", rogueView, PlayerCharacter::RPC_SET_HP, {0, 1, 7}},
        {"a floor as text", rogueView, PlayerCharacter::RPC_CHANGE_FLOOR, {"1", false}},
    };
    // Counts by sender, so calls from the other two peers do not disturb the result.
    auto fromRogue = [&](std::size_t i) {
        return std::count_if(logs[i]->calls.begin(), logs[i]->calls.end(),
                             [&](const net::RpcCall& c) { return c.senderActor == Actor(2); });
    };
    // Readiness is sent once per character. Waiting for it before the logs are cleared keeps the
    // third peer's own readiness call out of the count.
    ASSERT_TRUE(PumpUntil([&] { return AllReady(); }, 8000, 0.1f));
    for (const auto& log : logs)
        log->calls.clear();
    // Sending must succeed; the refusal is expected on the receiving side.
    for (const Case& c : cases)
        ASSERT_TRUE(c.view->RPC(c.method, c.args)) << c.what;
    const auto expected = static_cast<std::ptrdiff_t>(cases.size());
    ASSERT_TRUE(PumpUntil([&] {
        for (std::size_t i = 0; i < peers.size(); ++i) {
            if (fromRogue(i) < expected)
                return false;
        }
        return true;
    }));
    PumpFor(100);
    for (std::size_t i = 0; i < peers.size(); ++i) {
        // Equality with the eleven cases: each call was received once and none is outstanding, so
        // the state below is final.
        ASSERT_EQ(fromRogue(i), expected) << "peer " << i << " got every call";
        for (PlayerCharacter* c : peers[i]->All()) {
            EXPECT_EQ(c->hitpoints(), 100) << "peer " << i << " actor " << c->owner();
            EXPECT_FALSE(c->isDead());
            EXPECT_FALSE(c->isEnd());
            EXPECT_EQ(c->mHideID, -1);
            // The floor comes from the join order: offsets 0, 1 and 2 give floors 0, 1 and 0. The
            // victim starts on floor 1 and the call asked for floor 0, so an accepted call would
            // show here.
            EXPECT_EQ(c->floorIndex, static_cast<int>((c->owner() - Actor(0)) % 2));
            EXPECT_FALSE(c->sessionStarted());
        }
        EXPECT_FALSE(peers[i]->session.hasStarted);
    }

    // The same damage from the victim's own peer, and the owner's escape, are applied.
    peers[1]->Local()->RPCSetHP(40, PlayerCharacter::HP_DAMAGE);
    // The escape follows the damage on the same character, and both must reach all three peers.
    peers[1]->Local()->RpcEnd();
    EXPECT_TRUE(PumpUntil([&] {
        for (const auto& p : peers) {
            PlayerCharacter* v = p->OwnedBy(Actor(1));
            if (v->hitpoints() != 40 || !v->isEnd())
                return false;
        }
        return true;
    }));
}

// A character in enemy form may strike others, but not heal or set their hitpoints.
TEST_F(PlayerRelay, AnEnemyDealsDamageButCannotSetOrHealOthers) {
    Room(3);
    SpawnAll();
    peers[0]->OwnedBy(Actor(2))->RPCSetEnemy();
    // Each receiver judges a strike by its own copy of the sender, so all three must know the
    // enemy before the calls are sent.
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& p : peers) {
            if (!p->OwnedBy(Actor(2))->isEnemy())
                return false;
        }
        return true;
    }));
    NetworkView* victimOnEnemy = peers[2]->OwnedBy(Actor(1))->view();
    victimOnEnemy->RPC(PlayerCharacter::RPC_SET_HP, {100, PlayerCharacter::HP_HEAL});
    victimOnEnemy->RPC(PlayerCharacter::RPC_SET_HP, {100, PlayerCharacter::HP_SET});
    // The number is the hitpoints left after the strike, not the damage dealt: 100 falls to 70.
    victimOnEnemy->RPC(PlayerCharacter::RPC_SET_HP, {70, PlayerCharacter::HP_DAMAGE});
    victimOnEnemy->RPC(PlayerCharacter::RPC_SET_HP, {90, PlayerCharacter::HP_HEAL});
    EXPECT_TRUE(PumpUntil([&] {
        for (const auto& p : peers) {
            if (p->OwnedBy(Actor(1))->hitpoints() != 70)
                return false;
        }
        return true;
    }));
    // The heal to 90 was sent after the damage, so it could still be on its way when 70 is first
    // seen.
    PumpFor(100);
    for (const auto& p : peers)
        EXPECT_EQ(p->OwnedBy(Actor(1))->hitpoints(), 70) << "the later heal was dropped";
}

TEST_F(PlayerRelay, LateJoinerSeesEarlierReadinessFromTheBufferedCall) {
    Room(1);
    SpawnAll();
    // Readiness has to be sent and done before the late peer exists; since it is sent only once,
    // the newcomer cannot receive it live.
    ASSERT_TRUE(PumpUntil([&] { return AllReady(); }, 8000, 0.1f));
    // Added outside Room, so this peer has no entry in logs.
    Peer& late = AddPeer(net::test::TestClient::Fast());
    late.client.SetNickName("Late");
    ASSERT_TRUE(late.client.ConnectToAddress("127.0.0.1", server->Port()));
    ASSERT_TRUE(PumpUntil([&] { return late.client.IsConnectedAndReady(); }));
    ASSERT_TRUE(late.client.JoinRoom("match"));
    // The copy must exist on the late peer before its readiness can be asked for; the buffered
    // call then needs time of its own to be applied.
    ASSERT_TRUE(PumpUntil([&] { return late.OwnedBy(Actor(0)) != nullptr; }));
    EXPECT_TRUE(PumpUntil([&] { return late.OwnedBy(Actor(0))->isReady(); }, 3000));
}

}  // namespace
}  // namespace hf::player::test
