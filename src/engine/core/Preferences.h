// Stored preferences: string, int and float values by key in a JSON file, written atomically.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace hf {

// Values are kept in memory and written to the file (temporary file + rename) on every change
// unless autoSave is off, then on Save(). A file that cannot be parsed is kept beside as
// "<name>.corrupt" and the preferences start empty (logged as a warning).
class Preferences {
public:
    // Opens (or later creates) the file at path.
    explicit Preferences(std::filesystem::path path, bool autoSave = true);

    // The preferences file of the data folder ("preferences.json"), opened on first use.
    static Preferences& Main();

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Getters return fallback when the key is missing or holds another type (an int is read
    // as a float too).
    std::string GetString(std::string_view key, std::string_view fallback = "") const;
    int GetInt(std::string_view key, int fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0.0f) const;

    void SetString(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);

    // Writes the file now; throws std::runtime_error on failure.
    void Save() const;
    // Re-reads the file, dropping unsaved changes.
    void Reload();

    const std::filesystem::path& path() const { return path_; }

private:
    using Value = std::variant<std::string, int, float>;
    void Changed();

    std::filesystem::path path_;
    bool autoSave_;
    std::map<std::string, Value, std::less<>> values_;
};

}  // namespace hf
