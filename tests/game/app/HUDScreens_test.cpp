// The HUD in the whole game, drawn offscreen at 1280 x 720 on the software renderer: the four
// layouts, the death screen and the end screen, saved as artefacts and checked by their pixels.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/DataFolder.h"
#include "engine/core/Preferences.h"
#include "engine/render/Image.h"
#include "engine/render/RenderDevice.h"

#include "game/app/GameApp.h"
#include "game/core/GameSettings.h"
#include "game/network/NetworkManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/session/SessionBase.h"
#include "game/ui/NamedControls.h"
#include "game/ui/WindowBase.h"
#include "game/ui/hud/HUDWindow.h"

namespace hf::app {
namespace {

namespace fs = std::filesystem;
using player::PlayerCharacter;

class HUDScreens : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("hf-hud-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        DataFolder::Set(dir);
        Preferences::Main().DeleteAll();
        core::GameSettings::currentSettings = core::GameSettings{};
        application = std::make_unique<Application>();
        ui::NamedControls::Reset();
        GameStartOptions o;
        o.offscreenWidth = 1280;
        o.offscreenHeight = 720;
        o.embeddedBackend = false;
        game = std::make_unique<GameApp>(*application, o);
    }
    void TearDown() override {
        game.reset();
        application.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Frames on the wall clock (the map's loading waits real seconds).
    bool RunUntil(const std::function<bool()>& done, int frames = 3000) {
        for (int i = 0; i < frames; ++i) {
            application->RunFrame();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    PlayerCharacter* Local() { return PlayerCharacter::LocalCharacter(&game->network().client()); }
    ui::hud::HUDWindow* Hud() {
        ui::WindowManager* wm = ui::WindowManager::instance();
        return wm != nullptr ? dynamic_cast<ui::hud::HUDWindow*>(wm->Find("hud")) : nullptr;
    }
    // Plays alone until the match has started.
    void StartMatch() {
        ASSERT_EQ(game->PlayAlone(), "");
        ASSERT_TRUE(RunUntil([&] { return Local() != nullptr && Hud() != nullptr; }));
        ASSERT_TRUE(RunUntil([&] { return ui::NamedControls::Enabled("hud.start"); }));
        // The master's start takes effect once every character is ready.
        ASSERT_TRUE(RunUntil([&] { return Local()->isReady(); }));
        ui::NamedControls::Press("hud.start");
        ASSERT_TRUE(RunUntil([&] { return Local()->sessionStarted(); }, 200));
        for (int i = 0; i < 10; ++i)
            application->RunFrame();
    }
    // Saves the current frame as `name` and returns it.
    Image Shot(const std::string& name) {
        application->RunFrame();
        application->RunFrame();
        game->device()->SaveScreenshot(name);
        return Image::LoadFile(name);
    }
    // Pixels in the rectangle close to `c` (each channel within tolerance).
    static int CountNear(const Image& img, int x0, int y0, int x1, int y1, Rgba8 c, int tol) {
        int n = 0;
        for (int y = y0; y < y1 && y < img.Height(); ++y) {
            for (int x = x0; x < x1 && x < img.Width(); ++x) {
                const Rgba8 p = img.At(x, y);
                if (std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol &&
                    std::abs(p.b - c.b) <= tol)
                    ++n;
            }
        }
        return n;
    }

    fs::path dir;
    std::unique_ptr<Application> application;
    std::unique_ptr<GameApp> game;
};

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
