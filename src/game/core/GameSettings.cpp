/*
 * Keeps the player's settings and converts them to and from one compact JSON text. Load passes the
 * stored text, or the one from Initialize, through FromJson into the shared currentSettings; Save
 * writes that object back through ToJson, and both then raise onSettingsChanged. A change made
 * directly to currentSettings stays in memory until Save is called. KeyBindings resolves conflicts
 * by swapping keys, and both directions of the conversion use the ACTIONS table for names and
 * defaults.
 */
#include "game/core/GameSettings.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

namespace hf::core {

namespace {

// The name goes into the stored text and is matched again on load, so after a rename the saved
// bindings of that action are skipped. Lookups index the rows by enumerator value, so a new action
// needs its row at the same position as in KeyAction.
struct ActionRow {
    const char* name;
    Key key;
};

// Indexed by KeyAction.
constexpr std::array<ActionRow, KEY_ACTION_COUNT> ACTIONS = {{
    {"moveUp", Key::W},
    {"moveDown", Key::S},
    {"moveLeft", Key::A},
    {"moveRight", Key::D},
    {"interact", Key::E},
    {"secondAction", Key::R},
    {"drop", Key::G},
    {"flashlight", Key::F},
    {"sneak", Key::C},
    {"attack", Key::Space},
    {"items", Key::Tab},
    {"chat", Key::T},
    {"map", Key::M},
    {"pause", Key::Escape},
    {"start", Key::Return},
}};

}  // namespace

KeyBindings::KeyBindings() {
    ResetToDefaults();
}

Key KeyBindings::DefaultKey(KeyAction action) {
    // KeyAction::Count casts to 15, one past the last row, so it gives Key::None here instead of
    // making at() throw.
    const auto i = static_cast<std::size_t>(action);
    return i < KEY_ACTION_COUNT ? ACTIONS.at(i).key : Key::None;
}

const char* KeyBindings::ActionName(KeyAction action) {
    const auto i = static_cast<std::size_t>(action);
    return i < KEY_ACTION_COUNT ? ACTIONS.at(i).name : "";
}

KeyAction KeyBindings::ActionFromName(const std::string& name) {
    for (std::size_t i = 0; i < KEY_ACTION_COUNT; ++i) {
        if (name == ACTIONS.at(i).name)
            return static_cast<KeyAction>(i);
    }
    return KeyAction::Count;
}

KeyAction KeyBindings::ActionOf(Key key) const {
    if (key == Key::None)
        return KeyAction::Count;
    for (std::size_t i = 0; i < KEY_ACTION_COUNT; ++i) {
        if (keys_.at(i) == key)
            return static_cast<KeyAction>(i);
    }
    return KeyAction::Count;
}

RebindResult KeyBindings::Rebind(KeyAction action, Key key, KeyAction* swappedWith) {
    const auto i = static_cast<std::size_t>(action);
    if (i >= KEY_ACTION_COUNT || key == Key::None ||
        (key == CANCEL_KEY && action != KeyAction::Pause))
        return RebindResult::Refused;
    const Key old = keys_.at(i);
    // Must come before ActionOf: for an unchanged key that lookup would find the action itself,
    // and pause asking for its own Escape would be refused.
    if (old == key)
        return RebindResult::Bound;
    const KeyAction other = ActionOf(key);
    if (other != KeyAction::Count) {
        // The pause action must not lose the cancel key to a swap it could never get back.
        if (other == KeyAction::Pause && key == CANCEL_KEY)
            return RebindResult::Refused;
        // With interact on E and drop on G, binding interact to G leaves drop on E and interact on
        // G, and *swappedWith becomes Drop. When the result is Bound or Refused, *swappedWith is
        // left untouched.
        keys_.at(static_cast<std::size_t>(other)) = old;
        keys_.at(i) = key;
        if (swappedWith != nullptr)
            *swappedWith = other;
        return RebindResult::Swapped;
    }
    keys_.at(i) = key;
    return RebindResult::Bound;
}

void KeyBindings::ResetToDefaults() {
    for (std::size_t i = 0; i < KEY_ACTION_COUNT; ++i)
        keys_.at(i) = ACTIONS.at(i).key;
}

bool KeyBindings::IsDefault() const {
    return *this == KeyBindings{};
}

// Built during static initialization; its key table comes from the constexpr ACTIONS, which is
// ready before any constructor runs.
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
    // Only differences are written, so an untouched action follows the default table if that
    // changes later. After interact and drop trade keys, the object holds just those two entries.
    if (!keyBindings.IsDefault()) {
        nlohmann::ordered_json keys = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < KEY_ACTION_COUNT; ++i) {
            const auto a = static_cast<KeyAction>(i);
            if (keyBindings.Get(a) != KeyBindings::DefaultKey(a))
                keys[KeyBindings::ActionName(a)] = KeyName(keyBindings.Get(a));
        }
        j["keyBindings"] = keys;
    }
    if (colourBlindPalette)
        j["colourBlindPalette"] = true;
    if (soundCues)
        j["soundCues"] = true;
    if (interfaceScale != AUTO_SCALE)
        j["interfaceScale"] = interfaceScale;
    if (recordMatches)
        j["recordMatches"] = true;
    return j.dump();
}

GameSettings GameSettings::FromJson(const std::string& text) {
    // The false argument turns parse exceptions off: bad syntax gives a discarded value, so it
    // ends in the same runtime_error as valid text such as [1].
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
    if (auto it = j.find("colourBlindPalette"); it != j.end() && it->is_boolean())
        s.colourBlindPalette = it->get<bool>();
    if (auto it = j.find("soundCues"); it != j.end() && it->is_boolean())
        s.soundCues = it->get<bool>();
    // A scale outside the offered range (a hand-edited text) is brought into it.
    readInt("interfaceScale", s.interfaceScale);
    // AUTO_SCALE is 0, so without this test clamp would turn it into 75. Other values are limited:
    // 50 becomes 75, 300 becomes 200, 120 stays.
    if (s.interfaceScale != AUTO_SCALE)
        s.interfaceScale = std::clamp(s.interfaceScale, MIN_SCALE, MAX_SCALE);
    if (auto it = j.find("recordMatches"); it != j.end() && it->is_boolean())
        s.recordMatches = it->get<bool>();
    if (auto it = j.find("keyBindings"); it != j.end() && it->is_object()) {
        // Entries are applied as rebindings, so a stored text that names one key twice still
        // gives one key per action; unknown actions and keys are skipped.
        for (const auto& [name, value] : it->items()) {
            const KeyAction a = KeyBindings::ActionFromName(name);
            if (a == KeyAction::Count || !value.is_string())
                continue;
            // The result is ignored on purpose: a refused key leaves the action as it was and the
            // remaining entries are still applied.
            s.keyBindings.Rebind(a, KeyFromName(value.get<std::string>()));
        }
    }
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
    // Reached on both paths, once currentSettings has its final value, so listeners can read it
    // directly.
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
