// One whole match of bot survivors on a map, offline and headless, on a fixed-step clock: the
// world is loaded as a match loads it, every survivor is the real character driven by a
// BotController, the monsters are released by the map's spawners, and the match ends as the
// game ends it (lost when no survivor is alive, won when every living one has escaped).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

#include "game/ai/bots/BotSkill.h"
#include "game/mapdata/MapRecords.h"

namespace hf {
class TemplateLibrary;
}

namespace hf::player {
class PlayerCharacter;
}

namespace hf::ai::bots {

class BotController;

struct BotMatchOptions {
    // The map played (required).
    std::shared_ptr<const mapdata::World> world;
    // Bot survivors, at least 1.
    int bots = 1;
    BotSkill skill = BotSkill::Medium();
    // Seeds the spawn points, the bots' choices and the game's random numbers.
    std::uint32_t seed = 1;
    // False keeps every monster in its spawner (nothing hunts the survivors).
    bool releaseMonsters = true;
    // Match seconds after which the match counts as lost (the survivors were stuck).
    float timeLimit = 900.0f;
    // Seconds of match time per frame (also the physics step).
    float frameTime = 1.0f / 30.0f;
    // Record a hash of the world state every match second (BotMatchResult::secondHashes).
    bool recordHashes = false;
    // Record the floors' plans (BotMatchResult::plans).
    bool recordPlans = false;
    // Test seams: called once the bots stand in the world, and after every frame of the
    // running match with the match seconds.
    std::function<void(const std::vector<player::PlayerCharacter*>&)> onBotsSpawned;
    std::function<void(float, const std::vector<BotController*>&)> onFrame;
};

// One survivor's death: where it fell.
struct DeathPlace {
    int floor = 0;
    Vec2 position;
    float time = 0.0f;  // match seconds
};

// A generator of the map and whether it was repaired in the match.
struct GeneratorOutcome {
    int id = 0;
    int floor = 0;
    Vec2 position;
    bool repaired = false;
};

// An object of the map a survivor may walk up to, and whether any did.
struct ObjectOutcome {
    int id = 0;
    std::string name;  // catalogue template name
    int floor = 0;
    Vec2 position;
    bool reached = false;
};

// The walkable cells of one floor's path-finding grid: the plan a heat map is drawn over.
struct FloorPlan {
    int floor = 0;
    // World position of cell (0, 0) and the step from one cell to the next along x and y.
    Vec2 origin;
    Vec2 step;
    int width = 0;
    int height = 0;
    // width * height entries, row by row from cell (0, 0); 1 = walkable.
    std::vector<std::uint8_t> walkable;
};

struct BotMatchResult {
    // The world loaded and the match started; else `error` says why not.
    bool started = false;
    std::string error;
    bool won = false;
    // Ended by the time limit (counted as lost).
    bool timedOut = false;
    int survivors = 0;
    int escaped = 0;
    // Match seconds from the start to the end.
    float matchTime = 0.0f;
    std::vector<DeathPlace> deaths;
    std::vector<GeneratorOutcome> generators;
    std::vector<ObjectOutcome> objects;
    // Frames run in all (loading included).
    std::int64_t frames = 0;
    // One hash of the world state per match second (when recorded).
    std::vector<std::uint64_t> secondHashes;
    // The floors' plans as the match started (when recorded).
    std::vector<FloorPlan> plans;
};

// Plays one match in an application of its own (the caller's application stays current
// afterwards). `templates` holds the world's, the character's and the monsters' templates.
BotMatchResult PlayBotMatch(const BotMatchOptions& options, TemplateLibrary& templates);

}  // namespace hf::ai::bots
