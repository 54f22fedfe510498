#include "game/core/GameSettings.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

#include "support/TempDir.h"

namespace hf::core {
namespace {

constexpr const char* DEFAULT_TEXT =
    R"({"sfxVolume":100,"ambVolume":100,"additionalJoystick":false,"language":""})";

class GameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs = std::make_unique<Preferences>(dir / "preferences.json");
        changed = GameSettings::onSettingsChanged.Subscribe([this] { ++changes; });
        GameSettings::currentSettings = GameSettings{};
        GameSettings::currentSettings.sfxVolume = 7;  // something Load must overwrite
    }
    void TearDown() override {
        GameSettings::currentSettings = GameSettings{};
        prefs.reset();
    }

    hf::testing::TempDir folder{"settings"};
    std::filesystem::path dir = folder.path();
    std::unique_ptr<Preferences> prefs;
    Subscription changed;
    int changes = 0;
};

TEST_F(GameSettingsTest, DefaultTextIsCompactInDeclarationOrder) {
    EXPECT_EQ(GameSettings::Initialize(), DEFAULT_TEXT);
}

TEST_F(GameSettingsTest, LoadWithNothingStoredGivesDefaults) {
    LogCapture log;
    GameSettings::Load(*prefs);
    const GameSettings& s = GameSettings::currentSettings;
    EXPECT_EQ(s.sfxVolume, 100);
    EXPECT_EQ(s.ambVolume, 100);
    EXPECT_FALSE(s.additionalJoystick);
    EXPECT_EQ(s.language, "");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(log.Contains(std::string("LOAD GAME SETTINGS: ") + DEFAULT_TEXT));
    // Loading stores nothing.
    EXPECT_FALSE(prefs->HasKey(GameSettings::PREF_KEY));
}

TEST_F(GameSettingsTest, SaveStoresTheTextAndAFreshLoadReadsItBack) {
    GameSettings::currentSettings = GameSettings{40, 0, true, "ru"};
    LogCapture log;
    GameSettings::Save(*prefs);
    const std::string expected =
        R"({"sfxVolume":40,"ambVolume":0,"additionalJoystick":true,"language":"ru"})";
    EXPECT_EQ(prefs->GetString("CONFIG"), expected);
    EXPECT_TRUE(log.Contains("SAVED GAME SETTINGS: " + expected));
    EXPECT_EQ(changes, 1);

    GameSettings::currentSettings = GameSettings{};
    Preferences reopened(dir / "preferences.json");
    GameSettings::Load(reopened);
    EXPECT_EQ(GameSettings::currentSettings, (GameSettings{40, 0, true, "ru"}));
    EXPECT_EQ(changes, 2);
}

TEST_F(GameSettingsTest, StoredTextsAreReadFieldByField) {
    struct Case {
        const char* stored;
        GameSettings expected;
    } cases[] = {
        {R"({"sfxVolume":55})", {55, 100, false, ""}},
        {R"({"language":"en","ambVolume":20})", {100, 20, false, "en"}},
        {R"({"sfxVolume":"loud","additionalJoystick":1,"language":null})", {100, 100, false, ""}},
        {R"({"sfxVolume":10,"extra":[1,2]})", {10, 100, false, ""}},
    };
    for (const Case& c : cases) {
        prefs->SetString(GameSettings::PREF_KEY, c.stored);
        GameSettings::Load(*prefs);
        EXPECT_EQ(GameSettings::currentSettings, c.expected) << c.stored;
    }
}

TEST_F(GameSettingsTest, UnreadableTextFallsBackToDefaultsAndIsKept) {
    for (const char* bad : {"{not json", "[1,2]", "", "42"}) {
        prefs->SetString(GameSettings::PREF_KEY, bad);
        LogCapture log;
        EXPECT_NO_THROW(GameSettings::Load(*prefs)) << bad;
        EXPECT_EQ(GameSettings::currentSettings, GameSettings{}) << bad;
        EXPECT_FALSE(log.At(LogLevel::Error).empty()) << bad;
        EXPECT_EQ(prefs->GetString(GameSettings::PREF_KEY), bad);
    }
}

}  // namespace
}  // namespace hf::core
