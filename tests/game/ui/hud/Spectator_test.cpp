// Spectating: the cycling rule over a list, and the manager with offline characters (who may be
// watched, next / previous wrapping, moving on when the watched one dies or leaves).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/UiSystem.h"

#include "game/player/PlayerHarness.h"
#include "game/ui/NamedControls.h"
#include "game/ui/WindowBase.h"
#include "game/ui/hud/HUDWindow.h"
#include "game/ui/hud/SpectatorManager.h"
#include "game/ui/hud/SpectatorWindow.h"
#include "game/world/WorldManager.h"

namespace hf::ui::hud {
namespace {

// Checks who a spectator watches. CycleIndex is tested alone as a rule over a list of pointers:
// given the current one, its last index and a step, it returns the index to watch next, or -1 for
// an empty list. The fixture then builds a HUD with four offline characters, and the tests drive
// SpectatorManager through the window buttons or directly. The result is read back from
// PlayerCharacter::SpectateTarget after some frames, since deaths and leavers are noticed while
// frames run.
TEST(SpectatorCycle, NextAndPreviousWrapAndALeaverIsReplacedByItsSuccessor) {
    int a = 0, b = 0, c = 0, gone = 0;
    const std::vector<int*> abc = {&a, &b, &c};
    struct Case {
        const char* what;
        std::vector<int*> list;
        const int* current;
        int lastIndex;
        int step;
        int expected;
    };
    // When the current one is missing from the list, lastIndex decides. If b left {a, b, c}, its
    // index 1 now holds c, so next gives 1 and previous gives 0. If c left, its index 2 is past
    // the end of {a, b}, so next wraps to 0.
    const std::vector<Case> cases = {
        {"next", abc, &a, 0, 1, 1},
        {"next from the last wraps to the first", abc, &c, 2, 1, 0},
        {"previous", abc, &b, 1, -1, 0},
        {"previous from the first wraps to the last", abc, &a, 0, -1, 2},
        {"alone: next stays", {&a}, &a, 0, 1, 0},
        {"the watched one left: next is the one in its place", {&a, &c}, &gone, 1, 1, 1},
        {"the watched one left: previous is the one before", {&a, &c}, &gone, 1, -1, 0},
        {"the last one left: next wraps", {&a, &b}, &gone, 2, 1, 0},
        {"nobody watched yet", abc, nullptr, 0, 1, 0},
        {"empty list", {}, &a, 0, 1, -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CycleIndex<int>(k.list, k.current, k.lastIndex, k.step), k.expected) << k.what;
}

class SpectatorTest : public player::test::PlayerWorld {
protected:
    void SetUp() override {
        // The base comes first, because the UI is attached to the app it provides.
        PlayerWorld::SetUp();
        NamedControls::Reset();
        uiHooks = ui.AttachTo(app, input);
    }
    void TearDown() override {
        // The reference is null when a test never called Build. The HUD is destroyed and flushed
        // before the base tears down the world and the characters that its windows look at.
        if (GameObject* h = hudObject.Get())
            Destroy(*h);
        app.FlushDestroyed();
        PlayerWorld::TearDown();
    }
    // The local player and three others of one offline peer, the HUD windows.
    void Build() {
        AddWorld();
        player::test::Peer& peer = OfflinePeer();
        for (int i = 0; i < 4; ++i)
            Spawn(peer, {static_cast<float>(i) * 2.0f, 0, 0}, 0, 0);
        chars = peer.All();
        ASSERT_EQ(chars.size(), 4u);
        // chars[0] is the local player in all tests here, and the other three are the candidates
        // for watching.
        world::WorldManager::SetMyPlayer(&chars[0]->gameObject());
        GameObject& root = GameObject::Create("HUD");
        hudObject = root;
        manager = &BuildHUDWindows(root);
        Frames(2);
        // Read only after frames have run on the new HUD, which is where the manager comes from.
        sm = SpectatorManager::instance;
        ASSERT_NE(sm, nullptr);
    }
    player::PlayerCharacter* Watched() const { return player::PlayerCharacter::SpectateTarget(); }

    Input input;
    UiSystem ui;
    SubscriptionSet uiHooks;
    Ref<GameObject> hudObject;
    WindowManager* manager = nullptr;
    SpectatorManager* sm = nullptr;
    std::vector<player::PlayerCharacter*> chars;
};

TEST_F(SpectatorTest, OnlyTheLivingOthersAreWatchedAndTheButtonsCycleThem) {
    Build();
    chars[0]->SetIsDead(true);
    chars[2]->SetIsEnd(true);  // escaped: not watched
    // The death screen opens in these frames; its spectate button can be pressed only once it is
    // shown.
    Frames(2);
    ASSERT_TRUE(manager->IsShown("deathscreen"));
    NamedControls::Press("death.spectate");
    Frames(2);
    ASSERT_TRUE(manager->IsShown("spectate"));
    EXPECT_EQ(Watched(), chars[1]) << "the first living other, not yourself";
    // With chars[2] escaped the candidates are chars[1] and chars[3], so next goes 1, 3, 1 and
    // previous returns to 3.
    NamedControls::Press("spectate.next");
    Frames(2);
    EXPECT_EQ(Watched(), chars[3]) << "the escaped one is skipped";
    NamedControls::Press("spectate.next");
    Frames(2);
    EXPECT_EQ(Watched(), chars[1]) << "wraps";
    NamedControls::Press("spectate.previous");
    Frames(2);
    EXPECT_EQ(Watched(), chars[3]) << "previous wraps back";
}

TEST_F(SpectatorTest, AWatchedPlayerWhoDiesOrLeavesMovesTheViewOn) {
    Build();
    // Here the local player has escaped instead of died, and spectating is started directly,
    // without the death screen's button.
    chars[0]->SetIsEnd(true);
    sm->StartSpectating();
    Frames(1);
    ASSERT_EQ(Watched(), chars[1]);
    chars[1]->SetIsDead(true);
    Frames(2);
    EXPECT_EQ(Watched(), chars[2]) << "a death moves the view on";
    // The watched character itself is destroyed, so the target has to be replaced and not merely
    // compared; chars[2] must not be used from here on.
    Destroy(chars[2]->gameObject());
    Frames(3);
    EXPECT_EQ(Watched(), chars[3]) << "a leaver moves the view on, no dangling target";
    // The last candidate turns into the enemy, which may not be watched, so the target becomes
    // null.
    chars[3]->SetIsEnemy(true);
    Frames(2);
    EXPECT_EQ(Watched(), nullptr) << "nobody is left to watch";
    // Stepping with no candidates must leave the target null.
    sm->Next();
    EXPECT_EQ(Watched(), nullptr);
}

TEST_F(SpectatorTest, NobodyToWatchLeavesTheDeathScreen) {
    Build();
    // Includes the local player, so the death screen is open and has nobody to offer.
    for (player::PlayerCharacter* c : chars)
        c->SetIsDead(true);
    Frames(2);
    sm->StartSpectating();
    Frames(1);
    EXPECT_EQ(Watched(), nullptr);
    EXPECT_TRUE(manager->IsShown("deathscreen"));
    EXPECT_FALSE(manager->IsShown("spectate"));
}

}  // namespace
}  // namespace hf::ui::hud
