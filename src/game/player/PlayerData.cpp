/*
 * Fills a tuning record in layers: compiled-in defaults first, then the values of a JSON file,
 * then text overrides from a lookup function. A key or text that is missing leaves the earlier
 * layer in place. The two sources treat bad input differently: a wrong type in the file throws and
 * ends the load, while an override that does not parse is skipped. The shared default record is
 * built once and handed out as const, so overrides are applied to a copy.
 */
#include "game/player/PlayerData.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"

namespace hf::player {

namespace {

// Copies one key into out, with the type check chosen at compile time from T. Checking before
// get() matters because the JSON library would convert between number types by itself: for an int
// field, 30 is accepted but 30.5 and 30.0 are refused, while a float field also takes a plain 3. A
// JSON null fails the checks too, so it is not the same as leaving the key out.
template <typename T>
void Read(const nlohmann::json& j, const char* key, T& out, const std::string& file) {
    auto it = j.find(key);
    if (it == j.end())
        return;
    try {
        if constexpr (std::is_same_v<T, int>) {
            if (!it->is_number_integer())
                throw std::runtime_error("expected an integer");
        } else if constexpr (std::is_same_v<T, float>) {
            if (!it->is_number())
                throw std::runtime_error("expected a number");
        } else {
            if (!it->is_string())
                throw std::runtime_error("expected a string");
        }
        out = it->get<T>();
    } catch (const std::exception& e) {
        // Adds the file and key to the message, which also covers the exceptions thrown just
        // above.
        throw std::runtime_error(fmt::format("{}: {}: {}", file, key, e.what()));
    }
}

bool ParseFloat(const std::string& text, float& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const float v = std::strtof(begin, &end);
    // Rejects text without a number, trailing characters such as "3.2x", and "inf", "nan" or an
    // overflow like "1e99", which strtof turns into infinity. out is written only after this test.
    if (end == begin || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool ParseInt(const std::string& text, int& out) {
    int v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars does not accept a leading plus sign, so "+30" has to be stepped past it to give
    // 30.
    if (first != last && *first == '+')
        ++first;
    auto res = std::from_chars(first, last, v);
    // The whole text must be used: "45.5" stops at the dot and fails, and so does a value outside
    // the range of int.
    if (res.ec != std::errc() || res.ptr != last || first == last)
        return false;
    out = v;
    return true;
}

}  // namespace

PlayerData PlayerData::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error(fmt::format("{}: cannot open", file.string()));
    std::stringstream ss;
    ss << in.rdbuf();
    // The false argument turns off parse exceptions; malformed or empty text gives a discarded
    // value, which the check below reports with the file name.
    nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
    const std::string name = file.string();
    if (j.is_discarded() || !j.is_object())
        throw std::runtime_error(fmt::format("{}: not a JSON object", name));
    PlayerData d;
    Read(j, "movementSpeed", d.movementSpeed, name);
    Read(j, "sneakSpeed", d.sneakSpeed, name);
    Read(j, "interactionDistance", d.interactionDistance, name);
    Read(j, "enemyMovementSpeed", d.enemyMovementSpeed, name);
    Read(j, "attackSpeed", d.attackSpeed, name);
    Read(j, "minAttackDamage", d.minAttackDamage, name);
    Read(j, "maxAttackDamage", d.maxAttackDamage, name);
    Read(j, "audioAttack", d.audioAttack, name);
    Read(j, "audioSpawn", d.audioSpawn, name);
    Read(j, "attackDashAmount", d.attackDashAmount, name);
    Read(j, "enemyVisionRadius", d.enemyVisionRadius, name);
    Read(j, "flashlightAmount", d.flashlightAmount, name);
    Read(j, "defaultZoomLevel", d.defaultZoomLevel, name);
    Read(j, "crouchedZoomLevel", d.crouchedZoomLevel, name);
    return d;
}

const PlayerData& PlayerData::Default() {
    static const PlayerData data = [] {
        const std::filesystem::path file = Assets::Resolve("player-data.json");
        try {
            return Load(file);
        } catch (const std::exception& e) {
            // A failed load falls back to a fresh record, so values read before the error are not
            // mixed with defaults.
            Log::Error(fmt::format("PLAYER DATA: {}", e.what()));
            return PlayerData{};
        }
    }();
    return data;
}

void PlayerData::ApplyOverrides(
    const std::function<std::optional<std::string>(const std::string&)>& lookup) {
    if (!lookup)
        return;
    // The parse result can be ignored because the parsers leave the field alone on failure.
    auto f = [&](const char* key, float& field) {
        if (auto raw = lookup(key))
            ParseFloat(*raw, field);
    };
    auto i = [&](const char* key, int& field) {
        if (auto raw = lookup(key))
            ParseInt(*raw, field);
    };
    f("player_movementspeed", movementSpeed);
    f("player_sneakspeed", sneakSpeed);
    f("player_killer_movementspeed", enemyMovementSpeed);
    f("player_killer_attackspeed", attackSpeed);
    i("player_killer_damagemin", minAttackDamage);
    i("player_killer_damagemax", maxAttackDamage);
    f("player_attack_dash", attackDashAmount);
    f("player_killer_radius", enemyVisionRadius);
    f("player_flashlightmax", flashlightAmount);
}

}  // namespace hf::player
