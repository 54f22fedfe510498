// The HUD in the whole game, drawn offscreen at 1280 x 720 on the software renderer: the four
// layouts, the death screen and the end screen, saved as artefacts and checked by their pixels.
#include "game/session/SessionBase.h"

#include "GameScreens.h"

namespace hf::app {
namespace {

class HUDScreens : public test::GameScreens {};

// The blood colour of the health fill and of the start button's theme.
constexpr Rgba8 BLOOD_BRIGHT{168, 28, 28, 255};

TEST_F(HUDScreens, FourLayoutsDeathAndEndScreens) {
    StartMatch();
    ui::hud::HUDWindow* hud = Hud();
    ASSERT_NE(hud, nullptr);

    // Desktop survivor: the health bar's fill in the top-left corner.
    const Image desktop = Shot("game_hud_desktop_survivor.png");
    EXPECT_GT(CountNear(desktop, 10, 10, 260, 80, BLOOD_BRIGHT, 30), 1500)
        << "the health bar is drawn";
    EXPECT_TRUE(ui::NamedControls::Shown("hud.flashlight"));
    EXPECT_TRUE(ui::NamedControls::Shown("hud.sneak"));

    // Touch survivor: the stick ring bottom left and the big buttons bottom right.
    hud->useMobileLayout = true;
    const Image touch = Shot("game_hud_touch_survivor.png");
    EXPECT_GT(CountNear(touch, 10, 10, 260, 80, BLOOD_BRIGHT, 30), 1500);
    ImVec2 lo, hi;
    ASSERT_TRUE(ui::NamedControls::Rect("hud.flashlight", lo, hi));
    EXPECT_GT(lo.x, 640.0f) << "the touch buttons sit on the right";
    EXPECT_GT(hi.y - lo.y, 50.0f) << "touch buttons are large";

    // The monster: no health, the attack button.
    Local()->RPCSetEnemy();
    ASSERT_TRUE(RunUntil([&] { return hud->enemyLayout; }, 120));
    const Image touchMonster = Shot("game_hud_touch_monster.png");
    EXPECT_TRUE(ui::NamedControls::Shown("hud.attack"));
    EXPECT_FALSE(ui::NamedControls::Shown("hud.flashlight"));
    EXPECT_LT(CountNear(touchMonster, 10, 40, 260, 80, BLOOD_BRIGHT, 30), 400)
        << "no health bar in the monster's layout";
    hud->useMobileLayout = false;
    const Image desktopMonster = Shot("game_hud_desktop_monster.png");
    EXPECT_TRUE(ui::NamedControls::Shown("hud.attack"));
    ASSERT_TRUE(ui::NamedControls::Rect("hud.attack", lo, hi));
    EXPECT_LT(lo.x, 640.0f) << "the desktop toggles sit on the left";
    (void)desktopMonster;
}

TEST_F(HUDScreens, DeathScreenAndEndScreensWonAndLost) {
    StartMatch();
    // Killed: the death screen over a red veil.
    Local()->ApplyDamage(200);
    ASSERT_TRUE(
        RunUntil([&] { return ui::WindowManager::instance()->IsShown("deathscreen"); }, 120));
    const Image death = Shot("game_hud_death.png");
    EXPECT_TRUE(ui::NamedControls::Shown("death.quit"));
    // The veil tints the whole screen red: a corner is redder than it is blue.
    const Rgba8 corner = death.At(1270, 700);
    EXPECT_GT(corner.r, corner.b + 20);

    // The end of the match: lost, then won.
    session::SessionBase::onEndSession.Invoke(false);
    const Image lost = Shot("game_hud_end_lost.png");
    EXPECT_TRUE(ui::WindowManager::instance()->IsShown("endscreen"));
    EXPECT_TRUE(ui::NamedControls::Shown("end.quit"));
    EXPECT_TRUE(ui::NamedControls::Shown("end.retry"));
    const Rgba8 lostCorner = lost.At(1270, 10);
    session::SessionBase::onEndSession.Invoke(true);
    const Image won = Shot("game_hud_end_won.png");
    const Rgba8 wonCorner = won.At(1270, 10);
    EXPECT_GT(wonCorner.g, lostCorner.g) << "won is tinted green, lost red";
    EXPECT_GT(lostCorner.r, wonCorner.r);
}

}  // namespace
}  // namespace hf::app
