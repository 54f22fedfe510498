/*
 * Adding an Engine component runs the whole start-up inside the call: the engine becomes
 * Engine::main, makes the map folders, loads settings, scans the map list and opens the menu
 * scene. The tests build an EngineSetup, sometimes alter it, pass it to Create and then read the
 * outcome from the engine, the fixture's counters and the log. The menu scene has to be registered
 * before that, since start-up loads it. A failing built-in map ends start-up before the menu,
 * whereas a failing editor file is logged and passed over.
 */
#include "game/core/Engine.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"

#include "support/TempDir.h"

namespace hf::core {
namespace {

namespace fs = std::filesystem;

// The text has no mapID, so the ids expected below, such as "manor", come from the name paired
// with it in DefaultMap.
const char* MAP = R"({"mapInfo":{"mapName":"Manor"},"worldData":[{}],"playerSpawnPoints":[{}]})";

class EngineTest : public ::testing::Test {
protected:
    // The menu scene is a stub that counts its loads, which shows whether start-up got as far as
    // opening it.
    void SetUp() override {
        app.scenes().RegisterScene(Scenes::MENU_SCENE, [this](Scene&) {
            ++menuLoads;
            GameObject::Create("Menu");
        });
        localization->LoadText(
            R"({"language":"en","texts":{"UI.Play":"Play"},"chat":{"Chat.Hello":"Hello!"}})", "en");
        // The options are shared pointers so that a test can check that the engine holds these
        // same objects and not equal copies.
        options.options = {std::make_shared<session::GameOptions>(
                               session::GameOptions{"versusMode", "Opt.Versus", false}),
                           std::make_shared<session::GameOptions>(
                               session::GameOptions{"showOtherPlayers", "Opt.Show", true})};
    }
    // Engine::main is static and would otherwise still point at this test's engine when the next
    // test begins.
    void TearDown() override { Engine::main = nullptr; }

    // A fresh map list is made on each call, so two engines in one test do not share one. The
    // loadSettings callback captures the fixture, so the setup must not be used after the fixture
    // is gone.
    EngineSetup Setup(std::vector<DefaultMap> maps = {{"manor", MAP}}) {
        auto build = std::make_shared<MapDataList>();
        build->defaultMaps = std::move(maps);
        EngineSetup s;
        s.mapDataListBuild = build;
        s.gameOptionsData = options;
        s.localizationCollection = localization;
        s.dataFolder = dir;
        s.loadSettings = [this] { ++settingsLoads; };
        return s;
    }
    // Start-up has already finished or failed when this returns, so callers can check the results
    // without running a frame.
    Engine& Create(EngineSetup setup, const char* name = "Engine") {
        GameObject& go = GameObject::Create(name);
        return go.AddComponent<Engine>(std::move(setup));
    }

    Application app{ApplicationOptions{.headless = true}};
    hf::testing::TempDir folder{"engine"};
    // Initialised from folder, so it has to stay declared after it.
    fs::path dir = folder.path();
    std::shared_ptr<Localization> localization = std::make_shared<Localization>();
    session::GameOptionsList options;
    int menuLoads = 0;
    int settingsLoads = 0;
};

TEST_F(EngineTest, StartUpRunsEveryStep) {
    // Set to true beforehand so that the false checked below proves that start-up clears it.
    Engine::inGame = true;
    Engine& engine = Create(Setup());
    EXPECT_EQ(Engine::main, &engine);
    EXPECT_EQ(engine.startupError, "");
    EXPECT_TRUE(fs::is_directory(dir / "custom-maps"));
    EXPECT_TRUE(fs::is_directory(dir / "map-editor"));
    EXPECT_EQ(settingsLoads, 1);
    ASSERT_EQ(engine.GameOptions.size(), 2u);
    EXPECT_EQ(engine.GameOptions[0], options.options[0]) << "the asset's own option objects";
    EXPECT_EQ(engine.GameOptions[1], options.options[1]);
    ASSERT_EQ(engine.mapDataList().allMaps().size(), 1u);
    EXPECT_EQ(engine.mapDataList().allMaps()[0].mapInfo->mapID, "manor");
    EXPECT_EQ(menuLoads, 1);
    EXPECT_FALSE(Engine::inGame);
    // Being in this scene is what keeps the engine alive through the LoadScene call further down.
    EXPECT_EQ(&engine.gameObject().scene(), &app.scenes().dontDestroyOnLoadScene());
    EXPECT_TRUE(engine.CheckHash(*engine.mapDataList().allMaps()[0].mapInfo->hash));
    EXPECT_FALSE(engine.CheckHash("00000000000000000000000000000000"));

    // The engine survives the menu load and later scene changes.
    app.RunFrame(0.1f);
    app.scenes().LoadScene(Scenes::MENU_SCENE);
    app.RunFrame(0.1f);
    EXPECT_EQ(Engine::main, &engine);
}

TEST_F(EngineTest, ANewerEngineReplacesTheRunningOne) {
    Engine& first = Create(Setup(), "First");
    // The Ref turns null once the object is destroyed, so it can still be asked after the frame in
    // which the plain reference `first` becomes invalid.
    Ref<GameObject> firstObject(first.gameObject());
    app.RunFrame(0.1f);
    Engine& second = Create(Setup(), "Second");
    EXPECT_EQ(Engine::main, &second);
    EXPECT_EQ(settingsLoads, 2) << "start-up repeated";
    EXPECT_EQ(menuLoads, 2);
    app.RunFrame(0.1f);
    EXPECT_EQ(firstObject.Get(), nullptr) << "the older object is destroyed";
    EXPECT_EQ(Engine::main, &second);
}

// "width" holds a string, so the map fails to read. The error does not leave Create as an
// exception: it is kept in startupError and logged, both naming the map.
TEST_F(EngineTest, BadBuiltInMapStopsStartUp) {
    LogCapture log;
    Engine& engine = Create(Setup({{"good", MAP}, {"bad", "{\"worldData\":[{\"width\":\"x\"}]}"}}));
    EXPECT_NE(engine.startupError.find("built-in map 'bad'"), std::string::npos)
        << engine.startupError;
    EXPECT_EQ(menuLoads, 0) << "the menu is not opened";
    EXPECT_TRUE(log.ContainsSubstring("built-in map 'bad'"));
}

TEST_F(EngineTest, EditorFilesJoinTheListAndBadOnesAreSkipped) {
    // Start-up would make this folder itself, but the files must be in place before the engine
    // scans it.
    fs::create_directories(dir / "map-editor");
    std::ofstream(dir / "map-editor" / "mine.json") << R"({"mapInfo":{"mapName":"Mine"}})";
    std::ofstream(dir / "map-editor" / "broken.json") << "{";
    LogCapture log;
    Engine& engine = Create(Setup());
    EXPECT_EQ(engine.startupError, "");
    // The built-in map comes first, then mine.json, which takes its file name as id because it has
    // none of its own. broken.json adds one error and no entry.
    ASSERT_EQ(engine.mapDataList().allMaps().size(), 2u);
    EXPECT_EQ(engine.mapDataList().allMaps()[1].mapInfo->mapID, "mine.json");
    EXPECT_EQ(menuLoads, 1);
    EXPECT_EQ(log.At(LogLevel::Error).size(), 1u);
}

// Interface texts and chat texts are separate tables: a key that exists in one gives null from the
// other, whatever its case.
TEST_F(EngineTest, LocalisedTextsIgnoreCase) {
    Engine& engine = Create(Setup());
    struct Case {
        const char* key;
        bool chat;
        const char* text;  // null: not found
    };
    const Case cases[] = {{"UI.Play", false, "Play"},     {"ui.PLAY", false, "Play"},
                          {"Chat.Hello", true, "Hello!"}, {"CHAT.hello", true, "Hello!"},
                          {"Chat.Hello", false, nullptr}, {"UI.Play", true, nullptr},
                          {"UI.Missing", false, nullptr}};
    for (const Case& c : cases) {
        const LocalizedText* t =
            c.chat ? engine.GetLocalizedChatText(c.key) : engine.GetLocalizedText(c.key);
        if (!c.text) {
            EXPECT_EQ(t, nullptr) << c.key;
        } else {
            ASSERT_NE(t, nullptr) << c.key;
            EXPECT_EQ(*t->Find("en"), c.text);
        }
    }
}

// With insideAuthoringTool set, the engine scans and serves the test list. The build list is still
// attached but never scanned, so it stays empty.
TEST_F(EngineTest, AuthoringToolUsesTheTestList) {
    EngineSetup s = Setup();
    s.mapDataListTest = std::make_shared<MapDataList>();
    s.mapDataListTest->defaultMaps = {{"test-only", MAP}};
    s.insideAuthoringTool = true;
    Engine& engine = Create(std::move(s));
    EXPECT_EQ(&engine.mapDataList(), engine.mapDataListTest.get());
    EXPECT_EQ(engine.mapDataList().allMaps().at(0).mapInfo->mapID, "test-only");
    EXPECT_TRUE(engine.mapDataListBuild->allMaps().empty());
}

TEST(SceneFlow, DisconnectionTarget) {
    EXPECT_STREQ(Scenes::AfterDisconnect(true), "MapEditorScene");
    EXPECT_STREQ(Scenes::AfterDisconnect(false), "MenuScene");
}

}  // namespace
}  // namespace hf::core
