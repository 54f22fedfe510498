/*
 * Keeps interface texts in nested lookups, from table name to key to language code, and turns a
 * key into formatted text for the current language. Loading runs from LoadFolder through LoadText
 * into TextTable::Add, which keeps the first text it gets for a key and language, so load order
 * decides which file wins. Reading goes the other way: Text finds the entry, Resolve picks the
 * language and FormatText fills in the arguments. Table names, keys and codes are lower-cased both
 * when stored and when looked up, and a lookup that skipped this would miss.
 */
#include "engine/i18n/Localization.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Assets.h"
#include "engine/core/Strings.h"

namespace hf {

// ---- LocalizedText -------------------------------------------------------------------------

const std::string* LocalizedText::Find(std::string_view code) const {
    auto it = texts_.find(ToLower(code));
    return it == texts_.end() ? nullptr : &it->second;
}

// Returns a reference into this entry, either to a stored text or to the key, so it must not
// outlive the entry or a later Set of the same language.
const std::string& LocalizedText::Resolve(std::string_view code,
                                          std::string_view fallbackCode) const {
    if (const std::string* t = Find(code))
        return *t;
    if (const std::string* t = Find(fallbackCode))
        return *t;
    return key_;
}

void LocalizedText::Set(std::string_view code, std::string text) {
    texts_[ToLower(code)] = std::move(text);
}

// ---- TextTable -----------------------------------------------------------------------------

const LocalizedText* TextTable::Find(std::string_view key) const {
    auto it = index_.find(ToLower(key));
    return it == index_.end() ? nullptr : entries_[it->second].get();
}

LocalizedText& TextTable::Add(std::string_view key, std::string_view code, std::string text) {
    std::string lower = ToLower(key);
    auto it = index_.find(lower);
    LocalizedText* entry = nullptr;
    if (it == index_.end()) {
        // The size is read before the push below, so it is exactly the position the new entry will
        // take. Entries are not removed here, which keeps stored positions valid.
        index_.emplace(std::move(lower), entries_.size());
        // Each entry has its own heap allocation, so references handed out by Add and Find survive
        // growth of the vector. The key goes in with its original case: after "UI.Ok", adding
        // "ui.ok" extends the same entry and Key() still gives "UI.Ok".
        entries_.push_back(std::make_unique<LocalizedText>(std::string(key)));
        entry = entries_.back().get();
    } else {
        entry = entries_[it->second].get();
    }
    if (entry->Find(code) == nullptr)
        entry->Set(code, std::move(text));
    return *entry;
}

// ---- Localization --------------------------------------------------------------------------

Localization::Localization() {
    AddLanguage({"English", "en"});
    AddLanguage({"Русский", "ru"});
    current_ = languages_.front();
}

std::filesystem::path Localization::DefaultFolder() {
    return Assets::Resolve("locale");
}

void Localization::AddLanguage(Language language) {
    // Codes stay unique ignoring case, and the first name wins: a later {"British", "EN"} would
    // leave the built-in "English" as it is.
    for (const Language& l : languages_) {
        if (EqualsIgnoreCase(l.code, language.code))
            return;
    }
    languages_.push_back(std::move(language));
}

std::vector<std::string> Localization::LoadFolder(const std::filesystem::path& folder) {
    std::vector<std::string> errors;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        errors.push_back("localisation folder not found: " + folder.string());
        return errors;
    }
    std::vector<std::filesystem::path> files;
    // The error_code forms report failures through ec instead of throwing. A failed step ends the
    // walk, but the files gathered up to then are still loaded after the error is noted.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".json") {
            files.push_back(it->path());
        }
    }
    if (ec)
        errors.push_back("cannot list " + folder.string() + ": " + ec.message());
    // Shallow files first (the engine's own tables), then subfolders, each in name order.
    std::sort(files.begin(), files.end(), [&](const auto& a, const auto& b) {
        auto da = std::distance(a.begin(), a.end());
        auto db = std::distance(b.begin(), b.end());
        return da != db ? da < db : a < b;
    });
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            errors.push_back("cannot read " + file.string());
            continue;
        }
        std::stringstream buffer;
        buffer << in.rdbuf();
        try {
            // The stem serves as the default code, so ru.json without a "language" member loads as
            // "ru". A throw is caught per file, and the remaining files still load.
            LoadText(buffer.str(), file.stem().string());
        } catch (const std::exception& e) {
            errors.push_back(file.string() + ": " + e.what());
        }
    }
    return errors;
}

void Localization::LoadText(std::string_view jsonText, std::string_view defaultCode) {
    // The ordered variant keeps members in file order, which TextTable::Entries then reflects; the
    // plain json type would sort keys by name.
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(jsonText);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("not valid JSON: ") + e.what());
    }
    if (!doc.is_object())
        throw std::runtime_error("a localisation file must be a JSON object");

    std::string code(defaultCode);
    std::string name;
    if (auto it = doc.find("language"); it != doc.end()) {
        if (!it->is_string())
            throw std::runtime_error("\"language\" must be a string");
        code = it->get<std::string>();
    }
    if (auto it = doc.find("name"); it != doc.end()) {
        if (!it->is_string())
            throw std::runtime_error("\"name\" must be a string");
        name = it->get<std::string>();
    }
    // An explicit "language": "" replaces the default code and is therefore rejected here, even
    // when the file name would have given a usable one.
    if (code.empty())
        throw std::runtime_error("the file names no language code");
    code = ToLower(code);

    // Validate everything before changing any table, so a bad file leaves no half of itself.
    for (const auto& [member, value] : doc.items()) {
        // These two names are matched exactly, so they cannot be table names, whereas "Language"
        // with a capital is treated as a table and must be an object.
        if (member == "language" || member == "name")
            continue;
        if (!value.is_object()) {
            throw std::runtime_error("table \"" + member + "\" must be an object of texts");
        }
        for (const auto& [key, text] : value.items()) {
            if (!text.is_string()) {
                throw std::runtime_error("text \"" + key + "\" in table \"" + member +
                                         "\" must be a string");
            }
        }
    }
    for (const auto& [member, value] : doc.items()) {
        if (member == "language" || member == "name")
            continue;
        // Creates the table on first use, even for an empty object, so Table() then finds it.
        // "Texts" and "texts" share one table.
        TextTable& table = tables_[ToLower(member)];
        for (const auto& [key, text] : value.items()) {
            table.Add(key, code, text.get<std::string>());
            // Set per text rather than per file, so a language whose tables are all empty does not
            // count as having texts.
            codesWithTexts_[code] = true;
        }
    }
    if (FindLanguage(code) == nullptr)
        AddLanguage({name.empty() ? code : name, code});
}

const TextTable* Localization::Table(std::string_view name) const {
    auto it = tables_.find(ToLower(name));
    return it == tables_.end() ? nullptr : &it->second;
}

const LocalizedText* Localization::Find(std::string_view key, std::string_view table) const {
    const TextTable* t = Table(table);
    return t == nullptr ? nullptr : t->Find(key);
}

std::optional<std::string> Localization::Text(std::string_view key,
                                              std::span<const std::string> args,
                                              std::string_view table) const {
    const LocalizedText* entry = Find(key, table);
    if (entry == nullptr)
        return std::nullopt;
    return Resolve(*entry, args);
}

std::optional<std::string> Localization::Text(std::string_view key,
                                              std::initializer_list<std::string> args,
                                              std::string_view table) const {
    // The list's array lives until the caller's full expression ends, which is long enough because
    // the result is an independent string.
    return Text(key, std::span<const std::string>(args.begin(), args.size()), table);
}

std::string Localization::Resolve(const LocalizedText& entry,
                                  std::span<const std::string> args) const {
    return FormatText(entry.Resolve(current_.code, FALLBACK_CODE), args);
}

const Language* Localization::FindLanguage(std::string_view code) const {
    for (const Language& l : languages_) {
        if (EqualsIgnoreCase(l.code, code))
            return &l;
    }
    return nullptr;
}

bool Localization::HasTexts(std::string_view code) const {
    return codesWithTexts_.count(ToLower(code)) != 0;
}

bool Localization::SetCurrentLanguage(const Language& language) {
    // Name and code are both compared, so the same code under another display name counts as a
    // change and is announced.
    if (!(language == current_)) {
        // Assigned before the event, so listeners that call Text() or CurrentLanguage() already
        // get the new language.
        current_ = language;
        onLanguageChanged.Invoke(current_);
    }
    return HasTexts(language.code);
}

bool Localization::SetCurrentLanguage(std::string_view code) {
    const Language* l = FindLanguage(code);
    if (l == nullptr)
        return false;
    // The pointer leads into languages_, which may reallocate if a listener loads a file with a
    // new language, so the call works on a copy.
    Language copy = *l;
    // The result is dropped on purpose of the contract: true here means the code is known, not
    // that texts exist. With no Russian file loaded, "ru" still returns true and texts fall back
    // to English.
    SetCurrentLanguage(copy);
    return true;
}

}  // namespace hf
