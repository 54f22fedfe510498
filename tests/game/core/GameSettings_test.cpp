/*
 * The settings live in one static object, GameSettings::currentSettings, which Save writes as
 * compact JSON under a single preference key and Load rebuilds from that text. Both log the text
 * and notify subscribers. Reading is lenient: a field that is missing or of the wrong type takes
 * its default, and a text that is no JSON object gives all defaults. The later fields, from the
 * key bindings on, are written when they differ from their defaults, so an untouched configuration
 * keeps the short four-field form. Key bindings follow their own rule that no two actions share a
 * key.
 */
#include "game/core/GameSettings.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

#include "support/TempDir.h"

namespace hf::core {
namespace {

// Just these four fields are written at their defaults. Bindings, palette, sound cues and scale
// are absent until changed.
constexpr const char* DEFAULT_TEXT =
    R"({"sfxVolume":100,"ambVolume":100,"additionalJoystick":false,"language":""})";

class GameSettingsTest : public ::testing::Test {
protected:
    // Assigning currentSettings directly notifies nobody, so changes is still 0 when a test
    // starts. Tests that save without loading first store the 7 set here, which is why it appears
    // in their expected texts.
    void SetUp() override {
        prefs = std::make_unique<Preferences>(dir / "preferences.json");
        changed = GameSettings::onSettingsChanged.Subscribe([this] { ++changes; });
        GameSettings::currentSettings = GameSettings{};
        GameSettings::currentSettings.sfxVolume = 7;  // something Load must overwrite
    }
    // The settings are static, so they are put back to defaults here to keep one test's values out
    // of the next.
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

// An absent key is a normal first start: Load replaces the 7 with 100, notifies once and logs the
// default text.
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
    // The values are positional: effects volume, ambience volume, joystick, language.
    GameSettings::currentSettings = GameSettings{40, 0, true, "ru"};
    LogCapture log;
    GameSettings::Save(*prefs);
    const std::string expected =
        R"({"sfxVolume":40,"ambVolume":0,"additionalJoystick":true,"language":"ru"})";
    // The key is spelled out instead of using PREF_KEY, so a change to the constant fails here.
    // Such a change would lose the settings that players have already stored.
    EXPECT_EQ(prefs->GetString("CONFIG"), expected);
    EXPECT_TRUE(log.Contains("SAVED GAME SETTINGS: " + expected));
    EXPECT_EQ(changes, 1);

    GameSettings::currentSettings = GameSettings{};
    // A second Preferences object on the same file shows that Save reached the disk and not just
    // the memory of the first.
    Preferences reopened(dir / "preferences.json");
    GameSettings::Load(reopened);
    EXPECT_EQ(GameSettings::currentSettings, (GameSettings{40, 0, true, "ru"}));
    EXPECT_EQ(changes, 2);
}

// Only the changed binding is stored: "flashlight":"L" appears, and Interact comes back as E from
// the defaults.
TEST_F(GameSettingsTest, AReboundKeySurvivesARestart) {
    ASSERT_EQ(GameSettings::currentSettings.keyBindings.Rebind(KeyAction::Flashlight, Key::L),
              RebindResult::Bound);
    GameSettings::currentSettings.colourBlindPalette = true;
    GameSettings::Save(*prefs);
    EXPECT_EQ(prefs->GetString("CONFIG"),
              R"({"sfxVolume":7,"ambVolume":100,"additionalJoystick":false,"language":"",)"
              R"("keyBindings":{"flashlight":"L"},"colourBlindPalette":true})");

    GameSettings::currentSettings = GameSettings{};
    Preferences reopened(dir / "preferences.json");
    GameSettings::Load(reopened);
    const KeyBindings& b = GameSettings::currentSettings.keyBindings;
    EXPECT_EQ(b.Get(KeyAction::Flashlight), Key::L);
    // KeyAction::Count is the answer for a key that no action holds. F was given up when
    // Flashlight moved to L.
    EXPECT_EQ(b.ActionOf(Key::F), KeyAction::Count);
    EXPECT_EQ(b.Get(KeyAction::Interact), Key::E);
    EXPECT_TRUE(GameSettings::currentSettings.colourBlindPalette);
}

// Both fields are left out at their defaults, so putting them back has to remove the entries from
// the stored text, not write false or the automatic value.
TEST_F(GameSettingsTest, TheSoundCuesAndTheInterfaceScaleAreStoredAndReadBack) {
    GameSettings::currentSettings.soundCues = true;
    GameSettings::currentSettings.interfaceScale = 125;
    GameSettings::Save(*prefs);
    EXPECT_EQ(prefs->GetString("CONFIG"),
              R"({"sfxVolume":7,"ambVolume":100,"additionalJoystick":false,"language":"",)"
              R"("soundCues":true,"interfaceScale":125})");
    GameSettings::currentSettings = GameSettings{};
    Preferences reopened(dir / "preferences.json");
    GameSettings::Load(reopened);
    EXPECT_TRUE(GameSettings::currentSettings.soundCues);
    EXPECT_EQ(GameSettings::currentSettings.interfaceScale, 125);

    // Back to following the display: the entry is left out again.
    GameSettings::currentSettings.interfaceScale = GameSettings::AUTO_SCALE;
    GameSettings::currentSettings.soundCues = false;
    GameSettings::Save(*prefs);
    EXPECT_EQ(prefs->GetString("CONFIG").find("interfaceScale"), std::string::npos);
    EXPECT_EQ(prefs->GetString("CONFIG").find("soundCues"), std::string::npos);
}

// A free key, or the action's own, is simply bound. A key held by another action is swapped:
// Interact takes F and Flashlight gets Interact's old E. Key::None is refused, and so is Escape
// for Drop, while Pause may have it. When Pause takes M, the swap leaves Map on Escape.
TEST_F(GameSettingsTest, RebindingConflicts) {
    struct Case {
        const char* what;
        KeyAction action;
        Key key;
        RebindResult result;
        Key actionKeyAfter;
        KeyAction swappedWith;  // Count: none
        Key swappedKeyAfter;
    } cases[] = {
        {"a free key", KeyAction::Flashlight, Key::L, RebindResult::Bound, Key::L, KeyAction::Count,
         Key::None},
        {"its own key", KeyAction::Interact, Key::E, RebindResult::Bound, Key::E, KeyAction::Count,
         Key::None},
        {"another action's key", KeyAction::Interact, Key::F, RebindResult::Swapped, Key::F,
         KeyAction::Flashlight, Key::E},
        {"a movement key", KeyAction::Chat, Key::W, RebindResult::Swapped, Key::W,
         KeyAction::MoveUp, Key::T},
        {"no key", KeyAction::Map, Key::None, RebindResult::Refused, Key::M, KeyAction::Count,
         Key::None},
        {"the cancel key", KeyAction::Drop, Key::Escape, RebindResult::Refused, Key::G,
         KeyAction::Count, Key::None},
        {"the cancel key back to pause", KeyAction::Pause, Key::Escape, RebindResult::Bound,
         Key::Escape, KeyAction::Count, Key::None},
        {"pause taking a key", KeyAction::Pause, Key::M, RebindResult::Swapped, Key::M,
         KeyAction::Map, Key::Escape},
    };
    for (const Case& c : cases) {
        // Fresh default bindings for each case, so the order of the table does not matter.
        KeyBindings b;
        // Starts as Count, which must still be there after a rebind that swapped nothing.
        KeyAction other = KeyAction::Count;
        EXPECT_EQ(b.Rebind(c.action, c.key, &other), c.result) << c.what;
        EXPECT_EQ(b.Get(c.action), c.actionKeyAfter) << c.what;
        EXPECT_EQ(other, c.swappedWith) << c.what;
        if (c.swappedWith != KeyAction::Count) {
            EXPECT_EQ(b.Get(c.swappedWith), c.swappedKeyAfter) << c.what;
        }
        // Every action keeps exactly one key, none shared.
        for (std::size_t i = 0; i < KEY_ACTION_COUNT; ++i) {
            // The cast relies on the actions being numbered from 0 up to KEY_ACTION_COUNT - 1
            // without gaps.
            const auto a = static_cast<KeyAction>(i);
            // ActionOf names one action per key, so if two shared a key, this round trip would
            // return the wrong one for one of them.
            EXPECT_EQ(b.ActionOf(b.Get(a)), a) << c.what << ": " << KeyBindings::ActionName(a);
        }
    }
}

// A stored entry goes through the same rules as a rebind: "flashlight":"E" gives Flashlight E and
// moves Interact to F. Unknown keys, unknown actions and values of the wrong type are ignored, and
// the defaults stay.
TEST_F(GameSettingsTest, StoredBindingsAreReadAsRebindings) {
    struct Case {
        const char* text;
        Key flashlight;
        Key interact;
    } cases[] = {
        {R"({"keyBindings":{"flashlight":"L"}})", Key::L, Key::E},
        // Naming another action's key swaps, so no key ends up on two actions.
        {R"({"keyBindings":{"flashlight":"E"}})", Key::E, Key::F},
        {R"({"keyBindings":{"flashlight":"no such key","unknown":"L"}})", Key::F, Key::E},
        {R"({"keyBindings":{"flashlight":5}})", Key::F, Key::E},
        {R"({"keyBindings":[1]})", Key::F, Key::E},
        {R"({"keyBindings":{"interact":"escape"}})", Key::F, Key::E},
    };
    for (const Case& c : cases) {
        const GameSettings s = GameSettings::FromJson(c.text);
        EXPECT_EQ(s.keyBindings.Get(KeyAction::Flashlight), c.flashlight) << c.text;
        EXPECT_EQ(s.keyBindings.Get(KeyAction::Interact), c.interact) << c.text;
    }
}

// A bad field does not spoil its neighbours, and a number is not taken as a flag: 1 leaves
// additionalJoystick false. The scale is held between 75 and 200, so 500 becomes 200 and 10
// becomes 75, while 0 leaves it at the default. The expected values are positional, so a new field
// inserted among the existing ones would shift them.
TEST_F(GameSettingsTest, StoredTextsAreReadFieldByField) {
    struct Case {
        const char* stored;
        GameSettings expected;
    } cases[] = {
        {R"({"sfxVolume":55})", {55, 100, false, ""}},
        {R"({"language":"en","ambVolume":20})", {100, 20, false, "en"}},
        {R"({"sfxVolume":"loud","additionalJoystick":1,"language":null})", {100, 100, false, ""}},
        {R"({"sfxVolume":10,"extra":[1,2]})", {10, 100, false, ""}},
        {R"({"colourBlindPalette":true})", {100, 100, false, "", KeyBindings{}, true}},
        {R"({"colourBlindPalette":"yes"})", {100, 100, false, "", KeyBindings{}, false}},
        {R"({"soundCues":true,"interfaceScale":150})",
         {100, 100, false, "", KeyBindings{}, false, true, 150}},
        {R"({"soundCues":1,"interfaceScale":"big"})", {100, 100, false, ""}},
        {R"({"interfaceScale":500})", {100, 100, false, "", KeyBindings{}, false, false, 200}},
        {R"({"interfaceScale":10})", {100, 100, false, "", KeyBindings{}, false, false, 75}},
        {R"({"interfaceScale":0})", {100, 100, false, ""}},
        {R"({"recordMatches":true})",
         {100, 100, false, "", KeyBindings{}, false, false, GameSettings::AUTO_SCALE, true}},
        {R"({"recordMatches":1})", {100, 100, false, ""}},
    };
    for (const Case& c : cases) {
        prefs->SetString(GameSettings::PREF_KEY, c.stored);
        // Load starts from defaults and not from the current values: after the case with 55, the
        // next text has no sfxVolume and must give 100.
        GameSettings::Load(*prefs);
        EXPECT_EQ(GameSettings::currentSettings, c.expected) << c.stored;
    }
}

// "[1,2]" and "42" are valid JSON but not objects, so they are treated like broken text.
TEST_F(GameSettingsTest, UnreadableTextFallsBackToDefaultsAndIsKept) {
    for (const char* bad : {"{not json", "[1,2]", "", "42"}) {
        prefs->SetString(GameSettings::PREF_KEY, bad);
        // A new capture for each text, so an error logged for an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_NO_THROW(GameSettings::Load(*prefs)) << bad;
        EXPECT_EQ(GameSettings::currentSettings, GameSettings{}) << bad;
        EXPECT_FALSE(log.At(LogLevel::Error).empty()) << bad;
        // Load must not overwrite what it could not read. The stored text stays until something is
        // saved.
        EXPECT_EQ(prefs->GetString(GameSettings::PREF_KEY), bad);
    }
}

}  // namespace
}  // namespace hf::core
