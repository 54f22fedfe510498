// The headless difficulty report of the command line: bot survivors play a map several times
// and the report is written as JSON with a heat map per floor beside it.
#pragma once

#include <cstdint>
#include <string>

namespace hf::app {

struct BotReportPlan {
    // A built-in map's id, or a map file (plain ".json" or packed ".map").
    std::string map;
    int bots = 3;
    int matches = 10;
    std::uint32_t seed = 1;
    // "easy", "medium" or "hard".
    std::string skill = "medium";
    // Where the JSON goes (the heat maps go beside it).
    std::string out;
};

// Registers the components, loads the templates, plays the matches and writes the report;
// prints one summary line. Returns "" or why there is no report.
std::string RunBotReport(const BotReportPlan& plan);

}  // namespace hf::app
