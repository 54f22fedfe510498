// The user's preferences (sound volumes, the aiming touch stick, the interface language, the
// key bindings, the colour-blind palette, the sound captions, the interface scale), kept in the
// stored preferences as one compact JSON text under "CONFIG".
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "engine/core/Event.h"
#include "engine/input/Key.h"

namespace hf {
class Preferences;
}

namespace hf::core {

// The keyboard actions of a match that the player can bind to keys of their choice.
enum class KeyAction : std::size_t {
    MoveUp,
    MoveDown,
    MoveLeft,
    MoveRight,
    Interact,
    SecondAction,
    Drop,
    Flashlight,
    Sneak,
    Attack,
    Items,
    Chat,
    Map,
    Pause,
    Start,
    Count
};

constexpr std::size_t KEY_ACTION_COUNT = static_cast<std::size_t>(KeyAction::Count);

// How a rebinding request ended.
enum class RebindResult {
    // The action now uses the key (or already did).
    Bound,
    // The key belonged to another action; that action took this action's old key.
    Swapped,
    // The key cannot be bound (no key, or the key that cancels a rebinding).
    Refused,
};

// One key per action; the table the match's keyboard reads go through.
class KeyBindings {
public:
    // The key that cancels a rebinding in progress; only the pause action may keep it.
    static constexpr Key CANCEL_KEY = Key::Escape;

    KeyBindings();

    // The default key of an action (WASD, E, R, G, F, C, Space, Tab, T, M, Esc, Enter).
    static Key DefaultKey(KeyAction action);
    // Stored name of an action ("moveUp", "interact", ...).
    static const char* ActionName(KeyAction action);
    // The action whose stored name is `name`, or KeyAction::Count.
    static KeyAction ActionFromName(const std::string& name);

    Key Get(KeyAction action) const { return keys_[static_cast<std::size_t>(action)]; }
    // Label of the action's key ("E", "Space").
    std::string Label(KeyAction action) const { return KeyName(Get(action)); }
    // The action bound to `key`, or KeyAction::Count.
    KeyAction ActionOf(Key key) const;
    // Binds `key` to `action`. A key already used by another action is swapped: that action
    // takes `action`'s old key (`*swappedWith` names it). Key::None and CANCEL_KEY are refused.
    RebindResult Rebind(KeyAction action, Key key, KeyAction* swappedWith = nullptr);
    // Every action back to its default key.
    void ResetToDefaults();
    bool IsDefault() const;

    bool operator==(const KeyBindings&) const = default;

private:
    std::array<Key, KEY_ACTION_COUNT> keys_{};
};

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
    // The match's keyboard bindings.
    KeyBindings keyBindings;
    // Icons drawn in colours told apart under the common colour-vision deficiencies.
    bool colourBlindPalette = false;
    // Captions at the screen's edge for the sounds that matter, towards where they came from.
    bool soundCues = false;
    // Size of the interface in percent of its size on a 720-pixel-high screen; AUTO_SCALE:
    // follow the display.
    int interfaceScale = AUTO_SCALE;
    // Record every match into the data folder's "replays" folder.
    bool recordMatches = false;

    static constexpr int AUTO_SCALE = 0;
    static constexpr int MIN_SCALE = 75;
    static constexpr int MAX_SCALE = 200;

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

    // Compact JSON of the four fields in declaration order, then "keyBindings" (an object of
    // action name to key name) holding only the actions that differ from their defaults, and
    // only when there is one; "colourBlindPalette", "soundCues" and "recordMatches" only when
    // on; "interfaceScale" only when not AUTO_SCALE.
    std::string ToJson() const;
    // Parses a settings text; missing or mistyped fields keep their defaults. Throws
    // std::runtime_error when the text is not a JSON object.
    static GameSettings FromJson(const std::string& text);

    bool operator==(const GameSettings&) const = default;
};

}  // namespace hf::core
