/*
 * Checks text lookup and formatting: placeholders filled by FormatText, then the tables
 * Localization builds from JSON strings, folders and the shipped assets. Text loaded first sets a
 * key's spelling and wins over later duplicates, so several tests depend on load order. A lookup
 * goes to the current language, then English, then the key itself, and yields nothing only when
 * the table or key is absent. The last two tests read the real asset folder, so they fail when its
 * tables are broken or untranslated.
 */
#include "engine/i18n/Localization.h"

#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace hf {
namespace {

struct FormatCase {
    const char* pattern;
    // The argument at index i fills {i}. Arguments that no placeholder names are ignored, as the
    // "unused" case shows.
    std::vector<std::string> args;
    const char* expected;
};

class FormatTextTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTextTest, ReplacesPlaceholders) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatText(c.pattern, c.args), c.expected) << "pattern: " << c.pattern;
}

// Braces count as a placeholder only around a plain, in-range index; other text passes through
// unchanged. So { 0} with its space, {-1}, an unclosed {0 and an index too long for an integer all
// stay as written. Doubled braces become single ones without substitution: "{{0}} is {0}" with "x"
// gives "{0} is x". The {10} case proves that a multi-digit index is read whole, not as {1}
// followed by a 0.
INSTANTIATE_TEST_SUITE_P(
    Localization, FormatTextTest,
    ::testing::Values(
        FormatCase{"Hello, {0}!", {"Ann"}, "Hello, Ann!"},
        FormatCase{"{1} before {0}", {"a", "b"}, "b before a"}, FormatCase{"{0}{0}", {"x"}, "xx"},
        FormatCase{"no placeholders", {"unused"}, "no placeholders"},
        // A missing argument stays visible rather than silently vanishing.
        FormatCase{"{0} of {1}", {"3"}, "3 of {1}"}, FormatCase{"{0}", {}, "{0}"},
        FormatCase{"{{0}} is {0}", {"x"}, "{0} is x"},
        FormatCase{"{name} {-1} { 0}", {"a"}, "{name} {-1} { 0}"}, FormatCase{"{", {}, "{"},
        FormatCase{"}", {}, "}"}, FormatCase{"{0", {"a"}, "{0"},
        FormatCase{"{99999999999999999999999}", {"a"}, "{99999999999999999999999}"},
        // An argument's own braces are not expanded again.
        FormatCase{"{0}", {"{0}"}, "{0}"}, FormatCase{"Привет, {0}!", {"Вася"}, "Привет, Вася!"},
        FormatCase{"{10}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten"}));

// Dup and DUP differ only in case, to test duplicates within one table. OnlyEnglish and the chat
// section have no Russian counterpart in RU, so they exercise the fallback.
constexpr const char* EN = R"({
  "language": "en", "name": "English",
  "texts": {"UI.MapEditor.ResetIDConfirm": "Renumber every object?",
            "Greeting": "Hello, {0}", "OnlyEnglish": "english only",
            "Dup": "first", "DUP": "second"},
  "chat": {"chat.playerjoin": "{0} joined"}
})";
constexpr const char* RU = R"({
  "language": "ru", "name": "Русский",
  "texts": {"ui.mapeditor.resetidconfirm": "Перенумеровать все объекты?",
            "greeting": "Привет, {0}"}
})";

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // English must load first: its mixed-case spelling UI.MapEditor.ResetIDConfirm then
        // becomes the stored key, and the lower-case Russian entry joins it instead of defining
        // its own.
        loc.LoadText(EN, "");
        loc.LoadText(RU, "");
    }
    Localization loc;
};

TEST_F(LocalizationTest, LooksUpKeysIgnoringCase) {
    for (const char* key : {"UI.MapEditor.ResetIDConfirm", "ui.mapeditor.resetidconfirm",
                            "UI.MAPEDITOR.RESETIDCONFIRM"}) {
        auto text = loc.Text(key);
        ASSERT_TRUE(text.has_value()) << key;
        EXPECT_EQ(*text, "Renumber every object?") << key;
    }
    // The key keeps the letter case of the table that first defined it.
    EXPECT_EQ(loc.Find("ui.mapeditor.resetidconfirm")->Key(), "UI.MapEditor.ResetIDConfirm");
    // Keys differing only in case: the first one wins.
    EXPECT_EQ(loc.Text("dup"), "first");
}

TEST_F(LocalizationTest, MissingKeyOrTableYieldsNothing) {
    EXPECT_FALSE(loc.Text("No.Such.Key").has_value());
    EXPECT_EQ(loc.Find("No.Such.Key"), nullptr);
    EXPECT_FALSE(loc.Text("Greeting", {}, "no-such-table").has_value());
    // Greeting exists, but in the default table. Naming a table limits the search to that table.
    EXPECT_FALSE(loc.Text("Greeting", {}, "chat").has_value());
}

TEST_F(LocalizationTest, FormatsInTheCurrentLanguageWithEnglishFallback) {
    EXPECT_EQ(loc.Text("greeting", {"Ann"}), "Hello, Ann");
    ASSERT_TRUE(loc.SetCurrentLanguage("RU"));
    EXPECT_EQ(loc.CurrentLanguage().code, "ru");
    EXPECT_EQ(loc.Text("GREETING", {"Аня"}), "Привет, Аня");
    EXPECT_EQ(loc.Text("OnlyEnglish"), "english only");
    // Table names ignore case as well, and the fallback works per table: Russian is current here,
    // yet the chat text comes from English.
    EXPECT_EQ(loc.Text("CHAT.PlayerJoin", {"Ann"}, "CHAT"), "Ann joined");
}

TEST_F(LocalizationTest, LanguageChangeEventFiresOncePerChange) {
    std::vector<std::string> seen;
    // The callback writes to seen, which is declared before the subscription and so outlives it.
    Subscription sub =
        loc.onLanguageChanged.Subscribe([&](const Language& l) { seen.push_back(l.code); });
    EXPECT_TRUE(loc.SetCurrentLanguage("ru"));
    EXPECT_TRUE(loc.SetCurrentLanguage("ru"));   // already current: no event
    EXPECT_FALSE(loc.SetCurrentLanguage("xx"));  // unknown code: no change
    EXPECT_EQ(loc.CurrentLanguage().code, "ru");
    // Four calls give two events: the repeated "ru" and the unknown "xx" add nothing to seen.
    EXPECT_TRUE(loc.SetCurrentLanguage(Language{"English", "en"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"ru", "en"}));
}

TEST_F(LocalizationTest, StoredLanguageWithoutTablesFallsBackToEnglish) {
    // A language restored from settings that no table knows is accepted and shows English.
    EXPECT_FALSE(loc.SetCurrentLanguage(Language{"Deutsch", "de"}));
    EXPECT_EQ(loc.CurrentLanguage().ToSettingText(), "Deutsch|de");
    EXPECT_EQ(loc.Text("greeting", {"Ann"}), "Hello, Ann");
    // A key with no text in either language shows the key itself rather than nothing.
    Localization bare;
    bare.LoadText(R"({"language": "ru", "texts": {"Only.Ru": "только"}})", "");
    // English is current at the start and this key has only Russian text, so the key comes back,
    // in its stored spelling rather than the one asked for.
    EXPECT_EQ(bare.Text("only.ru"), "Only.Ru");
}

TEST(Localization, BuiltInLanguages) {
    Localization loc;
    // Stops the test on a wrong size, because the lines below index the list.
    ASSERT_EQ(loc.Languages().size(), 2u);
    EXPECT_EQ(loc.Languages()[0].ToSettingText(), "English|en");
    EXPECT_EQ(loc.Languages()[1].code, "ru");
    EXPECT_EQ(loc.CurrentLanguage().code, "en");
    ASSERT_NE(loc.FindLanguage("RU"), nullptr);
}

TEST(Localization, RejectsBadFilesWithoutLoadingHalfOfThem) {
    struct Bad {
        const char* text;
        // A fragment expected somewhere in the exception text, so the rest of the message may
        // change freely.
        const char* why;
    };
    for (const Bad& b : {Bad{"not json", "not valid JSON"}, Bad{"[1, 2]", "must be a JSON object"},
                         Bad{R"({"language": 5, "texts": {}})", "\"language\" must be a string"},
                         Bad{R"({"texts": {"a": "b"}})", "names no language"},
                         Bad{R"({"language": "en", "texts": ["a"]})", "must be an object"},
                         Bad{R"({"language": "en", "texts": {"A": "ok", "B": 3}})", "\"B\""}}) {
        Localization loc;
        try {
            loc.LoadText(b.text, "");
            // Reached only if LoadText returns normally, which means that bad input was accepted.
            ADD_FAILURE() << "accepted: " << b.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(b.why), std::string::npos) << e.what();
        }
        // Matters most for the last case, where the valid "A" comes before the faulty "B": nothing
        // of "A" may remain after the throw, and not even an empty table may have been created.
        EXPECT_EQ(loc.Find("A"), nullptr) << b.text;
        EXPECT_EQ(loc.Table(), nullptr) << b.text;
    }
}

TEST(Localization, LoadsAFolderAndSkipsBadFiles) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("hf_i18n_" + std::to_string(::getpid()));
    // A failed ASSERT leaves the test before the cleanup at its end, so a folder from an earlier
    // run with the same id may still exist.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "game");
    auto write = [](const std::filesystem::path& p, const char* text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadFolder reads it.
        std::ofstream(p, std::ios::binary) << text;
    };
    write(dir / "en.json", R"({"texts": {"Engine.OK": "OK"}})");
    write(dir / "broken.json", "{");
    write(dir / "notes.txt", "ignored");
    // A game table in a subfolder, its language taken from the file name.
    write(dir / "game" / "ru.json", R"({"texts": {"Game.Start": "Старт"}})");
    write(dir / "game" / "en.json", R"({"texts": {"Game.Start": "Start", "engine.ok": "Okay"}})");

    Localization loc;
    std::vector<std::string> errors = loc.LoadFolder(dir);
    // One error for five files: only broken.json is reported, while notes.txt is passed over
    // silently.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("broken.json"), std::string::npos);
    EXPECT_EQ(loc.Text("game.start"), "Start");
    // The engine's own table was loaded first, so its text wins over a later duplicate.
    EXPECT_EQ(loc.Text("ENGINE.OK"), "OK");
    loc.SetCurrentLanguage("ru");
    EXPECT_EQ(loc.Text("Game.Start"), "Старт");
    EXPECT_TRUE(loc.HasTexts("ru"));

    // A missing folder is returned as an error entry, not thrown.
    EXPECT_EQ(loc.LoadFolder(dir / "missing").size(), 1u);
    std::filesystem::remove_all(dir);
}

// Every table shipped in the assets folder loads (engine and game files alike).
TEST(Localization, ShippedTablesLoadWithoutErrors) {
    Localization loc;
    std::vector<std::string> errors = loc.LoadFolder(Localization::DefaultFolder());
    // Reports each bad file separately, so one run shows them all.
    for (const std::string& e : errors)
        ADD_FAILURE() << e;
    EXPECT_TRUE(loc.HasTexts("en"));
    EXPECT_TRUE(loc.HasTexts("ru"));
    EXPECT_EQ(loc.Text("engine.ok"), "OK");
}

// Every engine text in English has a Russian translation and uses the same placeholders.
TEST(Localization, EngineTablesAreTranslated) {
    auto folder = Localization::DefaultFolder();
    auto read = [&](const char* name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Localization loc;
    loc.LoadText(read("en.json"), "en");
    loc.LoadText(read("ru.json"), "ru");
    const TextTable* table = loc.Table();
    ASSERT_NE(table, nullptr);
    ASSERT_FALSE(table->Entries().empty());
    auto placeholders = [](const std::string& s) {
        std::set<std::string> out;
        // Collects a set, so order and repetition do not matter: a translation may swap {0} and
        // {1} or use one twice, but may not drop or add one.
        for (std::size_t i = s.find('{'); i != std::string::npos; i = s.find('{', i + 1)) {
            out.insert(s.substr(i, s.find('}', i) - i + 1));
        }
        return out;
    };
    for (const auto& entry : table->Entries()) {
        const std::string* en = entry->Find("en");
        const std::string* ru = entry->Find("ru");
        // Keys of both files share one table, so this also catches a key that exists only in
        // Russian.
        ASSERT_NE(en, nullptr) << entry->Key();
        ASSERT_NE(ru, nullptr) << "no Russian text for " << entry->Key();
        EXPECT_EQ(placeholders(*en), placeholders(*ru)) << entry->Key();
    }
}

}  // namespace
}  // namespace hf
