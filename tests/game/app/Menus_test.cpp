// The menu scene's windows in the whole game, headless: driven through their named buttons as a
// player would press them.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/Application.h"
#include "engine/core/DataFolder.h"
#include "engine/core/Preferences.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/i18n/Localization.h"
#include "engine/net/NetClient.h"
#include "engine/render/Image.h"
#include "engine/render/RenderDevice.h"
#include "engine/ui/UiSystem.h"
#include "protocol/Value.h"

#include "game/app/GameApp.h"
#include "game/backend/RESTHandler.h"
#include "game/core/Engine.h"
#include "game/core/GameSettings.h"
#include "game/core/MapDataList.h"
#include "game/network/NetworkErrorHandler.h"
#include "game/network/NetworkManager.h"
#include "game/network/RoomMapDownload.h"
#include "game/player/PlayerCharacter.h"
#include "game/ui/MenuText.h"
#include "game/ui/MessageDialog.h"
#include "game/ui/NamedControls.h"
#include "game/ui/WindowBase.h"
#include "game/ui/menus/CustomMapWindow.h"
#include "game/ui/menus/MainMenuWindows.h"
#include "game/ui/menus/PlayWindows.h"
#include "game/ui/menus/SettingsWindow.h"

#include "server/backend/BackendServer.h"

namespace hf::ui {
namespace {

namespace fs = std::filesystem;
using menus::CreateGameDialog;
using menus::LanguageSelectWindow;
using menus::MainMenuWindowManager;

// Fixture for the tests below. SetUp gives each test an empty data folder, default settings and a
// new Application, but no game: a test first arranges what it needs (stored settings, map files,
// the shown-once flags) and then calls Start. Nothing moves on by itself afterwards; the game
// advances only when RunUntil, Press or a test's own loop runs frames.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's files.
        // Tests within one process share the path, so whatever is left there is removed first.
        dir = fs::temp_directory_path() / ("hf-menu-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Set before Start builds the game: the tests put maps into "map-editor" and look for
        // downloads in "custom-maps" under this folder.
        DataFolder::Set(dir);
        // Every test starts as a first start: nothing stored.
        Preferences::Main().DeleteAll();
        // The settings are static and outlive a test, so clearing the stored values is not enough;
        // the copy in memory goes back to its defaults too.
        core::GameSettings::currentSettings = core::GameSettings{};
        application = std::make_unique<Application>();
        NamedControls::Reset();
        // These two flags are static as well. Left true by an earlier test, they would keep the
        // intro and the splash away, and ToMainMenu would wait in vain for their buttons.
        MainMenuWindowManager::shownIntro = false;
        LanguageSelectWindow::shownSplash = false;
    }
    void TearDown() override {
        // The game was built on a reference to the application, so it has to go first.
        game.reset();
        application.reset();
        core::GameSettings::currentSettings = core::GameSettings{};
        // With an error code, remove_all reports a failure here instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Builds the game on the fixture's application. Two options are decided here whatever the
    // caller passes: the game is headless exactly when no offscreen width is given, and there is
    // no embedded backend. The new game is constructed before the assignment destroys an old one,
    // so a test that starts twice must reset game itself.
    app::GameApp& Start(app::GameStartOptions o = {}) {
        o.headless = o.offscreenWidth == 0;
        o.embeddedBackend = false;
        game = std::make_unique<app::GameApp>(*application, o);
        return *game;
    }
    WindowManager& Windows() {
        WindowManager* wm = WindowManager::instance();
        EXPECT_NE(wm, nullptr);
        return *wm;
    }
    std::string ActiveScene() const { return application->scenes().GetActiveScene().name(); }
    // Runs a frame first and checks afterwards, so at least one frame passes even when the
    // condition already holds. The limit counts frames, not time. A condition that is never true
    // therefore runs exactly the given number of frames, which the screenshot tests use as a plain
    // wait.
    bool RunUntil(const std::function<bool()>& done, int frames = 1200) {
        for (int i = 0; i < frames; ++i) {
            application->RunFrame();
            if (done())
                return true;
        }
        return false;
    }
    // Presses the named button once it is shown; false when it never showed.
    bool Press(const std::string& name) {
        // Waits for the control to be enabled, not merely shown.
        if (!RunUntil([&] { return NamedControls::Enabled(name); }, 900))
            return false;
        NamedControls::Press(name);
        // One more frame lets the window react to the press before the caller looks at the result.
        // True means that the press was made, not that its effect has finished; slower effects
        // need a RunUntil of their own.
        application->RunFrame();
        return true;
    }
    // From the start of the application to the main menu: skip the intro, pick English, leave
    // the splash.
    void ToMainMenu() {
        // Works only from a first start: with the shown-once flags set, the tests go to the menu
        // directly instead. A failed ASSERT leaves just this helper, and the calling test goes on.
        // As a side effect English becomes the stored language.
        ASSERT_TRUE(Press("intro.skip"));
        ASSERT_TRUE(Press("lang.en"));
        ASSERT_TRUE(Press("splash.continue"));
        ASSERT_TRUE(RunUntil([&] { return NamedControls::Shown("mainmenu.play"); }));
    }
    // Usable only after Start, since it reads through the running engine.
    Localization& L() { return *core::Engine::main->localizationCollection; }

    fs::path dir;
    // Declared before game, so that even without TearDown the members' reverse destruction would
    // end the game before the application it refers to.
    std::unique_ptr<Application> application;
    std::unique_ptr<app::GameApp> game;
};

TEST_F(MenuTest, IntroPlaysOncePerRunAndPlayingAloneStartsFromTheMenu) {
    Start();
    // Nothing is pressed until the language window shows, which proves that the intro ends without
    // the player's help.
    ASSERT_TRUE(RunUntil([&] { return Windows().IsShown("intro"); }));
    // The intro leads on by itself after its time; the language window lies over it.
    ASSERT_TRUE(RunUntil([&] { return Windows().IsShown("lang"); },
                         static_cast<int>(MainMenuWindowManager::INTRO_SECONDS * 60) + 200));
    EXPECT_TRUE(Windows().IsShown("intro")) << "the language window is an overlay";
    ASSERT_TRUE(Press("lang.en"));
    // The setting holds the language's own name and its code, joined by a bar.
    EXPECT_EQ(core::GameSettings::currentSettings.language, "English|en");
    ASSERT_TRUE(Press("splash.continue"));
    ASSERT_TRUE(RunUntil([&] { return NamedControls::Shown("mainmenu.play"); }));

    // Play alone through the windows: play, the dialog, start.
    ASSERT_TRUE(Press("mainmenu.play"));
    ASSERT_TRUE(Press("play.single"));
    ASSERT_TRUE(Press("create.start"));
    // The scene alone is not enough: the wait ends when the local player's character exists, so
    // the match has really begun.
    ASSERT_TRUE(RunUntil([&] {
        return player::PlayerCharacter::LocalCharacter(&game->network().client()) != nullptr;
    }));
    EXPECT_EQ(ActiveScene(), "GameScene");

    // Back in the menu: no intro, no language question, no splash.
    game->network().LeaveRoom();
    ASSERT_TRUE(RunUntil([&] { return ActiveScene() == "MenuScene"; }, 600));
    // Both flags collect over every frame of the wait. A check at the end only would miss a window
    // that appeared briefly and gave way to the main menu.
    bool introAgain = false, splashAgain = false;
    ASSERT_TRUE(RunUntil([&] {
        introAgain |= Windows().IsShown("intro");
        splashAgain |= Windows().IsShown("splash");
        return Windows().IsShown("mainmenu");
    }));
    EXPECT_FALSE(introAgain);
    EXPECT_FALSE(splashAgain);
    EXPECT_EQ(game->lastMessage(), "");
}

TEST_F(MenuTest, ALostMatchConnectionAsksToRetryOrLeaveAndTheNextMessageHasItsOK) {
    // A stored language and the two flags set before Start take the game straight to the main
    // menu, without the intro, the language question or the splash.
    core::GameSettings::currentSettings.language = "English|en";
    core::GameSettings::Save();
    MainMenuWindowManager::shownIntro = true;
    LanguageSelectWindow::shownSplash = true;
    Start();
    ASSERT_TRUE(RunUntil([&] { return NamedControls::Shown("mainmenu.play"); }));
    // PlayAlone returns an error text; empty means that the match was started.
    ASSERT_EQ(game->PlayAlone(), "");
    ASSERT_TRUE(RunUntil([&] { return ActiveScene() == "GameScene"; }));
    auto* errors = application->FindObjectOfType<network::NetworkErrorHandler>();
    ASSERT_NE(errors, nullptr);
    // The handler's showRetry and hideMessage are callables that may be unset, so both are checked
    // before the test calls them.
    ASSERT_TRUE(errors->showRetry) << "the match's handler offers a retry";
    ASSERT_TRUE(errors->hideMessage);
    MessageDialog* box = MessageDialog::Current();
    ASSERT_NE(box, nullptr);

    int retried = 0;
    // The question is raised by calling the handler directly; no connection has to break. The
    // counter shows whether the retry answer ran.
    errors->showRetry(network::NetworkErrorHandler::CONNECTION_LOST_TEXT, [&] { ++retried; });
    EXPECT_TRUE(box->dialog.IsOpen());
    EXPECT_EQ(box->dialog.Message(), "The connection to the room was lost");
    EXPECT_EQ(box->dialog.okLabel, "Retry");
    EXPECT_EQ(box->dialog.cancelLabel, "Leave");
    // Back in the room: the question goes without running either answer.
    errors->hideMessage();
    EXPECT_FALSE(box->dialog.IsOpen());
    EXPECT_EQ(retried, 0);

    // The next message is an ordinary one with its OK.
    MessageDialog::Show("Saved.");
    // An empty label stands for the dialog's ordinary button. If Show kept the labels of the
    // question before, this plain message would offer Retry and Leave.
    EXPECT_EQ(box->dialog.okLabel, "");
    EXPECT_EQ(box->dialog.cancelLabel, "");
    MessageDialog::Hide();
}

TEST_F(MenuTest, StoredLanguageIsAppliedWithoutAskingInEitherStoredForm) {
    // The setting may hold the name with the code or the bare code; both must select Russian.
    for (const std::string stored : {"Русский|ru", "ru"}) {
        core::GameSettings::currentSettings.language = stored;
        core::GameSettings::Save();
        MainMenuWindowManager::shownIntro = true;
        LanguageSelectWindow::shownSplash = true;
        // Forgets the controls recorded in the pass before; otherwise its "mainmenu.play" could
        // satisfy the wait below before the new game has drawn anything.
        NamedControls::Reset();
        Start();
        ASSERT_TRUE(RunUntil([&] { return NamedControls::Shown("mainmenu.play"); })) << stored;
        EXPECT_FALSE(NamedControls::Shown("lang.en"));
        EXPECT_EQ(L().CurrentLanguage().code, "ru") << stored;
        EXPECT_EQ(Tr("UI.Menu.Play"), "Играть");
        // The next start is a new run of the application.
        game.reset();
        // The second pass does not go through SetUp, so the application is replaced here, after
        // the game that refers to it is gone. The data folder stays, and the next pass overwrites
        // the stored language.
        application = std::make_unique<Application>();
    }
}

TEST_F(MenuTest, LanguageSwitchChangesTheTextsAndEveryKeyHasBothLanguages) {
    Start();
    ToMainMenu();
    EXPECT_EQ(Tr("UI.Menu.Play"), "Play");
    ASSERT_TRUE(Press("mainmenu.settings"));
    auto* settings = dynamic_cast<menus::SettingsWindow*>(Windows().Find("settings"));
    ASSERT_NE(settings, nullptr);
    // Chooses the tab by its index; the language buttons are drawn on this one, and Press finds
    // only controls that are on the screen.
    settings->currentIndex = 2;
    ASSERT_TRUE(Press("set.lang.ru"));
    EXPECT_EQ(Tr("UI.Menu.Play"), "Играть");
    EXPECT_EQ(Tr("UI.Common.Back"), "Назад");
    EXPECT_EQ(core::GameSettings::currentSettings.language, "Русский|ru");
    EXPECT_EQ(menus::SettingsWindow::SelectedLanguage(), "ru");
    // There is no bar and no known code in this value, so no language button may count as
    // selected.
    core::GameSettings::currentSettings.language = "Klingon";
    EXPECT_EQ(menus::SettingsWindow::SelectedLanguage(), "") << "an unexpected form selects none";

    // Every menu text exists in both languages.
    const fs::path folder = Localization::DefaultFolder() / "menus";
    // The files are compared with each other in both directions, and each English key is also
    // looked up in the loaded collection. This catches a text that stands in the file but never
    // reached the game.
    nlohmann::json en = nlohmann::json::parse(std::ifstream(folder / "en.json"));
    nlohmann::json ru = nlohmann::json::parse(std::ifstream(folder / "ru.json"));
    ASSERT_FALSE(en["texts"].empty());
    for (const auto& [key, text] : en["texts"].items()) {
        EXPECT_TRUE(ru["texts"].contains(key)) << key << " has no Russian text";
        const LocalizedText* entry = L().Find(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_NE(entry->Find("ru"), nullptr) << key;
    }
    for (const auto& [key, text] : ru["texts"].items())
        EXPECT_TRUE(en["texts"].contains(key)) << key << " has no English text";
}

TEST_F(MenuTest, SettingsAreStoredAtOnceAsIntegersAndReadBack) {
    Start();
    ToMainMenu();
    // Find returns the window although it has not been opened, so its setters can be tested
    // without drawing the tab.
    auto* settings = dynamic_cast<menus::SettingsWindow*>(Windows().Find("settings"));
    ASSERT_NE(settings, nullptr);
    // Volumes are rounded to the nearest integer: 42.6 becomes 43 and 7.4 becomes 7. Cutting off
    // the fraction would give 42 for the first.
    settings->SetSfxVolume(42.6f);
    settings->SetAmbientVolume(7.4f);
    settings->SetAdditionalJoystick(true);
    // Wiping the copy in memory before Load makes sure that the values checked below can come only
    // from storage.
    core::GameSettings::currentSettings = core::GameSettings{};
    core::GameSettings::Load();
    EXPECT_EQ(core::GameSettings::currentSettings.sfxVolume, 43);
    EXPECT_EQ(core::GameSettings::currentSettings.ambVolume, 7);
    EXPECT_TRUE(core::GameSettings::currentSettings.additionalJoystick);
    // This value was stored by ToMainMenu's press on "lang.en"; the setters above must not have
    // lost it.
    EXPECT_EQ(core::GameSettings::currentSettings.language, "English|en");
}

TEST_F(MenuTest, AccessibilityTabStoresTheScaleThePaletteAndTheCaptionsAndTheScaleTakesEffect) {
    Start();
    ToMainMenu();
    ASSERT_TRUE(Press("mainmenu.settings"));
    auto* settings = dynamic_cast<menus::SettingsWindow*>(Windows().Find("settings"));
    ASSERT_NE(settings, nullptr);
    settings->currentIndex = 3;
    ASSERT_TRUE(Press("set.scale.150"));
    // A further frame, so that the interface is laid out at the new scale before the scale and the
    // button's size are read.
    application->RunFrame();
    ASSERT_NE(UiSystem::Current(), nullptr);
    EXPECT_FLOAT_EQ(UiSystem::Current()->Scale(), 1.5f) << "at once";
    ImVec2 lo, hi;
    ASSERT_TRUE(NamedControls::Rect("set.back", lo, hi));
    // Measured now because Rect reports the button as currently laid out; once the scale is back
    // to Auto this height is gone.
    const float bigHeight = hi.y - lo.y;
    settings->SetColourBlindPalette(true);
    settings->SetSoundCues(true);
    core::GameSettings::currentSettings = core::GameSettings{};
    core::GameSettings::Load();
    EXPECT_EQ(core::GameSettings::currentSettings.interfaceScale, 150);
    EXPECT_TRUE(core::GameSettings::currentSettings.colourBlindPalette);
    EXPECT_TRUE(core::GameSettings::currentSettings.soundCues);

    // Auto follows the display: 1 on this 720-pixel-high screen.
    ASSERT_TRUE(Press("set.scale.auto"));
    application->RunFrame();
    EXPECT_FLOAT_EQ(UiSystem::Current()->Scale(), 1.0f);
    EXPECT_EQ(core::GameSettings::currentSettings.interfaceScale, core::GameSettings::AUTO_SCALE);
    ASSERT_TRUE(NamedControls::Rect("set.back", lo, hi));
    // The same button at both scales: a height of 60 against 40 would give exactly 1.5. Ratios
    // from 1.4 to 1.6 pass, which leaves room for rounding.
    EXPECT_NEAR(bigHeight / (hi.y - lo.y), 1.5f, 0.1f);
}

TEST_F(MenuTest, ControlsTabRebindsAKeyWithSwapsRefusalsAndCancel) {
    Start();
    ToMainMenu();
    ASSERT_TRUE(Press("mainmenu.settings"));
    auto* settings = dynamic_cast<menus::SettingsWindow*>(Windows().Find("settings"));
    ASSERT_NE(settings, nullptr);
    settings->currentIndex = 1;
    using core::KeyAction;
    // The cases build on each other and must keep their order. The first moves Flashlight to L.
    // The second presses Escape, which cancels and leaves Interact on E. The third gives L to
    // Interact, so Flashlight receives E in exchange. The last is refused, and Drop stays on G.
    struct Case {
        const char* button;
        Key pressed;
        KeyAction action;
        Key keyAfter;
        std::string message;
    } cases[] = {
        {"set.key.flashlight", Key::L, KeyAction::Flashlight, Key::L, ""},
        {"set.key.interact", Key::Escape, KeyAction::Interact, Key::E, ""},
        {"set.key.interact", Key::L, KeyAction::Interact, Key::L,
         "L was used by \"Flashlight\": the two keys were swapped"},
        {"set.key.drop", Key::Alpha3, KeyAction::Drop, Key::G, "3 cannot be bound"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Press(c.button)) << c.button;
        // KeyAction::Count is the value for "no action is waiting for a key"; pressing the button
        // must replace it, and any key, even a refused one, must bring it back.
        EXPECT_NE(settings->rebinding, KeyAction::Count) << c.button << " waits for a key";
        EXPECT_TRUE(NamedControls::Shown(c.button));
        // The key is handed to the window directly, without an input event.
        settings->PressKey(c.pressed);
        EXPECT_EQ(settings->rebinding, KeyAction::Count);
        EXPECT_EQ(core::GameSettings::currentSettings.keyBindings.Get(c.action), c.keyAfter)
            << c.button;
        EXPECT_EQ(settings->rebindMessage, c.message) << c.button;
    }
    // Stored at once: a fresh load reads the swapped pair back.
    core::GameSettings::currentSettings = core::GameSettings{};
    core::GameSettings::Load();
    const core::KeyBindings& b = core::GameSettings::currentSettings.keyBindings;
    EXPECT_EQ(b.Get(KeyAction::Interact), Key::L);
    // Flashlight was never given E by hand; it holds E only because of the swap in the third case.
    EXPECT_EQ(b.Get(KeyAction::Flashlight), Key::E);
    ASSERT_TRUE(Press("set.key.reset"));
    EXPECT_TRUE(core::GameSettings::currentSettings.keyBindings.IsDefault());
}

TEST_F(MenuTest, NameEditorOffersSaveOnlyForValidOrEmptyNames) {
    Start();
    menus::PlayerNameEditor editor;
    // The cases mark the edges of the rule: two characters are too few, three are enough, fifteen
    // still pass and sixteen do not. Spaces and semicolons are refused, an underscore is allowed.
    // "Ёжик" has four letters but eight bytes in UTF-8, and letters outside ASCII are accepted.
    struct Case {
        const char* text;
        bool save;
    } cases[] = {{"", true},
                 {"ab", false},
                 {"abc", true},
                 {"Marta_7", true},
                 {"has space", false},
                 {"fifteen_chars15", true},
                 {"sixteen_chars_16", false},
                 {"Ёжик", true},
                 {"semi;colon", false}};
    for (const Case& c : cases) {
        editor.OnValueChanged(c.text);
        EXPECT_EQ(editor.saveVisible, c.save) << "'" << c.text << "'";
    }
    const std::string before = network::NetworkManager::playerName();
    editor.Edit();
    // Typing is imitated in two steps, the field's text and then the change event, because the
    // event is what updates saveVisible. Save is then called although the button would be hidden,
    // and must refuse by itself.
    editor.nameInputField = "bad name";
    editor.OnValueChanged(editor.nameInputField);
    editor.Save();
    EXPECT_EQ(network::NetworkManager::playerName(), before) << "an invalid name is not saved";
    editor.nameInputField = "";
    editor.OnValueChanged("");
    editor.Save();
    // Empty text may be saved, but it means "leave the name as it is" and closes the editor; it
    // does not clear the name.
    EXPECT_EQ(network::NetworkManager::playerName(), before) << "empty text keeps the name";
    EXPECT_FALSE(editor.editing);
    editor.Edit();
    editor.nameInputField = "Marta_7";
    editor.OnValueChanged(editor.nameInputField);
    editor.Save();
    EXPECT_EQ(network::NetworkManager::playerName(), "Marta_7");
    EXPECT_EQ(Preferences::Main().GetString(network::NetworkManager::PREF_PLAYER_NAME), "Marta_7");
}

TEST_F(MenuTest, RoomListJoinsOnlyRoomsWhoseMapIsHere) {
    Start();
    ToMainMenu();
    const core::MapEntry& builtIn = core::Engine::main->mapDataList().allMaps().front();
    const std::string hash = builtIn.mapInfo->hash.value_or("");
    // Without a hash the first room could not be matched to the built-in map, and the checks below
    // would say nothing.
    ASSERT_FALSE(hash.empty());
    std::map<std::string, net::RoomInfo> rooms;
    net::RoomInfo have;
    have.name = "Abc-1234";
    have.customProperties["hostName"] = protocol::Value(std::string("Abc"));
    have.customProperties["mapName"] = protocol::Value(std::string("Hollowfen House 1.0"));
    have.customProperties["mapHash"] = protocol::Value(hash);
    // A copy of the first room, so that only the name and the hash differ and hasMap can depend on
    // nothing else. Neither room carries a "mapInfo" property, unlike those in the download test
    // below.
    net::RoomInfo missing = have;
    missing.name = "Zed-9999";
    missing.customProperties["mapHash"] = protocol::Value(std::string("0000"));
    // The map is sorted by name, so "Abc-1234" becomes row 0 and "Zed-9999" row 1.
    rooms[have.name] = have;
    rooms[missing.name] = missing;

    menus::RoomListView view;
    view.RetrieveData(rooms);
    ASSERT_EQ(view.data.size(), 2u);
    EXPECT_EQ(view.data[0].data.roomName, "Abc-1234");
    EXPECT_EQ(view.data[0].data.hostPlayer, "Abc");
    EXPECT_EQ(view.data[0].data.map, "Hollowfen House 1.0");
    EXPECT_TRUE(view.data[0].hasMap);
    EXPECT_FALSE(view.data[1].hasMap);
    // The room without the map is refused here, in words, and nothing is asked of the service.
    EXPECT_FALSE(menus::RoomListView::Join(view.data[1]));
    EXPECT_EQ(MessageDialog::LastMessage(),
              "Cannot find map data. Make sure you and the host have updated to the same version "
              "of map");
    EXPECT_NE(game->network().client().State(), net::ClientState::Joining);
}

TEST_F(MenuTest, RoomNamesAndTheMapCarousel) {
    // A fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        // A proposal is the player's first three characters, a dash and a number of four digits:
        // "Abcdef" gives "Abc-" and 1000 to 9999, eight characters in all.
        const std::string name = menus::ProposeRoomName("Abcdef", rng);
        ASSERT_EQ(name.size(), 8u) << name;
        EXPECT_EQ(name.substr(0, 4), "Abc-");
        const int n = std::stoi(name.substr(4));
        EXPECT_GE(n, 1000);
        EXPECT_LE(n, 9999);
    }
    // Three characters, not three bytes: each of these letters takes two bytes in UTF-8, so with
    // the dash the prefix is seven bytes long. A cut by bytes would split a letter.
    EXPECT_EQ(menus::ProposeRoomName("Ёжик", rng).substr(0, 7), "Ёжи-");

    // A map in the editor folder besides the built-in ones; it comes last in the carousel.
    fs::create_directories(dir / "map-editor");
    // Copied before Start, so that the file is already there when the game builds its map list. It
    // has the same content as a built-in map and must still count as an entry of its own.
    fs::copy_file(core::MapDataList::DefaultMapsFolder() / "hollowfen-house.json",
                  dir / "map-editor" / "copy.json");
    // Counted from the folder, so that adding a built-in map does not break the test. The indices
    // then run from 0 to builtIn, the last being the copy.
    const int builtIn = static_cast<int>(
        core::MapDataList::LoadDefaultMaps(core::MapDataList::DefaultMapsFolder()).size());
    Start();
    CreateGameDialog dialog;
    dialog.Show(false, "Abc-1000", "");
    ASSERT_EQ(CreateGameDialog::MapCount(), builtIn + 1);
    EXPECT_EQ(dialog.sessionOptions.maxPlayers, 4) << "a room for four unless changed";
    // From index 0 this asks for -1, which must become builtIn; the step forward below asks for
    // builtIn + 1 and must come back to 0.
    dialog.SelectMap(CreateGameDialog::currentMapIndex - 1);
    EXPECT_EQ(CreateGameDialog::currentMapIndex, builtIn) << "wraps from the first to the last";
    EXPECT_EQ(CreateGameDialog::currentMapInfo.mapFileType, mapdata::MapInfo::MapFileType::Local);
    dialog.SelectMap(CreateGameDialog::currentMapIndex + 1);
    EXPECT_EQ(CreateGameDialog::currentMapIndex, 0) << "and from the last to the first";
    // Opening on a chosen file selects it.
    dialog.Show(true, "", (dir / "map-editor" / "copy.json").string());
    EXPECT_EQ(CreateGameDialog::currentMapIndex, builtIn);
    // The slider's value is rounded to the nearest whole number: 5.6 gives 6 players.
    dialog.OnPlayerCountChanged(5.6f);
    EXPECT_EQ(dialog.sessionOptions.maxPlayers, 6);
    // Bots fill at most the places the players leave free.
    dialog.fillBots = 5;
    dialog.OnPlayerCountChanged(3.0f);
    // A room for three keeps one place for a player, so the five bots are cut to two.
    EXPECT_EQ(dialog.fillBots, 2);
}

// A listed room whose map this player lacks: its published map is downloaded from a real
// backend on loopback, checked against the room's hash, added to the map list, and the join is
// asked for; a room that plays another version of the map is refused with the message naming it.
TEST_F(MenuTest, RoomListBringsAMissingPublishedMapThenJoins) {
    backend::BackendConfig config;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The address is
    // known only once the server has started, which is why BaseUrl is read after that.
    config.port = 0;
    config.dataDir = dir / "server";
    config.passwordCost = backend::PasswordCost{1, 8 * 1024};
    config.threads = 4;
    config.keepAliveSeconds = 1;
    backend::BackendServer server(config);
    server.Start();
    Start();
    backend::RESTHandler& rest = *backend::RESTHandler::Current();
    // The handler belongs to the running game, so it can be pointed at the test server only after
    // Start, and before the first request.
    rest.URL = server.BaseUrl();
    ToMainMenu();
    auto waitFor = [&](const std::function<bool()>& done) {
        // Unlike RunUntil, this checks before the first frame and sleeps between frames, because
        // answers from the server take real time. It gives up after 3000 rounds, at least six
        // seconds. If the condition already holds, no frame runs at all.
        for (int i = 0; i < 3000 && !done(); ++i) {
            application->RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    // Another player publishes a map this one does not have.
    rest.Register("mapmaker", "password1", "m@example.org", nullptr, nullptr);
    // Login must not overtake the registration, so the request is waited for. This relies on
    // Register counting as pending as soon as it returns.
    ASSERT_TRUE(waitFor([&] { return rest.Pending() == 0; }));
    rest.Login("mapmaker", "password1", nullptr, nullptr);
    ASSERT_TRUE(waitFor([&] { return rest.Pending() == 0 && rest.isLoggedIn(); }));
    // A copy, so that renaming and cutting it leaves the built-in map in the list as it is.
    mapdata::World world = *core::Engine::main->mapDataList().allMaps().front().world;
    world.mapInfo.mapName = "Fen Cottage";
    world.worldData.resize(1);
    std::string id;
    // No error callback is given: a failed upload leaves id empty, and the wait below runs out and
    // fails the test.
    rest.UploadMap(
        world, [&](const backend::UploadResponse& r) { id = r.id; }, nullptr);
    ASSERT_TRUE(waitFor([&] { return !id.empty(); }));
    // The host plays the published file: the room's hash is that file's.
    std::string published;
    rest.FetchMap(
        id, [&](const std::string& t) { published = t; }, nullptr);
    ASSERT_TRUE(waitFor([&] { return !published.empty(); }));
    // Taken from the text the server hands out, not from the world sent to it, since the
    // downloaded text is what has to match the room.
    const std::string hash = mapdata::World::CalculateHash(published).value_or("");
    // The game must not know this map yet; otherwise there would be nothing to download. The same
    // check turns true at the end of the test.
    ASSERT_FALSE(core::Engine::main->CheckHash(hash));

    network::NetworkManager& nm = game->network();
    // Writes a room straight into the manager's cached list, since no game service is connected.
    // "mapInfo" carries the published map's id, and "mapHash" says which version the room plays.
    auto listRoom = [&](const std::string& room, const std::string& roomHash) {
        mapdata::MapInfo info;
        info.mapID = id;
        info.mapName = "Fen Cottage";
        net::RoomInfo r;
        r.name = room;
        r.customProperties["hostName"] = protocol::Value(std::string("Abc"));
        r.customProperties["mapName"] = protocol::Value(std::string("Fen Cottage"));
        r.customProperties["mapHash"] = protocol::Value(roomHash);
        r.customProperties["mapInfo"] = protocol::Value(info.ToString());
        nm.cachedRoomList[room] = r;
    };
    listRoom("Abc-1111", "0123456789ABCDEF0123456789ABCDEF");
    listRoom("Abc-2222", hash);
    menus::RoomListView view;
    view.RetrieveData(nm.cachedRoomList);
    ASSERT_EQ(view.data.size(), 2u);
    EXPECT_FALSE(view.data[0].hasMap);
    EXPECT_FALSE(view.data[1].hasMap);
    // This client is not connected: a join asked for fails at once, which shows it was asked.
    std::vector<std::string> joinFailures;
    Subscription failed = network::NetworkManager::onJoinRoomFailed.Subscribe(
        [&](int, const std::string& message) { joinFailures.push_back(message); });

    // Another version: refused in words, nothing stored, nothing asked of the service.
    EXPECT_FALSE(menus::RoomListView::Join(view.data[0]));
    ASSERT_TRUE(waitFor([&] { return !nm.mapDownload().Running(); }));
    network::RoomMap other{"Abc-1111", id, "Fen Cottage", ""};
    EXPECT_EQ(MessageDialog::LastMessage(), network::RoomMapDownload::OtherVersionText(other));
    // The file that was fetched does not match the room's hash, so it must not be left among the
    // custom maps.
    EXPECT_FALSE(fs::exists(dir / "custom-maps" / (id + ".map")));
    EXPECT_TRUE(joinFailures.empty());
    MessageDialog::Hide();

    // The room's version: downloaded, listed, joined.
    EXPECT_FALSE(menus::RoomListView::Join(view.data[1]));
    ASSERT_TRUE(waitFor([&] { return !joinFailures.empty(); }));
    EXPECT_TRUE(fs::exists(dir / "custom-maps" / (id + ".map")));
    EXPECT_TRUE(core::Engine::main->CheckHash(hash));
    // Comparing the whole list also proves that the join was asked for exactly once.
    EXPECT_EQ(joinFailures, std::vector<std::string>{"Not connected to the service"});
    server.Stop();
}

// The browser against a real backend on loopback: an empty list says so (not an error), a
// published map is found by its name and author, downloaded with the success message, and
// voted on; an expired login shows the logged-out state.
TEST_F(MenuTest, CustomMapsBrowserAgainstARealBackend) {
    backend::BackendConfig config;
    config.port = 0;
    config.dataDir = dir / "server";
    config.passwordCost = backend::PasswordCost{1, 8 * 1024};
    config.threads = 4;
    config.keepAliveSeconds = 1;
    backend::BackendServer server(config);
    server.Start();
    Start();
    backend::RESTHandler& rest = *backend::RESTHandler::Current();
    rest.URL = server.BaseUrl();
    ToMainMenu();
    // HTTP answers arrive in wall time: frames with a short pause.
    auto waitFor = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            application->RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    ASSERT_TRUE(Press("mainmenu.custommaps"));
    auto* window = dynamic_cast<menus::CustomMapWindow*>(Windows().Find("custommaps"));
    ASSERT_NE(window, nullptr);
    using I = menus::ListViewBase::IndicatorTypes;
    ASSERT_TRUE(waitFor([&] { return window->list.indicator != I::Loading; }));
    // An empty list has an indicator of its own; if the request had failed, the error text would
    // be printed with the failure.
    EXPECT_EQ(window->list.indicator, I::Empty) << window->list.errorText;
    EXPECT_FALSE(window->loggedIn);

    // Publish one map as "mapmaker".
    rest.Register("mapmaker", "password1", "m@example.org", nullptr, nullptr);
    ASSERT_TRUE(waitFor([&] { return rest.Pending() == 0; }));
    rest.Login("mapmaker", "password1", nullptr, nullptr);
    ASSERT_TRUE(waitFor([&] { return rest.Pending() == 0 && rest.isLoggedIn(); }));
    EXPECT_TRUE(window->loggedIn) << "the login event reaches the window";
    EXPECT_EQ(window->username, "mapmaker");
    mapdata::World world = *core::Engine::main->mapDataList().allMaps().front().world;
    world.mapInfo.mapName = "Fen Cottage";
    world.worldData.resize(1);
    std::string id;
    rest.UploadMap(
        world, 0.45, [&](const backend::UploadResponse& r) { id = r.id; }, nullptr);
    ASSERT_TRUE(waitFor([&] { return !id.empty(); }));

    // The list was loaded before the map was published, so it has to be asked for again.
    window->list.Refresh();
    ASSERT_TRUE(waitFor([&] { return window->list.indicator != I::Loading; }));
    ASSERT_EQ(window->list.indicator, I::None) << window->list.errorText;
    ASSERT_EQ(window->list.data.size(), 1u);
    // The row under the name carries the published escape rate; an unknown one is a dash.
    EXPECT_EQ(menus::MapListView::RowText(window->list.data[0]),
              "mapmaker   +0 / -0   Escape rate 45 %");
    // A rate is a fraction shown in whole per cent, rounded to the nearest: 0.004 is 0.4 % and
    // shows 0, 0.676 is 67.6 % and shows 68. A rate of 0.0 is a known value and must not turn into
    // the dash for an unknown one.
    for (const auto& [rate, text] : std::vector<std::pair<std::optional<double>, std::string>>{
             {std::nullopt, "Escape rate \xe2\x80\x94"},
             {0.0, "Escape rate 0 %"},
             {0.004, "Escape rate 0 %"},
             {0.676, "Escape rate 68 %"},
             {1.0, "Escape rate 100 %"}}) {
        mapdata::MapInfo row = window->list.data[0];
        row.escapeRate = rate;
        EXPECT_EQ(menus::MapListView::EscapeRateText(row), text) << rate.value_or(-1.0);
    }
    // The search takes any part of the map's name or its author, in either case: "cott" finds "Fen
    // Cottage" and "MAPMAKER" finds its author. Empty text shows everything.
    for (const auto& [search, found] : std::vector<std::pair<std::string, std::size_t>>{
             {"", 1}, {"cott", 1}, {"MAPMAKER", 1}, {"mill", 0}}) {
        window->list.search = search;
        EXPECT_EQ(window->list.Visible().size(), found) << "search '" << search << "'";
    }
    // The last search, "mill", hides the only row; without clearing it the button pressed next
    // would never be drawn.
    window->list.search.clear();

    ASSERT_TRUE(Press("maps.open." + id));
    ASSERT_TRUE(window->mapDialog.shown);
    ASSERT_TRUE(Press("map.download"));
    // The dialog's buttons stay disabled while the download runs, so their return marks its end.
    ASSERT_TRUE(waitFor([&] { return window->mapDialog.buttonsEnabled; }));
    EXPECT_EQ(MessageDialog::LastMessage(), "Map Download successful.");
    EXPECT_TRUE(fs::exists(dir / "custom-maps" / (id + ".map")));
    EXPECT_TRUE(window->mapDialog.Downloaded()) << "the download joins the map list";
    MessageDialog::Hide();
    ASSERT_TRUE(Press("map.upvote"));
    ASSERT_TRUE(waitFor([&] { return window->mapDialog.mapInfo.upvotes == 1; }));

    // A token the server no longer knows logs out when the window opens.
    rest.SetToken(backend::AuthResponse{"expired", "mapmaker"});
    ASSERT_TRUE(Press("map.close"));
    ASSERT_TRUE(Press("maps.back"));
    ASSERT_TRUE(Press("mainmenu.custommaps"));
    ASSERT_TRUE(waitFor([&] { return rest.Pending() == 0 && !window->loggedIn; }));
    EXPECT_FALSE(rest.isLoggedIn());
    // Stopped here because the server is local to the test, while the game lives on until
    // TearDown.
    server.Stop();
}

// Each window drawn offscreen in both languages, saved as an artefact: its own buttons are
// shown, something is drawn where the panel stands, and the texts follow the language.
TEST_F(MenuTest, EveryWindowInBothLanguages) {
    app::GameStartOptions o;
    // A width other than zero makes Start create a game that draws, so that there are pixels to
    // read.
    o.offscreenWidth = 1280;
    o.offscreenHeight = 720;
    Start(o);
    ToMainMenu();
    struct Shot {
        const char* window;
        const char* button;
    } shots[] = {{"mainmenu", "mainmenu.play"},
                 {"play", "play.single"},
                 {"multiplayer", "multi.create"},
                 {"custommaps", "maps.back"},
                 {"settings", "set.back"}};
    for (const char* code : {"en", "ru"}) {
        // Switches the texts directly, without going through the settings window or changing the
        // stored language.
        L().SetCurrentLanguage(std::string_view(code));
        for (const Shot& shot : shots) {
            // Clears the controls of the window before, so that the button found below must have
            // been drawn by this one.
            NamedControls::Reset();
            Windows().SwitchWindow(shot.window);
            RunUntil([] { return false; }, 3);
            ASSERT_TRUE(NamedControls::Shown(shot.button)) << shot.window << " " << code;
            Image img = game->device()->ReadPixels();
            game->device()->SaveScreenshot(std::string("game_ui_") + shot.window + "_" + code +
                                           ".png");
            ImVec2 min, max;
            ASSERT_TRUE(NamedControls::Rect(shot.button, min, max));
            // A point just inside the button's top-left corner, away from its centred label, is
            // compared with the background near the bottom-left corner of the screen. The button
            // must be redder by more than 10 steps.
            const Rgba8 button = img.At(static_cast<int>(min.x) + 4, static_cast<int>(min.y) + 3);
            const Rgba8 corner = img.At(4, 716);
            EXPECT_GT(button.r, corner.r + 10) << shot.window << " " << code << ": not drawn";
        }
        EXPECT_EQ(Tr("UI.Common.Back"), std::string(code) == "ru" ? "Назад" : "Back");
    }
}

// The main menu drawn offscreen: the title stands at the top in the blood colour, the play
// button in the middle.
TEST_F(MenuTest, MainMenuScreenshot) {
    app::GameStartOptions o;
    o.offscreenWidth = 1280;
    o.offscreenHeight = 720;
    Start(o);
    ToMainMenu();
    // Let the transition clear.
    RunUntil([] { return false; }, 60);
    ASSERT_NE(game->device(), nullptr);
    Image shot = game->device()->ReadPixels();
    game->device()->SaveScreenshot("game_ui_mainmenu.png");
    ASSERT_EQ(shot.Width(), 1280);
    // Somewhere on the title's row the letters are red.
    int red = 0;
    // Samples 480 columns on every second row, 35 rows, so 16800 points, of which more than 500
    // must be red. Red means bright and over three times the green: (168, 28, 28) passes, since
    // 168 is more than 84, while grey such as (200, 200, 200) does not.
    for (int x = 400; x < 880; ++x) {
        for (int y = 60; y < 130; y += 2) {
            const Rgba8 p = shot.At(x, y);
            if (p.r > 120 && p.r > p.g * 3)
                ++red;
        }
    }
    EXPECT_GT(red, 500) << "no title drawn";
    ImVec2 min, max;
    ASSERT_TRUE(NamedControls::Rect("mainmenu.play", min, max));
    EXPECT_GT(min.y, 300.0f);
    const Rgba8 button = shot.At(static_cast<int>(min.x) + 6, static_cast<int>(min.y) + 4);
    const Rgba8 empty = shot.At(40, 700);
    EXPECT_GT(button.r, empty.r + 10) << "the play button is not drawn";
    // The sum of the three channels is tested, so a background that is bright in just one colour
    // fails too.
    EXPECT_LT(empty.r + empty.g + empty.b, 60) << "the background is dark";
}

}  // namespace
}  // namespace hf::ui
