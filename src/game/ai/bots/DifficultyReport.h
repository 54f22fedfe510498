// How hard a map is, measured by bot survivors: several seeded bot matches played headless,
// summed up as the share of survivors that escaped, the median match time, where survivors
// died (with a heat map over each floor's plan), the generators never repaired and the objects
// no survivor ever reached. A plain function, for the command line and for any screen that
// wants to show it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/ai/bots/BotMatch.h"
#include "game/ai/bots/BotSkill.h"

namespace hf {
class Image;
class TemplateLibrary;
}  // namespace hf

namespace hf::ai::bots {

struct DifficultyReportOptions {
    std::shared_ptr<const mapdata::World> world;
    // Bots per match and matches played (both at least 1).
    int bots = 3;
    int matches = 10;
    // Match i plays with seed + i.
    std::uint32_t seed = 1;
    BotSkill skill = BotSkill::Medium();
    // Match seconds after which a match counts as lost.
    float timeLimit = 900.0f;
};

struct DifficultyReport {
    std::string mapID;
    std::string mapName;
    int bots = 0;
    int matches = 0;
    std::uint32_t seed = 0;
    // Matches that started (the others failed to load: see `errors`).
    int played = 0;
    int won = 0;
    int timedOut = 0;
    int survivors = 0;
    int escaped = 0;
    // escaped / survivors over the matches played, 0 to 1.
    double escapeRate = 0.0;
    // Median of the matches' times in match seconds.
    double medianMatchTime = 0.0;
    // Match seconds played in all, the wall-clock seconds it took and their ratio.
    double matchSeconds = 0.0;
    double wallSeconds = 0.0;
    double speedFactor = 0.0;
    std::vector<DeathPlace> deaths;
    // Generators no match repaired, and objects no survivor reached in any match.
    std::vector<GeneratorOutcome> generatorsNeverRepaired;
    std::vector<ObjectOutcome> objectsNeverReached;
    std::vector<std::string> errors;
    // The floors' plans (from the first match played).
    std::vector<FloorPlan> plans;
    // Heat-map file names written beside the report (set by WriteDifficultyReport).
    std::vector<std::string> heatMaps;
};

// Plays the matches and sums them up. `templates` holds the world's, the character's and the
// monsters' templates.
DifficultyReport RunDifficultyReport(const DifficultyReportOptions& options,
                                     TemplateLibrary& templates);

// The report as JSON (the heat maps by file name).
nlohmann::json DifficultyReportJson(const DifficultyReport& report);

// A floor's plan with the deaths on it as a heat map (and the generators never repaired as
// blue marks); `pixelsPerCell` pixels per grid cell.
Image DrawHeatMap(const DifficultyReport& report, const FloorPlan& plan, int pixelsPerCell = 6);

// Writes the report's JSON to `path` and one heat map per floor beside it, named after it
// (OUT.json gives OUT-floor-0.png, ...). Throws std::runtime_error when a file cannot be
// written.
void WriteDifficultyReport(DifficultyReport& report, const std::string& path);

}  // namespace hf::ai::bots
