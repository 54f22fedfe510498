// Hitpoints, death, enemy form, escape, readiness and the match-control calls, offline.

#include <gtest/gtest.h>

#include "game/player/PlayerHarness.h"

namespace hf::player::test {
namespace {

// Fixture for one offline character. A test brings it into a state, calls Record, and then
// compares the logged lines with an expected list, which checks the order of the events as well as
// their presence.
class PlayerLifecycle : public PlayerWorld {
protected:
    // Does not wait for readiness or start a match; hitpoints, escape and the enemy form work
    // without either. Tests that need a running match add the frames themselves.
    PlayerCharacter* SpawnOffline() {
        Peer& peer = OfflinePeer();
        return Spawn(peer);
    }
    // Events of one character, as lines in order.
    void Record() {
        // These events are static and not tied to one character. The log is clear to read because
        // a test here spawns a single one.
        subs += PlayerCharacter::onChangeHP.Subscribe(
            [this](PlayerCharacter*, int hp) { log.push_back("hp " + std::to_string(hp)); });
        subs += PlayerCharacter::onDamage.Subscribe(
            [this](PlayerCharacter*) { log.push_back("damage"); });
        subs +=
            PlayerCharacter::onHeal.Subscribe([this](PlayerCharacter*) { log.push_back("heal"); });
        subs += PlayerCharacter::onDeath.Subscribe(
            [this](PlayerCharacter*) { log.push_back("death"); });
    }
    std::vector<std::string> log;
    // Declared after log, so it is destroyed before it: the callbacks it holds write into log.
    SubscriptionSet subs;
};

// The value is the new absolute hitpoints, not an amount to add or remove. Type 0 is a plain set,
// 1 is damage and 2 is a heal, as the events in the rows show.
struct HpCase {
    const char* name;
    int start;
    int value;
    int type;
    std::vector<std::string> events;
    bool dead;
};

class PlayerHitpoints : public PlayerLifecycle, public ::testing::WithParamInterface<HpCase> {};

TEST_P(PlayerHitpoints, ClampsRaisesTheTypeEventAndKills) {
    const HpCase& c = GetParam();
    PlayerCharacter* p = SpawnOffline();
    ASSERT_NE(p, nullptr);
    // Sets the starting hitpoints and lets a frame deliver them before Record, so that this
    // preparation leaves no lines in the log.
    p->RPCSetHP(c.start, PlayerCharacter::HP_SET);
    Frame();
    Record();
    // Removes sounds from spawning and preparation, so the count below covers the tested call
    // alone.
    sounds.clear();
    p->RPCSetHP(c.value, c.type);
    Frames(2);
    EXPECT_EQ(log, c.events);
    EXPECT_EQ(p->isDead(), c.dead);
    // The impact sound belongs to damage only; SetToZeroKills ends in death too, yet must stay
    // silent.
    const int expectedSounds = c.type == PlayerCharacter::HP_DAMAGE ? 1 : 0;
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "impact"), expectedSounds);
}

// Values outside 0 to 100 are clamped before the event: 100 - 250 = -150 is reported as 0, and 95
// + 20 = 115 as 100. The hitpoint event comes first, then the one for the type, and death last.
INSTANTIATE_TEST_SUITE_P(
    Player, PlayerHitpoints,
    ::testing::Values(
        HpCase{"DamageOverkill", 100, 100 - 250, 1, {"hp 0", "damage", "death"}, true},
        HpCase{"HealClampsAt100", 95, 95 + 20, 2, {"hp 100", "heal"}, false},
        HpCase{"PlainSet", 100, 40, 0, {"hp 40"}, false},
        HpCase{"SetToZeroKills", 100, 0, 0, {"hp 0", "death"}, true},
        HpCase{"DamageKeepsAlive", 100, 65, 1, {"hp 65", "damage"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerLifecycle, ApplyDamageUsesTheAttackerCopyAndShakesTheLocalVictim) {
    PlayerCharacter* p = SpawnOffline();
    ASSERT_NE(p, nullptr);
    std::vector<float> shakes;
    // The handle stays in a local variable to keep the callback for the whole test. shakes is
    // declared before it and so outlives it.
    auto shakeSub =
        PlayerCharacter::onCameraShake.Subscribe([&](PlayerCharacter*, float s, Vec2, float range) {
            shakes.push_back(s);
            EXPECT_FLOAT_EQ(range, 100.0f);
        });
    // Both calls read 100 and send 100 - 30 = 70, so the second does not lower the result to 40.
    // The shake is raised per call, which is why two are expected.
    p->ApplyDamage(30);
    p->ApplyDamage(30);  // same frame: both computed from the copy's 100
    Frames(2);
    EXPECT_EQ(p->hitpoints(), 70) << "each update carries an absolute value; the last wins";
    EXPECT_EQ(shakes, (std::vector<float>{0.4f, 0.4f}));
}

TEST_F(PlayerLifecycle, DeadCharacterSendsNoFurtherHitpoints) {
    PlayerCharacter* p = SpawnOffline();
    ASSERT_NE(p, nullptr);
    p->ApplyDamage(250);
    Frames(2);
    ASSERT_TRUE(p->isDead());
    // Recording starts after the death, so any line in the log would come from the two calls
    // below.
    Record();
    p->ApplyDamage(10);
    // A heal to full must not revive a dead character.
    p->RPCSetHP(100, PlayerCharacter::HP_HEAL);
    Frames(2);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(p->hitpoints(), 0);
    EXPECT_TRUE(p->IsDead());
}

TEST_F(PlayerLifecycle, EscapedCharacterCountsAsDeadForEnemies) {
    PlayerCharacter* p = SpawnOffline();
    ASSERT_NE(p, nullptr);
    int ends = 0;
    auto sub = PlayerCharacter::onEnd.Subscribe([&](PlayerCharacter*) { ++ends; });
    p->RpcEnd();
    Frames(2);
    EXPECT_TRUE(p->isEnd());
    EXPECT_FALSE(p->isDead());
    // The two spellings are different methods: isDead reports a death by hitpoints, while IsDead
    // is also true for a character that has escaped.
    EXPECT_TRUE(p->IsDead());
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(p->mainTransform->activeSelf());
    EXPECT_FALSE(p->canMove());
}

TEST_F(PlayerLifecycle, ReadinessIsSentOnceTwoSecondsAfterTheFirstFrame) {
    Peer& peer = OfflinePeer();
    int ready = 0;
    auto sub = PlayerCharacter::onReady.Subscribe([&](PlayerCharacter*) { ++ready; });
    PlayerCharacter* p = Spawn(peer);  // three frames of 1/60 s
    ASSERT_NE(p, nullptr);
    Frames(10, 0.1f);  // about 1.05 s since the first frame
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(p->isReady());
    Frames(9, 0.1f);  // past 2 s, plus the frame that delivers the call
    // The frames add up to 1.05 + 0.9 + 0.2 = 2.15 s, just past the two-second delay.
    Frames(2, 0.1f);
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(p->isReady());
    EXPECT_TRUE(p->okReady);
    // Four more seconds, long enough for a repeated two-second timer to fire again.
    Frames(40, 0.1f);
    EXPECT_EQ(ready, 1) << "readiness is sent once";
}

TEST_F(PlayerLifecycle, EnemyTransformMovesToTheVersusSpawnAndResetsSneak) {
    PlayerCharacter* p = SpawnOffline();
    ASSERT_NE(p, nullptr);
    AddWorld();
    GameObject& spawnerObject = GameObject::Create("Versus Spawner");
    // Far from the character's place near the origin, so a position close to x = 110 can only come
    // from the move.
    spawnerObject.transform().SetPosition({110, 5, 0});
    auto& spawner = spawnerObject.AddComponent<world::EnemySpawner>();
    spawner.spawnPointData.floor = 1;
    // The spawn type decides whether the transformation uses this spawner; without a versus
    // spawner the character stays where it is, as the next test shows.
    spawner.spawnPointData.spawnType = mapdata::EnemySpawnPoint::SpawnType::VersusMode;
    std::vector<int> shown;
    auto floorSub =
        world::WorldManager::onFloorIndexChange.Subscribe([&](int f) { shown.push_back(f); });
    int dropped = 0;
    auto dropSub = PlayerCharacter::onDropAllItems.Subscribe([&](PlayerCharacter*) { ++dropped; });
    int transformed = 0;
    auto sub =
        PlayerCharacter::onEnemyTransform.Subscribe([&](PlayerCharacter*) { ++transformed; });
    // Sneaking is switched on first, otherwise its reset could not be seen. The sounds are cleared
    // afterwards, so the list holds what the transformation plays.
    p->HandleSetSneak(true);
    sounds.clear();
    p->RPCSetEnemy();
    Frames(3);
    EXPECT_TRUE(p->isEnemy());
    EXPECT_EQ(transformed, 1);
    EXPECT_EQ(dropped, 1);
    // Exactly one floor change may reach the view; a repeated announcement would make the list
    // longer.
    EXPECT_EQ(shown, std::vector<int>{1}) << "the local view follows to the spawner's floor";
    EXPECT_EQ(p->floorIndex, 1);
    EXPECT_NEAR(p->transform().position().x, 110.0f, 0.2f);
    EXPECT_FALSE(p->isSneaking);
    EXPECT_EQ(sounds, std::vector<std::string>{p->data.audioSpawn});
    // The enemy's hurtbox is switched off as part of the transformation.
    EXPECT_FALSE(p->hurtboxCollider->IsEnabled());
    // The enemy form has no flashlight and cannot sneak.
    p->RPCSetFlashlight(true);
    p->RPCSetSneak(true);
    Frames(2);
    EXPECT_FALSE(p->isFlashlightOn);
    EXPECT_FALSE(p->isSneaking);
}

TEST_F(PlayerLifecycle, EnemyWithoutAVersusSpawnStaysWhereItStood) {
    PlayerCharacter* p = SpawnOffline();
    ASSERT_NE(p, nullptr);
    // Away from the origin, so that a wrong move to the default position would be noticed.
    p->transform().SetPosition({2, 2, 0});
    Frame();
    sounds.clear();
    p->RPCSetEnemy();
    Frames(2);
    EXPECT_TRUE(p->isEnemy());
    EXPECT_NEAR(p->transform().position().x, 2.0f, 1e-3f);
    EXPECT_EQ(sounds.size(), 1u) << "the spawn sound still plays";
}

// The first two flags set up the match; started is the expected result, and the room must be
// closed and hidden exactly when it is true.
struct StartCase {
    const char* name;
    bool versus;
    bool ready;
    bool started;
};

class PlayerStartSession : public PlayerLifecycle,
                           public ::testing::WithParamInterface<StartCase> {};

TEST_P(PlayerStartSession, StartsOnlyWhenEveryCharacterIsReady) {
    const StartCase& c = GetParam();
    Peer& peer = OfflinePeer();
    peer.versus = c.versus;
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    if (c.ready)
        Frames(25, 0.1f);
    // Confirms the setup: without the extra frames the character has lived only through the few
    // short frames of Spawn, far less than two seconds.
    ASSERT_EQ(p->isReady(), c.ready);
    p->RPCStartSession();
    Frames(2);
    EXPECT_EQ(p->sessionStarted(), c.started);
    EXPECT_EQ(peer.session.hasStarted, c.started);
    EXPECT_FALSE(p->isEnemy()) << "no enemy is chosen unless the match starts in versus mode";
    const net::Room* room = peer.client.CurrentRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->isOpen, !c.started);
    EXPECT_EQ(room->isVisible, !c.started);
}

// VersusAlone is ready but must not start: one character is not enough for a versus match, while
// the same character can start a classic one.
INSTANTIATE_TEST_SUITE_P(Player, PlayerStartSession,
                         ::testing::Values(StartCase{"ClassicReady", false, true, true},
                                           StartCase{"ClassicNotReady", false, false, false},
                                           StartCase{"VersusAlone", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerLifecycle, EndAndRestartRunOnceThroughTheMastersCharacter) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    Frames(25, 0.1f);
    p->RPCStartSession();
    Frames(2);
    ASSERT_TRUE(peer.session.hasStarted);
    int ended = 0;
    bool outcome = false;
    auto sub = session::SessionBase::onEndSession.Subscribe([&](bool won) {
        ++ended;
        outcome = won;
    });
    // The match's objective check sends through the local character.
    ASSERT_TRUE(static_cast<bool>(session::SessionBase::sendEndSession));
    session::SessionBase::sendEndSession(true);
    Frames(2);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(outcome);
    // Ending the match also clears the character's own started flag, not just the session's.
    EXPECT_FALSE(p->sessionStarted());

    // p may dangle once the scene load has run, so the character is reached through this
    // reference, which yields null when it is gone.
    Ref<PlayerCharacter> alive(p);
    p->RPCRestartLevel();
    p->RPCRestartLevel();  // before the load ran: ignored
    EXPECT_TRUE(p->restart);
    Frames(2);
    // One entry for two calls: the pending restart flag blocks the second until the load has run.
    EXPECT_EQ(scenesLoaded, std::vector<std::string>{"GameScene"});
    // The load replaces the scene, character included; while it lives, no restart is pending.
    if (PlayerCharacter* still = alive.Get()) {
        EXPECT_FALSE(still->restart);
    }
}

TEST_F(PlayerLifecycle, DeathEndsTheMatchOnTheMasterWhenNoSurvivorIsLeft) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    Frames(25, 0.1f);
    p->RPCStartSession();
    Frames(2);
    int ended = 0;
    // Starts as true, so the false expected below must have been delivered by the event.
    bool outcome = true;
    auto sub = session::SessionBase::onEndSession.Subscribe([&](bool won) {
        ++ended;
        outcome = won;
    });
    // The only character dies, so no survivor is left and the match ends as lost without anyone
    // asking for it.
    p->ApplyDamage(100);
    Frames(3);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(outcome);
}

}  // namespace
}  // namespace hf::player::test
