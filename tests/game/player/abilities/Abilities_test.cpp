// The character's abilities offline: the flashlight's charge, hiding and leaving, the monster's
// attack and its blows.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"

#include "game/player/PlayerHarness.h"
#include "game/props/Door.h"

namespace hf::player::test {
namespace {

// Fixture for abilities on a single offline peer, which is also the master. Tests adjust the
// character's data, call an ability or its RPC, let frames pass so that the call takes effect, and
// then compare fields with what the static events reported. Calls to HandleSetHideID instead run
// the receiving side directly, without a frame in between.
class Abilities : public PlayerWorld {
protected:
    PlayerCharacter* SpawnOffline(Vec3 at = {}) {
        // The peer is made on the first call and reused afterwards, so a second spawn adds another
        // character to the same peer.
        if (peers.empty())
            OfflinePeer();
        peers[0]->client.Instantiate("PlayerCharacter", {at.x, at.y, at.z}, 0.0f, 0,
                                     {0.0f, int32_t{0}});
        Frames(3);
        std::vector<PlayerCharacter*> all = peers[0]->All();
        // Takes the last entry as the newest character, so this depends on All() keeping spawn
        // order. The result is null if nothing spawned, and callers check for that.
        return all.empty() ? nullptr : all.back();
    }
    // An interactive object with map id `id` standing at `at` (a hiding spot).
    InteractiveObjectBase& Spot(int id, Vec2 at) {
        GameObject& go = GameObject::Create("Spot " + std::to_string(id));
        go.transform().SetPosition(at);
        auto& spot = go.AddComponent<InteractiveObjectBase>();
        spot.SetID(id);
        spot.objectType = InteractiveObjectType::HidingSpot;
        return spot;
    }
    // Makes the character the monster (offline: this peer is the master).
    void MakeEnemy(PlayerCharacter& p) {
        p.RPCSetEnemy();
        Frames(2);
        // A failed ASSERT returns from this helper only, not from the test that called it.
        ASSERT_TRUE(p.isEnemy());
    }
};

TEST_F(Abilities, FlashlightDrainsSwitchesOffOnceWhenEmptyAndRecharges) {
    PlayerCharacter* p = SpawnOffline();
    ASSERT_NE(p, nullptr);
    // Sets both the full charge, which caps recharging, and the current charge, so the flashlight
    // starts full with 10 seconds of light.
    p->data.flashlightAmount = 10.0f;
    p->flashlightAmount = 10.0f;
    std::vector<bool> toggles;
    auto sub = PlayerCharacter::onFlashlightToggle.Subscribe([&](PlayerCharacter* c, bool on) {
        // The event is static and reports every character, so the others are filtered out.
        if (c == p)
            toggles.push_back(on);
    });
    p->ToggleFlashlight();
    Frames(2, 0.1f);
    ASSERT_TRUE(p->isFlashlightOn);
    ASSERT_TRUE(p->flashlightTransform->activeSelf());
    Frames(40, 0.1f);  // 4 s of light
    // The light has been on for 2 + 40 frames of 0.1 s, which is 4.2 s at one unit per second. The
    // tolerance allows about one frame either way for the moment it switched on.
    EXPECT_NEAR(p->flashlightAmount, 10.0f - 4.2f, 0.15f);
    EXPECT_TRUE(p->isFlashlightOn);
    // About 5.8 s of charge are left and 7 s pass, so the light goes out with some frames to spare
    // in which a repeated switch-off would be recorded.
    Frames(70, 0.1f);  // past empty
    EXPECT_FALSE(p->isFlashlightOn);
    EXPECT_FALSE(p->flashlightTransform->activeSelf());
    EXPECT_EQ(toggles, (std::vector<bool>{true, false})) << "exactly one switch-off is sent";
    // The 10.1 s are enough to fill the charge from empty, so without the cap it would end above
    // 10.
    Frames(101, 0.1f);  // 10 s off
    EXPECT_FLOAT_EQ(p->flashlightAmount, 10.0f) << "recharged at one second per second, capped";

    // An empty flashlight switches on and the next update switches it off again.
    p->flashlightAmount = 0.0f;
    toggles.clear();
    p->ToggleFlashlight();
    Frames(3, 0.1f);
    EXPECT_FALSE(p->isFlashlightOn);
    EXPECT_EQ(toggles, (std::vector<bool>{true, false}));
}

TEST_F(Abilities, HidingTurnsTheLightOffAndLeavingRestoresTheExactEntryPoint) {
    PlayerCharacter* p = SpawnOffline({1.25f, -0.75f, 0});
    ASSERT_NE(p, nullptr);
    // The spot must exist before the RPC names its id, because an unknown id is refused.
    Spot(31, {4.0f, 2.5f});
    p->ToggleFlashlight();
    Frames(2);
    ASSERT_TRUE(p->isFlashlightOn);
    const Vec2 entry = p->transform().position().XY();
    std::vector<int> hides;
    auto sub =
        PlayerCharacter::onHide.Subscribe([&](PlayerCharacter*, int n) { hides.push_back(n); });

    p->RPCSetHideID(31);
    Frames(3);
    EXPECT_EQ(p->mHideID, 31);
    EXPECT_FALSE(p->isFlashlightOn) << "hiding switches the flashlight off";
    EXPECT_FLOAT_EQ(p->transform().position().x, 4.0f);
    EXPECT_FLOAT_EQ(p->transform().position().y, 2.5f);
    EXPECT_FALSE(p->mainTransform->activeSelf());
    p->ToggleFlashlight();  // refused while hidden
    Frames(2);
    EXPECT_FALSE(p->isFlashlightOn);

    p->RPCSetHideID(-1);
    Frames(3);
    EXPECT_EQ(p->mHideID, -1);
    EXPECT_FLOAT_EQ(p->transform().position().x, entry.x);
    EXPECT_FLOAT_EQ(p->transform().position().y, entry.y);
    EXPECT_TRUE(p->mainTransform->activeSelf());
    // Each change is reported once, and leaving is reported as -1.
    EXPECT_EQ(hides, (std::vector<int>{31, -1}));

    // A repeated leave (a second press on its way) does not pull the character back.
    p->transform().SetPosition({6.0f, 6.0f, 0.0f});
    // The character is already out, so the old entry point must not be applied again.
    p->HandleSetHideID(-1);
    EXPECT_FLOAT_EQ(p->transform().position().x, 6.0f);
}

TEST_F(Abilities, HidingInAnIdThatDoesNotExistIsRefused) {
    PlayerCharacter* p = SpawnOffline({2.0f, 3.0f, 0});
    ASSERT_NE(p, nullptr);
    p->RPCSetHideID(404);
    Frames(3);
    EXPECT_EQ(p->mHideID, -1);
    // A relayed call naming an unknown spot is refused by the receiver too.
    p->HandleSetHideID(404);
    EXPECT_EQ(p->mHideID, -1);
    EXPECT_TRUE(p->mainTransform->activeSelf());
    p->transform().SetPosition({5.0f, 5.0f, 0.0f});
    // If the refused calls had stored (2, 3) as the entry point, this leave would pull the
    // character back there from (5, 5).
    p->HandleSetHideID(-1);
    EXPECT_FLOAT_EQ(p->transform().position().x, 5.0f) << "no stale entry point to go back to";
}

TEST_F(Abilities, AttackLastsItsTimeStopsWalkingAndADoublePressSendsOneAttack) {
    PlayerCharacter* p = SpawnOffline();
    ASSERT_NE(p, nullptr);
    MakeEnemy(*p);
    // Used as the length of the attack in seconds. After 1 + 6 frames of 0.1 s the attack is at
    // 0.7 s and still running; three more frames bring it to 1.0 s, past its end.
    p->data.attackSpeed = 0.8f;
    int starts = 0, ends = 0;
    SubscriptionSet subs;
    subs += PlayerCharacter::onAttackStart.Subscribe([&](PlayerCharacter*) { ++starts; });
    subs += PlayerCharacter::onAttackEnd.Subscribe([&](PlayerCharacter*) { ++ends; });
    p->Attack();
    p->Attack();  // before the first start came back
    Frames(1, 0.1f);
    p->Attack();  // while attacking
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(p->attacking);
    core::InputManager::movement = Vec2{1, 0};
    const float x0 = p->transform().position().x;
    Frames(6, 0.1f);
    EXPECT_TRUE(p->attacking);
    EXPECT_NEAR(p->transform().position().x, x0, 1e-4f) << "no walking while attacking";
    Frames(3, 0.1f);
    EXPECT_FALSE(p->attacking);
    EXPECT_EQ(ends, 1);
    // The input is static, so without the reset it would still be set in the frames run for the
    // survivor.
    core::InputManager::movement = Vec2::Zero();
    // A survivor does not attack.
    PlayerCharacter* s = SpawnOffline({5, 0, 0});
    ASSERT_NE(s, nullptr);
    s->Attack();
    Frames(2);
    // The counter takes in every character, so an unchanged 1 shows that the survivor started
    // nothing.
    EXPECT_EQ(starts, 1);
}

TEST_F(Abilities, DamageIsDrawnFromTheRangeAndAnEmptyRangeGivesItsMinimum) {
    PlayerCharacter* p = SpawnOffline();
    ASSERT_NE(p, nullptr);
    p->data.minAttackDamage = 30;
    p->data.maxAttackDamage = 45;
    int lo = 1000, hi = -1;
    for (int i = 0; i < 400; ++i) {
        const int d = p->RollAttackDamage();
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    EXPECT_GE(lo, 30);
    EXPECT_LE(hi, 44) << "the maximum is exclusive";
    // The range holds the 15 values 30 to 44. With 400 even draws, missing all of 30, 31 and 32,
    // or all of 42, 43 and 44, is practically impossible, so both ends are shown to be reachable.
    EXPECT_LT(lo, 33);
    EXPECT_GT(hi, 41);
    p->data.maxAttackDamage = 30;
    EXPECT_EQ(p->RollAttackDamage(), 30);
    // The range from 30 up to but not including 31 holds the single value 30, the same result as
    // the empty range above.
    p->data.maxAttackDamage = 31;
    EXPECT_EQ(p->RollAttackDamage(), 30);
}

TEST_F(Abilities, OneSwingHitsAPlayerAndBattersADoor) {
    PlayerCharacter* monster = SpawnOffline();
    PlayerCharacter* victim = SpawnOffline({0.5f, 0, 0});
    ASSERT_NE(monster, nullptr);
    ASSERT_NE(victim, nullptr);
    ASSERT_NE(monster, victim);
    MakeEnemy(*monster);
    monster->data.minAttackDamage = 30;
    // The maximum is exclusive, so each hit deals exactly 30 and the victim goes from 100 to 70.
    monster->data.maxAttackDamage = 31;
    GameObject& doorObject = GameObject::Create("Door");
    auto& door = doorObject.AddComponent<props::Door>();
    door.SetID(12);
    Frames(2);
    const int doorHp = door.hp;
    // The hit box reports both targets of the same swing.
    monster->CheckDamage(*victim);
    monster->CheckDamage(door);
    Frames(3);
    EXPECT_EQ(victim->hitpoints(), 70);
    // A blow costs the door one hp whatever damage was rolled; the 30 applies to the player only.
    EXPECT_EQ(door.hp, doorHp - 1);
    // A survivor's blow on a door is refused by every receiver.
    victim->RpcBashDoor(12);
    Frames(2);
    EXPECT_EQ(door.hp, doorHp - 1);
}

}  // namespace
}  // namespace hf::player::test
