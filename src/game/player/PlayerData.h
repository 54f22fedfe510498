// The player character's tuning record (assets/player-data.json) and its tuning-table overrides.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace hf::player {

struct PlayerData {
    // Survivor walking speed, world units per second.
    float movementSpeed = 3.2f;
    // Survivor speed while sneaking.
    float sneakSpeed = 1.6f;
    // Radius of the interaction sensor, world units.
    float interactionDistance = 1.4f;
    // Speed in enemy form.
    float enemyMovementSpeed = 3.6f;
    // Attack duration in seconds.
    float attackSpeed = 0.8f;
    // Attack damage: lower bound (inclusive) and upper bound (exclusive).
    int minAttackDamage = 30;
    int maxAttackDamage = 45;
    // Sound played when an attack starts.
    std::string audioAttack = "attack";
    // Sound played when a player becomes the enemy.
    std::string audioSpawn = "enemy_spawn";
    // Forward lunge distance of an attack, world units.
    float attackDashAmount = 0.6f;
    // Scale of the enemy light radius.
    float enemyVisionRadius = 1.5f;
    // Flashlight charge capacity in seconds.
    float flashlightAmount = 60.0f;
    // Camera zoom standing and sneaking (orthographic half-height in world units).
    float defaultZoomLevel = 6.0f;
    float crouchedZoomLevel = 5.0f;

    // Reads the asset file; keys that are absent keep their defaults. Throws
    // std::runtime_error naming the file for unreadable JSON or a value of the wrong type.
    static PlayerData Load(const std::filesystem::path& file);
    // The shipped asset (HF_ASSETS_DIR/player-data.json), or the defaults when it cannot be
    // read (logged).
    static const PlayerData& Default();

    // Applies the nine tuning-table overrides: lookup(key) gives the raw text or nullopt; a
    // text that does not parse as a number (an integer for the damage bounds) keeps the value.
    void ApplyOverrides(
        const std::function<std::optional<std::string>(const std::string&)>& lookup);
};

}  // namespace hf::player
