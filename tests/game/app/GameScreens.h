// The whole game drawn offscreen at 1280 x 720 on the software renderer, for tests that look at
// its screens: a fresh data folder, a match played alone and started, screenshots and pixel counts.
#pragma once

#include <chrono>
#include <cstdlib>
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
#include "game/ui/NamedControls.h"
#include "game/ui/WindowBase.h"
#include "game/ui/hud/HUDWindow.h"

namespace hf::app::test {

namespace fs = std::filesystem;
using player::PlayerCharacter;

class GameScreens : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("hf-screens-" + std::to_string(::getpid()));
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
    // One shape drawn in `standard` in `before` and in `safe` in `after` (each channel within
    // 12), over the rectangle: it is drawn, every pixel of it takes the safe colour, none of
    // the old colour is left, and no pixel outside it took the safe colour.
    static void ExpectRecoloured(const Image& before, const Image& after, int x0, int y0, int x1,
                                 int y1, Rgba8 standard, Rgba8 safe, const std::string& what) {
        const auto near = [](Rgba8 p, Rgba8 c) {
            return std::abs(p.r - c.r) <= 12 && std::abs(p.g - c.g) <= 12 &&
                   std::abs(p.b - c.b) <= 12;
        };
        int was = 0, kept = 0, strayStandard = 0, straySafe = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const bool wasStandard = near(before.At(x, y), standard);
                const bool isSafe = near(after.At(x, y), safe);
                was += wasStandard ? 1 : 0;
                kept += wasStandard && isSafe ? 1 : 0;
                strayStandard += near(after.At(x, y), standard) ? 1 : 0;
                straySafe += !wasStandard && isSafe && !near(before.At(x, y), safe) ? 1 : 0;
            }
        }
        EXPECT_GT(was, 30) << what << " is drawn";
        EXPECT_EQ(kept, was) << what << ": every pixel of its shape takes the safe colour";
        EXPECT_EQ(strayStandard, 0) << what << ": its old colour is gone";
        EXPECT_EQ(straySafe, 0) << what << ": no pixel outside its shape took the colour";
    }

    fs::path dir;
    std::unique_ptr<Application> application;
    std::unique_ptr<GameApp> game;
};

}  // namespace hf::app::test
