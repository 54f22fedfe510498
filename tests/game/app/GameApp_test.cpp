#include "game/app/GameApp.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/DataFolder.h"
#include "engine/core/GameObject.h"
#include "engine/core/Preferences.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/input/InputSystem.h"
#include "engine/net/NetClient.h"
#include "engine/ui/UiSystem.h"

#include "game/core/Engine.h"
#include "game/input/InputManager.h"
#include "game/network/NetworkErrorHandler.h"
#include "game/network/NetworkManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/session/SessionOptions.h"
#include "game/world/WorldLoader.h"

namespace hf::app {
namespace {

namespace fs = std::filesystem;

class GameAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("hf-app-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        DataFolder::Set(dir);
        application = std::make_unique<Application>();
    }
    void TearDown() override {
        game.reset();
        application.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    GameApp& Start(GameStartOptions o = {}) {
        o.headless = true;
        o.embeddedBackend = false;  // no HTTP server in unit tests
        game = std::make_unique<GameApp>(*application, o);
        return *game;
    }
    std::string ActiveScene() const { return application->scenes().GetActiveScene().name(); }
    // Runs frames until done() or `frames` frames ran; true when done.
    bool RunUntil(const std::function<bool()>& done, int frames = 2000) {
        for (int i = 0; i < frames; ++i) {
            application->RunFrame();
            if (done())
                return true;
        }
        return false;
    }

    fs::path dir;
    std::unique_ptr<Application> application;
    std::unique_ptr<GameApp> game;
};

TEST_F(GameAppTest, StartUpWiresTheServicesAndOpensTheMenu) {
    GameApp& g = Start();
    EXPECT_EQ(ActiveScene(), "MenuScene");
    ASSERT_NE(core::Engine::main, nullptr);
    EXPECT_EQ(&g.engine(), core::Engine::main);
    EXPECT_TRUE(g.engine().startupError.empty());
    EXPECT_EQ(g.engine().networkManager.Get(), &g.network());
    EXPECT_NE(g.engine().messageDialog.Get(), nullptr);
    EXPECT_EQ(network::NetworkManager::Main(), &g.network());
    EXPECT_EQ(core::InputManager::inputSource, &g.input().input);
    for (const char* scene : {"MenuScene", "GameScene"})
        EXPECT_TRUE(application->scenes().IsRegistered(scene)) << scene;
    // Every template loads, the networked character's among them.
    EXPECT_TRUE(g.templateErrors().empty()) << g.templateErrors().front();
    EXPECT_TRUE(TemplateLibrary::Main().Contains("PlayerCharacter"));
    // The room service sees the built-in map through the Engine's list.
    ASSERT_TRUE(session::SessionOptions::activeMapList);
    EXPECT_FALSE(session::SessionOptions::activeMapList().empty());
    // The persistent object survives the menu's own scene loads.
    RunUntil([] { return false; }, 5);
    EXPECT_NE(core::Engine::main, nullptr);
}

TEST_F(GameAppTest, NameAndRegionGoToThePreferencesAndBadNamesAreRefused) {
    GameStartOptions bad;
    bad.playerName = "x";
    EXPECT_THROW(Start(bad), std::runtime_error);
    game.reset();
    GameStartOptions o;
    o.playerName = "Marta_7";
    o.region = "local";
    Start(o);
    EXPECT_EQ(network::NetworkManager::playerName(), "Marta_7");
    EXPECT_EQ(Preferences::Main().GetString(network::NetworkManager::PREF_PLAYER_NAME), "Marta_7");
    EXPECT_EQ(Preferences::Main().GetString(network::NetworkManager::PREF_REGION), "local");
}

TEST_F(GameAppTest, ConnectionErrorsReachTheMessageDialog) {
    GameApp& g = Start();
    network::NetworkManager::onDisconnect.Invoke(net::DisconnectCause::ServerTimeout);
    EXPECT_EQ(g.lastMessage(), "Connection Error: Disconnected - ServerTimeout");
    ASSERT_FALSE(g.ui().Toasts().Entries().empty());
    EXPECT_EQ(g.ui().Toasts().Entries().back().text, g.lastMessage());
    // The world loader's failures use the same dialog.
    world::WorldLoader::showMessage("no spawn point");
    EXPECT_EQ(g.lastMessage(), "no spawn point");
}

TEST_F(GameAppTest, PlayingAloneLoadsTheMapSpawnsTheCharacterAndLeavingReturnsToTheMenu) {
    GameApp& g = Start();
    EXPECT_EQ(g.PlayAlone("no-such-map"), "map 'no-such-map' is not in the map list");
    EXPECT_EQ(ActiveScene(), "MenuScene");
    ASSERT_EQ(g.PlayAlone(), "");
    bool loaded = false;
    auto sub = world::WorldLoader::onLoadWorldSuccess.Subscribe(
        [&](const mapdata::World&) { loaded = true; });
    ASSERT_TRUE(RunUntil([&] {
        return loaded && player::PlayerCharacter::LocalCharacter(&g.network().client()) != nullptr;
    })) << "world loaded: "
        << loaded;
    EXPECT_EQ(ActiveScene(), "GameScene");
    EXPECT_TRUE(core::Engine::inGame);
    EXPECT_EQ(player::PlayerCharacter::AllCharacters(&g.network().client()).size(), 1u);

    // The keyboard reaches the character through the game's input: W walks it up the map.
    GameObject& me = player::PlayerCharacter::LocalCharacter(&g.network().client())->gameObject();
    const Vec3 before = me.transform().position();
    g.input().Inject([](Input& in) { in.PressKey(Key::W); });
    RunUntil([] { return false; }, 30);
    g.input().Inject([](Input& in) { in.ReleaseKey(Key::W); });
    RunUntil([] { return false; }, 2);
    EXPECT_GT(me.transform().position().y, before.y + 0.2f)
        << "the character did not move with the key held";

    g.network().LeaveRoom();
    ASSERT_TRUE(RunUntil([&] { return ActiveScene() == "MenuScene"; }, 600));
    EXPECT_FALSE(core::Engine::inGame);
    EXPECT_EQ(g.lastMessage(), "") << "leaving is not an error";
    EXPECT_TRUE(player::PlayerCharacter::AllCharacters(&g.network().client()).empty());
}

}  // namespace
}  // namespace hf::app
