// Boolean options of a match: the catalogue offered when creating a room and the chosen values
// that travel in the room property "gameOptions".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hf::session {

// One boolean option of a match.
struct GameOptions {
    // Option id, matched ignoring case ("versusMode", "showOtherPlayers").
    std::string id;
    // Localisation key of the text shown beside the checkbox; empty in a room's chosen values.
    std::string displayText;
    // The default on the catalogue asset, the chosen value in a room.
    bool value = false;
};

// The options offered when creating a room (the data asset assets/game-options.json).
class GameOptionsList {
public:
    // Shared option objects, in asset order; the menu edits their values in place.
    std::vector<std::shared_ptr<GameOptions>> options;

    // A new list holding the same option objects, in order.
    std::vector<std::shared_ptr<GameOptions>> GetOptions() const;

    // Parses the asset text {"options":[{"id","displayText","value"}...]}; throws
    // std::runtime_error on malformed text or an option without an id.
    static GameOptionsList Parse(std::string_view text);
    // Reads and parses the asset file; throws std::runtime_error when it cannot be read.
    static GameOptionsList Load(const std::string& path);
    // The catalogue shipped with the game: HF_ASSETS_DIR/game-options.json.
    static GameOptionsList LoadDefault();
};

// The chosen option values of a room: only `id` and `value` of each option.
class GameOptionsDataList {
public:
    // Owned copies, in the order they were given.
    std::vector<GameOptions> options;

    GameOptionsDataList() = default;
    // Copies each option's id and value (not its display text), in order; null entries skipped.
    explicit GameOptionsDataList(const std::vector<std::shared_ptr<GameOptions>>& source);
    explicit GameOptionsDataList(const std::vector<GameOptions>& source);

    // The value of the first option whose id equals `id` ignoring case; false when none does.
    bool FindByID(std::string_view id) const;

    // Compact JSON text: {"options":[{"id":"versusMode","value":true},...]}.
    std::string ToJson() const;
    // Reads the JSON text written by ToJson; throws std::runtime_error on malformed text.
    // Records without an id are skipped; a missing value reads as false.
    static GameOptionsDataList FromJson(std::string_view text);
};

// Option ids the game reads.
inline constexpr std::string_view OPTION_VERSUS_MODE = "versusMode";
inline constexpr std::string_view OPTION_SHOW_OTHER_PLAYERS = "showOtherPlayers";

}  // namespace hf::session
