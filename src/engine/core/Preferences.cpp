/*
 * Keeps string, int and float settings in memory and mirrors them to a JSON file. Construction
 * loads the file, getters read only the map, and setters and deletions end in Changed, which
 * rewrites the whole file when autosave is on. Save lets exceptions reach its caller, while
 * Changed logs them.
 */
#include "engine/core/Preferences.h"

#include <nlohmann/json.hpp>

#include "engine/core/DataFolder.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

namespace hf {

namespace fs = std::filesystem;

Preferences::Preferences(fs::path path, bool autoSave)
    : path_(std::move(path)), autoSave_(autoSave) {
    Reload();
}

Preferences& Preferences::Main() {
    static Preferences prefs(DataFolder::Resolve("preferences.json"));
    return prefs;
}

void Preferences::Reload() {
    // Cleared first, so a file that yields no text leaves no old values behind.
    values_.clear();
    auto text = ReadFile(path_);
    if (!text)
        return;
    try {
        nlohmann::json j = nlohmann::json::parse(*text);
        if (!j.is_object())
            throw std::runtime_error("the top level is not an object");
        for (auto& [key, v] : j.items()) {
            if (v.is_string())
                values_[key] = v.get<std::string>();
            else if (v.is_number_integer())
                values_[key] = v.get<int>();
            else if (v.is_number())
                values_[key] = v.get<float>();
            // Other JSON types are not ours; they are dropped on the next save.
        }
    } catch (const std::exception& e) {
        // Keep the unreadable file for inspection instead of overwriting it.
        fs::path keep = path_;
        keep += ".corrupt";
        std::error_code ec;
        // With ec, a failed rename does not throw, and loading still ends with an empty map.
        fs::rename(path_, keep, ec);
        Log::Warning("PREFERENCES: cannot read " + path_.string() + " (" + e.what() +
                     "); kept as " + keep.string() + ", starting empty");
        values_.clear();
    }
}

void Preferences::Save() const {
    // Starts as an object so that an empty map is written as {} and not null, which Reload would
    // reject.
    nlohmann::json j = nlohmann::json::object();
    for (const auto& entry : values_) {
        const std::string& key = entry.first;
        std::visit([&j, &key](const auto& x) { j[key] = x; }, entry.second);
    }
    WriteFileAtomic(path_, j.dump(2) + "\n");
}

// A failed save does not undo the change: the new value stays in memory and the setter returns
// normally.
void Preferences::Changed() {
    if (!autoSave_)
        return;
    try {
        Save();
    } catch (const std::exception& e) {
        Log::Error(std::string("PREFERENCES: ") + e.what());
    }
}

bool Preferences::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void Preferences::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    // An absent key returns early, which avoids a needless save.
    if (it == values_.end())
        return;
    values_.erase(it);
    Changed();
}

void Preferences::DeleteAll() {
    values_.clear();
    Changed();
}

std::string Preferences::GetString(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (auto* s = std::get_if<std::string>(&it->second))
            return *s;
    }
    return std::string(fallback);
}

// A value of another type counts as missing: a stored 2.5 gives the fallback and is not truncated.
int Preferences::GetInt(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (auto* i = std::get_if<int>(&it->second))
            return *i;
    }
    return fallback;
}

float Preferences::GetFloat(std::string_view key, float fallback) const {
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (auto* f = std::get_if<float>(&it->second))
            return *f;
        // Whole numbers in the file load as int, so 2 must still be readable here as 2.0.
        if (auto* i = std::get_if<int>(&it->second))
            return static_cast<float>(*i);
    }
    return fallback;
}

void Preferences::SetString(std::string_view key, std::string_view value) {
    // Replaces the old value together with its type, so GetInt on this key then returns its
    // fallback.
    values_[std::string(key)] = std::string(value);
    Changed();
}

void Preferences::SetInt(std::string_view key, int value) {
    values_[std::string(key)] = value;
    Changed();
}

void Preferences::SetFloat(std::string_view key, float value) {
    values_[std::string(key)] = value;
    Changed();
}

}  // namespace hf
