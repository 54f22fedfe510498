// The HUD through headless interface frames: an offline character, its props and the HUD
// windows built as the game scene builds them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/net/NetHarness.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/ui/UiSystem.h"

#include "game/core/GameSettings.h"
#include "game/input/InputManager.h"
#include "game/player/PlayerHarness.h"
#include "game/props/Generator.h"
#include "game/props/HidingSpot.h"
#include "game/session/GameModeClassic.h"
#include "game/ui/NamedControls.h"
#include "game/ui/WindowBase.h"
#include "game/ui/hud/HUDWindow.h"

#include "server/relay/EmbeddedServer.h"

namespace hf::ui::hud {
namespace {

using player::PlayerCharacter;
using player::test::Peer;
using player::test::PlayerWorld;

// Adds the interface, an input and the HUD windows to the simulated player world. Tests that need
// a running match call StartedWithHud; those about the time before the start spawn a character and
// call BuildHud themselves. Interactions are recorded by name, so a test can count how often a
// button fired.
class HUDTest : public PlayerWorld {
protected:
    void SetUp() override {
        PlayerWorld::SetUp();
        // Named controls are static, so those of an earlier test would otherwise still be found.
        NamedControls::Reset();
        uiHooks = ui.AttachTo(app, input);
        interactSub = core::InputManager::onInteract.Subscribe(
            [this](const std::string& a) { interactions.push_back(a); });
    }
    void TearDown() override {
        // The reference is empty if a test has already destroyed the HUD. Otherwise the HUD goes
        // first and the flush removes it at once, before the base class takes down the world it
        // displays.
        if (GameObject* h = hudObject.Get())
            Destroy(*h);
        app.FlushDestroyed();
        PlayerWorld::TearDown();
        // These counters are static and would carry over into the next test.
        session::GameModeClassic::generatorRequired = 0;
        session::GameModeClassic::currentGeneratorCount = 0;
    }
    // A started offline character and the HUD windows.
    PlayerCharacter* StartedWithHud() {
        // The 25 frames of 0.1 s give the character 2.5 s to become ready before the session is
        // started. Callers still check the returned pointer, because the expectation here does not
        // stop the test.
        Peer& peer = OfflinePeer();
        PlayerCharacter* p = Spawn(peer);
        BuildHud();
        Frames(25, 0.1f);
        p->RPCStartSession();
        Frames(3);
        EXPECT_TRUE(p->sessionStarted());
        return p;
    }
    void BuildHud() {
        GameObject& root = GameObject::Create("HUD");
        hudObject = root;
        manager = &BuildHUDWindows(root);
        // The manager collects its windows while frames run, so Find has to wait for them.
        Frames(2);
        hud = dynamic_cast<HUDWindow*>(manager->Find("hud"));
        // A failed assertion leaves this function but not its caller, which carries on with hud
        // still null.
        ASSERT_NE(hud, nullptr);
    }
    // Places a prop with a small box collider on the first peer's layer, so a peer must have been
    // added beforehand. The reference belongs to the scene and ends with the object.
    template <typename T>
    T& Prop(int id, Vec2 at) {
        GameObject& go = GameObject::Create("Prop " + std::to_string(id));
        go.transform().SetPosition(at);
        go.SetLayer(peers[0]->layer);
        go.AddComponent<BoxCollider2D>().SetSize({0.5f, 0.5f});
        T& t = go.AddComponent<T>();
        t.SetID(id);
        return t;
    }
    int Count(const std::string& name) const {
        return static_cast<int>(std::count(interactions.begin(), interactions.end(), name));
    }

    Input input;
    UiSystem ui;
    SubscriptionSet uiHooks;
    Ref<GameObject> hudObject;
    WindowManager* manager = nullptr;
    HUDWindow* hud = nullptr;
    std::vector<std::string> interactions;
    // Declared after interactions, so it is destroyed before the vector its callback writes to.
    Subscription interactSub;
};

TEST_F(HUDTest, HealthFillFollowsAtOnceAndTheTrailingBarCloses92PercentIn05s) {
    PlayerCharacter* p = StartedWithHud();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(hud->healthbar.hpImageFill, 1.0f);
    // With 100 as full health, 60 makes the main bar drop to 0.6 in a single frame, while the
    // trailing bar starts closing from 1.
    p->RPCSetHP(60, PlayerCharacter::HP_DAMAGE);
    Frames(1, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(hud->healthbar.hpImageFill, 0.6f);
    // Together with the frame above this makes 30 frames. The trailing bar should then stand near
    // 0.63, still a little above the main bar.
    Frames(29, 1.0f / 60.0f);  // 0.5 s since the hit
    // 1 - (1 - 5/60)^30 of the 0.4 gap is closed: about 92.6%.
    EXPECT_NEAR(hud->healthbar.hpImageSecondaryFill, 1.0f - 0.4f * 0.926f, 0.01f);
    EXPECT_GT(hud->bloodEffect, 0.0f) << "a hit flashes red";
}

TEST_F(HUDTest, GeneratorCounterAndTheRepairBarCappedAt100) {
    PlayerCharacter* p = StartedWithHud();
    ASSERT_NE(p, nullptr);
    // The event carries just the count, 2, and the counter takes the other half of "2/3" from this
    // static value, so it must be set first.
    session::GameModeClassic::generatorRequired = 3;
    session::GameModeClassic::onGeneratorCountChanged.Invoke(2);
    EXPECT_EQ(hud->generatorView.counterText, "2/3");
    auto& gen = Prop<props::Generator>(21, {0.6f, 0});
    gen.maxProgress = 200;  // the template's maximum is not what completes it
    gen.currentProgress = 50;
    // Gives the character time to notice the prop beside it, since the bar appears only for a
    // generator it can work on.
    Frames(10);
    ASSERT_TRUE(hud->generatorView.progressShown);
    // The bar measures against 100: 50 gives 0.5, where the generator's own maximum of 200 would
    // give 0.25.
    EXPECT_FLOAT_EQ(hud->generatorView.progressFill, 0.5f);
    gen.currentProgress = 110;
    Frames(1);
    EXPECT_FLOAT_EQ(hud->generatorView.progressFill, 1.0f) << "an overshoot does not overflow";
    EXPECT_FLOAT_EQ(GeneratorView::Fill(gen), 1.0f);
    // Finishing the repairs swaps the generator icon for the open exit.
    session::SessionBase::onFinishProgress.Invoke();
    EXPECT_TRUE(hud->generatorView.exitOpen);
    EXPECT_FALSE(hud->generatorView.iconShown);
}

TEST_F(HUDTest, HoldRepeatsEveryInteractionTimeOnAGeneratorAndFiresOnceOnAHidingSpot) {
    PlayerCharacter* p = StartedWithHud();
    ASSERT_NE(p, nullptr);
    auto& gen = Prop<props::Generator>(22, {0.6f, 0});
    gen.interactionTime = 1.0f;
    Frames(10);
    ASSERT_TRUE(hud->holdButton.shown);
    ASSERT_EQ(hud->holdButton.currentAction, InteractiveObjectType::Generator);
    EXPECT_FALSE(hud->interactButton.hasAction()) << "a generator takes the hold button";
    // Drops whatever was recorded during setup, so that the counts start with the key press.
    interactions.clear();
    hud->holdButton.HoldKey();
    // One second is 8 frames of 0.125 s, and the firing frame makes it 9, so the button fires in
    // frames 9, 18 and 27 and the 28th adds nothing. The step is exact in binary, so no rounding
    // can shift a firing.
    Frames(28, 0.125f);  // 3.5 s: fires after every 1 s (+ the frame that fires)
    hud->holdButton.ReleaseKey();
    EXPECT_EQ(Count("Generator"), 3);
    EXPECT_GT(gen.currentProgress, 0) << "each fire repaired";

    // The generator has to go before the hiding spot is placed, so that the hold button has one
    // candidate. The reference gen is invalid from here on.
    Destroy(gen.gameObject());
    auto& spot = Prop<props::HidingSpot>(23, {0, 0.6f});
    Frames(10);
    ASSERT_TRUE(hud->holdButton.shown);
    ASSERT_EQ(hud->holdButton.currentAction, InteractiveObjectType::HidingSpot);
    interactions.clear();
    hud->holdButton.HoldKey();
    // The same 3.5 s that gave three repairs. The key is still down at the end, yet the character
    // has not come out again.
    Frames(28, 0.125f);
    EXPECT_EQ(Count("HidingSpot"), 1) << "one press hides once";
    EXPECT_EQ(p->mHideID, spot.ID());
    // Hidden: the hold button is the way out, with no delay, after a new press.
    EXPECT_TRUE(hud->holdButton.shown);
    EXPECT_FLOAT_EQ(hud->holdButton.delayDuration, 0.0f);
    // Leaving needs a release and a new press; without the release the old press would count as
    // already used.
    hud->holdButton.ReleaseKey();
    hud->holdButton.HoldKey();
    Frames(3);
    hud->holdButton.ReleaseKey();
    EXPECT_EQ(Count("HidingSpot"), 2);
    // Here -1 stands for not being in any hiding spot.
    EXPECT_EQ(p->mHideID, -1);
}

TEST_F(HUDTest, AtScaleTwoTheHudsControlsAreTwiceAsLargeAndAutoFollowsTheScreen) {
    PlayerCharacter* p = StartedWithHud();
    ASSERT_NE(p, nullptr);
    // The size and the top-left corner's offset of a control at a setting on a screen h high.
    const auto measure = [&](int setting, int h, ImVec2& size, ImVec2& at) {
        // The width follows from a 16:9 screen: 720 gives 1280 and 1440 gives 2560.
        input.SetScreenSize(h * 16 / 9, h);
        core::GameSettings::currentSettings.interfaceScale = setting;
        // Changing the setting alone is not enough to rely on; the event tells listeners about it,
        // and the frames after it lay the controls out anew.
        core::GameSettings::onSettingsChanged.Invoke();
        Frames(3);
        ImVec2 lo, hi;
        // A failure here returns from the lambda only, leaving size and at unchanged in the test.
        ASSERT_TRUE(NamedControls::Rect("hud.flashlight", lo, hi));
        size = ImVec2(hi.x - lo.x, hi.y - lo.y);
        at = lo;
    };
    ImVec2 base, baseAt;
    // Setting 100 at a height of 720 is the reference that the factors below multiply.
    measure(100, 720, base, baseAt);
    struct Case {
        int setting;
        int height;
        float factor;
    } cases[] = {{200, 720, 2.0f},
                 {150, 720, 1.5f},
                 {core::GameSettings::AUTO_SCALE, 720, 1.0f},
                 {core::GameSettings::AUTO_SCALE, 1440, 2.0f},
                 {100, 1440, 1.0f}};
    // On automatic, the factor follows the height, 1440 / 720 = 2, while a fixed 100 stays at 1 on
    // the taller screen. Two pixels of tolerance leave room for rounding.
    for (const Case& c : cases) {
        ImVec2 size, at;
        measure(c.setting, c.height, size, at);
        EXPECT_NEAR(size.x, base.x * c.factor, 2.0f) << c.setting << " at " << c.height;
        EXPECT_NEAR(size.y, base.y * c.factor, 2.0f) << c.setting << " at " << c.height;
        // Bottom left: its margin from the left edge grows with the scale too.
        EXPECT_NEAR(at.x, baseAt.x * c.factor, 2.0f) << c.setting << " at " << c.height;
    }
    // Without the HUD (the map editor's scene has no scaled windows) the interface returns to
    // its own size whatever the setting.
    measure(200, 720, base, baseAt);
    EXPECT_FLOAT_EQ(ui.Scale(), 2.0f);
    // TearDown copes with this, as its reference to the HUD is then empty.
    Destroy(*hudObject);
    Frames(2);
    EXPECT_FLOAT_EQ(ui.Scale(), 1.0f);
    // The settings are static, so the scale of 200 would otherwise reach later tests.
    core::GameSettings::currentSettings.interfaceScale = core::GameSettings::AUTO_SCALE;
}

TEST_F(HUDTest, AReboundKeyTogglesTheFlashlightAndTheOldOneNoLongerDoes) {
    PlayerCharacter* p = StartedWithHud();
    ASSERT_NE(p, nullptr);
    core::KeyBindings& b = core::GameSettings::currentSettings.keyBindings;
    // From here L replaces F for the flashlight. The rebinding must succeed, or the table below
    // would test the default keys.
    ASSERT_EQ(b.Rebind(core::KeyAction::Flashlight, Key::L), core::RebindResult::Bound);
    struct Case {
        Key key;
        bool lightAfter;
    } cases[] = {{Key::F, false}, {Key::L, true}, {Key::F, true}, {Key::L, false}};
    // The light starts off. F leaves it off, L turns it on, F leaves it on and L turns it off, so
    // the old key is tried in both states.
    for (const Case& c : cases) {
        // The key is read by hand inside its own input frame and released before the world runs
        // on. That way one press is one toggle, however many frames follow.
        input.BeginFrame();
        input.PressKey(c.key);
        hud->ReadKeys(input);
        input.ReleaseAll();
        input.BeginFrame();
        Frames(3);
        EXPECT_EQ(p->isFlashlightOn, c.lightAfter) << KeyName(c.key);
    }
    // Puts back all settings, since the new binding is static and would outlive the test.
    core::GameSettings::currentSettings = core::GameSettings{};
}

TEST_F(HUDTest, StartButtonOnlyForTheMasterBeforeTheStart) {
    // StartedWithHud is not used because it starts the session, and the button exists only before
    // that. The offline character counts as the master.
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    BuildHud();
    Frames(25, 0.1f);  // ready
    ASSERT_TRUE(NamedControls::Shown("hud.start"));
    EXPECT_TRUE(hud->startGameButtonShown);
    NamedControls::Press("hud.start");
    Frames(4);
    EXPECT_TRUE(p->sessionStarted());
    EXPECT_FALSE(hud->startGameButtonShown);
    EXPECT_FALSE(NamedControls::Shown("hud.start"));
}

// Runs two clients against a real relay server in this process. The first creates the room and so
// is its master; the HUD belongs to the second, whose start button must appear when the first
// leaves.
TEST_F(HUDTest, TheStartButtonPassesToTheNextMasterWhenTheHostLeavesBeforeTheStart) {
    std::string error;
    auto server = relay::EmbeddedServer::Start(net::test::TestServerConfig(), &error);
    ASSERT_NE(server, nullptr) << error;
    std::vector<Peer*> room;
    for (int i = 0; i < 2; ++i) {
        Peer& peer = AddPeer(net::test::TestClient::Fast());
        peer.client.SetNickName("Player" + std::to_string(i + 1));
        ASSERT_TRUE(peer.client.ConnectToAddress("127.0.0.1", server->Port()));
        // Each step waits for the server's answer before the next. The first client is inside the
        // room before the second connects, so joining "hall" cannot come too early.
        ASSERT_TRUE(PumpUntil([&] { return peer.client.IsConnectedAndReady(); }));
        ASSERT_TRUE(i == 0 ? peer.client.CreateRoom("hall", {}) : peer.client.JoinRoom("hall"));
        ASSERT_TRUE(PumpUntil([&] { return peer.client.InRoom(); }));
        room.push_back(&peer);
    }
    room[1]->client.Instantiate("PlayerCharacter", {2, 0, 0}, 0.0f, 0, {0.0f, int32_t{0}});
    ASSERT_TRUE(PumpUntil([&] { return room[1]->Local() != nullptr; }));
    PlayerCharacter* guest = room[1]->Local();
    // Set by hand, before the HUD is built, so that the HUD follows the guest's character.
    world::WorldManager::myPlayer = guest->gameObject();
    BuildHud();
    Frames(25, 0.1f);
    EXPECT_FALSE(hud->startGameButtonShown) << "only the host starts the match";

    room[0]->client.LeaveRoom();
    // Mastership passes over the network, so the wait comes first; the two frames then let the HUD
    // pick up the change.
    ASSERT_TRUE(PumpUntil([&] { return room[1]->client.IsMasterClient(); }));
    Frames(2);
    EXPECT_TRUE(hud->startGameButtonShown) << "the one left is the host now";
    EXPECT_TRUE(NamedControls::Shown("hud.start"));
    // Leaves while the server still runs, because the server is a local variable and ends with
    // this test, before TearDown. The outcome of the wait is not checked, as this is cleanup.
    room[1]->client.LeaveRoom();
    PumpUntil([&] { return !room[1]->client.InRoom(); });
}

TEST_F(HUDTest, EndScreenShowsWonAndLostOverTheHud) {
    PlayerCharacter* p = StartedWithHud();
    ASSERT_NE(p, nullptr);
    // Raises the end of the session directly, so no match has to be played out.
    session::SessionBase::onEndSession.Invoke(true);
    Frames(2);
    auto* end = dynamic_cast<EndScreen*>(manager->Find("endscreen"));
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(manager->IsShown("endscreen"));
    EXPECT_TRUE(manager->IsShown("hud")) << "the end screen lies over the HUD";
    EXPECT_TRUE(end->won);
    EXPECT_EQ(end->endScreenText, "UI.Hud.Won");
    EXPECT_TRUE(NamedControls::Shown("end.quit"));
    // The same screen object takes the second result, so its text must change while it is already
    // on display.
    session::SessionBase::onEndSession.Invoke(false);
    Frames(2);
    EXPECT_FALSE(end->won);
    EXPECT_EQ(end->endScreenText, "UI.Hud.Lost");
}

TEST_F(HUDTest, DeathSwitchesToTheDeathScreenAndPauseStopsTheInput) {
    PlayerCharacter* p = StartedWithHud();
    ASSERT_NE(p, nullptr);
    // Confirms that movement is on to begin with; otherwise the check after pausing would prove
    // nothing.
    EXPECT_TRUE(core::InputManager::enableMovement);
    hud->Pause();
    Frames(2);
    EXPECT_TRUE(manager->IsShown("pause"));
    EXPECT_FALSE(core::InputManager::enableMovement) << "the pause menu stops the character";
    EXPECT_TRUE(NamedControls::Shown("pause.sight")) << "the line-of-sight setting is at hand";
    // Resuming has to undo both effects of the pause: the HUD returns and movement is enabled
    // again.
    NamedControls::Press("pause.resume");
    Frames(3);
    EXPECT_TRUE(manager->IsShown("hud"));
    EXPECT_TRUE(core::InputManager::enableMovement);
    // More damage than the full health of 100, so a single hit is enough to die.
    p->ApplyDamage(150);
    Frames(3);
    EXPECT_TRUE(manager->IsShown("deathscreen"));
    auto* death = dynamic_cast<DeathScreen*>(manager->Find("deathscreen"));
    ASSERT_NE(death, nullptr);
    EXPECT_TRUE(death->deadOverlay);
    EXPECT_FALSE(death->spectateShown) << "nobody to watch offline";
}

}  // namespace
}  // namespace hf::ui::hud
