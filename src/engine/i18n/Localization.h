#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Event.h"
#include "engine/i18n/TextFormat.h"

namespace hf {

// A language the interface can be shown in: a display name and a short code ("en", "ru").
struct Language {
    std::string name;
    std::string code;

    // The stored form used by the settings: name + "|" + code.
    std::string ToSettingText() const { return name + "|" + code; }
    friend bool operator==(const Language&, const Language&) = default;
};

// One localised text: a key and its text in every language that has one.
class LocalizedText {
public:
    explicit LocalizedText(std::string key) : key_(std::move(key)) {}

    // The key as first written in the tables (its letter case preserved).
    const std::string& Key() const { return key_; }
    // The text in the language with `code` (ignoring case), or nullptr when that language has none.
    const std::string* Find(std::string_view code) const;
    // The text in `code`, falling back to `fallbackCode`, then to the key itself.
    const std::string& Resolve(std::string_view code, std::string_view fallbackCode) const;
    // Sets the text of one language, replacing an earlier one.
    void Set(std::string_view code, std::string text);

private:
    std::string key_;
    // language code (lower case) -> text
    std::unordered_map<std::string, std::string> texts_;
};

// A named table of localised texts ("texts" holds the interface, "chat" the chat phrases).
// Keys are matched ignoring letter case; when two keys differ only in case, the first one
// loaded wins and the later one is ignored.
class TextTable {
public:
    // The entry whose key equals `key` ignoring case, or nullptr when none matches.
    const LocalizedText* Find(std::string_view key) const;
    // Adds or extends the entry `key` with the text for language `code`; returns the entry.
    // When the language already has a text for this key, the first one is kept.
    LocalizedText& Add(std::string_view key, std::string_view code, std::string text);
    // Every entry, in the order its key was first added.
    const std::vector<std::unique_ptr<LocalizedText>>& Entries() const { return entries_; }

private:
    std::vector<std::unique_ptr<LocalizedText>> entries_;
    // lower-cased key -> index into entries_
    std::unordered_map<std::string, std::size_t> index_;
};

// The localisation tables of the application, the known languages and the current language.
// Files are JSON objects: optional "language" (code; default: the file's stem), optional "name",
// and one member per table whose value is an object of key -> text, for example
// {"language": "en", "name": "English", "texts": {"UI.Ok": "OK"}, "chat": {...}}.
class Localization {
public:
    static constexpr const char* DEFAULT_TABLE = "texts";
    static constexpr const char* FALLBACK_CODE = "en";

    // Starts with the built-in languages English ("en") and Russian ("ru"), English current.
    Localization();

    // The folder the tables are read from: $HF_ASSETS_DIR/locale, else the built-in assets.
    static std::filesystem::path DefaultFolder();

    // Loads every *.json file below `folder` (subfolders included, in name order). A file that
    // cannot be read or parsed is skipped and described in the returned list of errors.
    std::vector<std::string> LoadFolder(const std::filesystem::path& folder);
    // Loads one table file's text; `defaultCode` is used when the text names no language.
    // Throws std::runtime_error with a readable message when the text is not a valid file.
    void LoadText(std::string_view jsonText, std::string_view defaultCode);

    // The table named `name` ignoring case, or nullptr when no file defined it.
    const TextTable* Table(std::string_view name = DEFAULT_TABLE) const;
    // The entry `key` of table `table`, or nullptr when missing.
    const LocalizedText* Find(std::string_view key, std::string_view table = DEFAULT_TABLE) const;
    // The text of `key` in the current language (falling back to English), formatted with
    // `args`; a missing key yields an empty optional.
    std::optional<std::string> Text(std::string_view key, std::span<const std::string> args = {},
                                    std::string_view table = DEFAULT_TABLE) const;
    std::optional<std::string> Text(std::string_view key, std::initializer_list<std::string> args,
                                    std::string_view table = DEFAULT_TABLE) const;
    // The text of an entry in the current language (falling back to English, then the key).
    std::string Resolve(const LocalizedText& entry, std::span<const std::string> args = {}) const;

    // The known languages in the order they were added (the built-in ones first).
    const std::vector<Language>& Languages() const { return languages_; }
    // The known language with `code` ignoring case, or nullptr.
    const Language* FindLanguage(std::string_view code) const;
    // The language texts are shown in.
    const Language& CurrentLanguage() const { return current_; }
    // Makes `language` current (an unknown code is accepted and falls back to English texts) and
    // notifies the listeners when it differs from the current one. Returns false when no table
    // holds a text in that language.
    bool SetCurrentLanguage(const Language& language);
    // Makes the known language with `code` current; false (and no change) for an unknown code.
    bool SetCurrentLanguage(std::string_view code);
    // True when some loaded text is in the language with `code`.
    bool HasTexts(std::string_view code) const;

    // Raised after the current language changed, with the new language.
    Event<const Language&> onLanguageChanged;

private:
    void AddLanguage(Language language);

    std::vector<Language> languages_;
    Language current_;
    // lower-cased table name -> table
    std::unordered_map<std::string, TextTable> tables_;
    // lower-cased codes that have at least one text
    std::unordered_map<std::string, bool> codesWithTexts_;
};

}  // namespace hf
