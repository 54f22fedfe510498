#include "game/core/GameSettings.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

namespace hf::core {

GameSettings GameSettings::currentSettings;
Event<> GameSettings::onSettingsChanged;

std::string GameSettings::Initialize() {
    return GameSettings{}.ToJson();
}

std::string GameSettings::ToJson() const {
    // Declaration order, no whitespace.
    nlohmann::ordered_json j;
    j["sfxVolume"] = sfxVolume;
    j["ambVolume"] = ambVolume;
    j["additionalJoystick"] = additionalJoystick;
    j["language"] = language;
    return j.dump();
}

GameSettings GameSettings::FromJson(const std::string& text) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        throw std::runtime_error("settings text is not a JSON object");
    GameSettings s;
    auto readInt = [&](const char* key, int& out) {
        auto it = j.find(key);
        if (it != j.end() && it->is_number_integer())
            out = it->get<int>();
    };
    readInt("sfxVolume", s.sfxVolume);
    readInt("ambVolume", s.ambVolume);
    if (auto it = j.find("additionalJoystick"); it != j.end() && it->is_boolean())
        s.additionalJoystick = it->get<bool>();
    if (auto it = j.find("language"); it != j.end() && it->is_string())
        s.language = it->get<std::string>();
    return s;
}

void GameSettings::Load(Preferences& prefs) {
    std::string text = prefs.HasKey(PREF_KEY) ? prefs.GetString(PREF_KEY) : Initialize();
    try {
        currentSettings = FromJson(text);
    } catch (const std::exception& e) {
        // A broken entry must not keep the game from starting: use the defaults; the next
        // Save replaces the entry.
        Log::Error(std::string("GAME SETTINGS UNREADABLE, USING DEFAULTS: ") + e.what());
        currentSettings = GameSettings{};
    }
    onSettingsChanged.Invoke();
    Log::Info("LOAD GAME SETTINGS: " + text);
}

void GameSettings::Load() {
    Load(Preferences::Main());
}

void GameSettings::Save(Preferences& prefs) {
    std::string text = currentSettings.ToJson();
    prefs.SetString(PREF_KEY, text);
    onSettingsChanged.Invoke();
    Log::Info("SAVED GAME SETTINGS: " + text);
}

void GameSettings::Save() {
    Save(Preferences::Main());
}

}  // namespace hf::core
