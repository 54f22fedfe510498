// The user's preferences (sound volumes, the aiming touch stick, the interface language), kept
// in the stored preferences as one compact JSON text under "CONFIG".
#pragma once

#include <string>

#include "engine/core/Event.h"

namespace hf {
class Preferences;
}

namespace hf::core {

class GameSettings {
public:
    // Stored-preferences key of the settings text.
    static constexpr const char* PREF_KEY = "CONFIG";

    // Sound-effect volume, percent.
    int sfxVolume = 100;
    // Ambient-sound volume, percent.
    int ambVolume = 100;
    // Show the second (aiming) touch stick and aim with it.
    bool additionalJoystick = false;
    // Interface language code; "" = not chosen yet.
    std::string language;

    // The settings in use; defaults until Load.
    static GameSettings currentSettings;
    // Raised after the settings were loaded or saved.
    static Event<> onSettingsChanged;

    // The default settings text.
    static std::string Initialize();
    // Reads "CONFIG" (or the default text when none is stored) into currentSettings, raises
    // onSettingsChanged. A stored text that cannot be read is logged as an error and the
    // defaults are used; the stored text is left as it is until the next Save.
    static void Load(Preferences& prefs);
    // Load from the application's stored preferences.
    static void Load();
    // Writes currentSettings under "CONFIG" and raises onSettingsChanged.
    static void Save(Preferences& prefs);
    // Save to the application's stored preferences.
    static void Save();

    // Compact JSON of the four fields in declaration order.
    std::string ToJson() const;
    // Parses a settings text; missing or mistyped fields keep their defaults. Throws
    // std::runtime_error when the text is not a JSON object.
    static GameSettings FromJson(const std::string& text);

    bool operator==(const GameSettings&) const = default;
};

}  // namespace hf::core
