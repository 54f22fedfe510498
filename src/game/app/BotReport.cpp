/*
 * Plays a batch of bot matches as a plan describes and turns the outcome into a report file and
 * one summary line. RunBotReport() resolves the skill and the map first, so a mistyped plan ends
 * before components and templates are loaded. FindMap() gives back a shared world, or null with
 * the reason in `error`. Failures it checks for come back as text, an empty string meaning
 * success.
 */
#include "game/app/BotReport.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include <fmt/format.h>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Templates.h"

#include "game/ai/bots/DifficultyReport.h"
#include "game/app/GameApp.h"
#include "game/mapdata/MapRecords.h"
#include "game/mapdata/PackedMap.h"
#include "game/world/WorldPreview.h"
#include "game/world/WorldScene.h"

namespace hf::app {

namespace {

// The built-in map of that id, else the map file of that name.
std::shared_ptr<const mapdata::World> FindMap(const std::string& map, std::string& error) {
    namespace fs = std::filesystem;
    try {
        if (auto builtIn = world::WorldPreview::FindBuiltInMap(map))
            return builtIn;
        std::error_code ec;
        // With `ec` passed, a path that cannot be examined counts as no file instead of throwing.
        if (!fs::is_regular_file(map, ec)) {
            error = "map '" + map + "' is neither a built-in map nor a map file";
            return nullptr;
        }
        std::string text = ReadFileOrThrow(map);
        // A UTF-8 byte-order mark would reach the parser as part of the text. Searching backwards
        // from position 0 tests the very start only.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        auto w = std::make_shared<mapdata::World>(fs::path(map).extension() == ".map"
                                                      ? mapdata::WorldRaw::Read(text)
                                                      : mapdata::World::Read(text));
        // A map without an id is named after its file: "maps/cellar.json" gets the id "cellar".
        if (!w->mapInfo.mapID || w->mapInfo.mapID->empty())
            w->mapInfo.mapID = fs::path(map).stem().string();
        return w;
    } catch (const std::exception& e) {
        error = "cannot read the map " + map + ": " + e.what();
        return nullptr;
    }
}

}  // namespace

std::string RunBotReport(const BotReportPlan& plan) {
    const std::optional<ai::bots::BotSkill> skill = ai::bots::BotSkill::Named(plan.skill);
    if (!skill)
        return "unknown bot skill '" + plan.skill + "' (easy, medium or hard)";
    std::string error;
    std::shared_ptr<const mapdata::World> world = FindMap(plan.map, error);
    if (!world)
        return error;
    RegisterAllComponents();
    // A library of its own, apart from the TemplateLibrary::Main() that a running game fills.
    // Templates name component types, so those are registered first.
    TemplateLibrary templates;
    for (const std::string& e : world::LoadWorldTemplates(templates))
        Log::Warning("TEMPLATES: " + e);

    ai::bots::DifficultyReportOptions o;
    o.world = world;
    o.bots = plan.bots;
    o.matches = plan.matches;
    o.seed = plan.seed;
    o.skill = *skill;
    // The bots are quiet: one line per match would drown the summary.
    const LogLevel level = Log::GetLevel();
    Log::SetLevel(LogLevel::Warning);
    ai::bots::DifficultyReport report = ai::bots::RunDifficultyReport(o, templates);
    // Restored before the summary, which is logged at Info and would be dropped at the Warning
    // level.
    Log::SetLevel(level);
    if (report.played == 0)
        return "no match could be played: " +
               (report.errors.empty() ? std::string("unknown error") : report.errors.front());
    try {
        ai::bots::WriteDifficultyReport(report, plan.out);
    } catch (const std::exception& e) {
        return e.what();
    }
    // escapeRate is a fraction: 0.256 is printed as 26%.
    const std::string line = fmt::format(
        "REPORT: {} escape rate {:.0f}% ({} of {} survivors, {} of {} matches won), median "
        "match {:.0f} s, {} generators never repaired, {:.0f}x real time; written to {}",
        report.mapID, report.escapeRate * 100.0, report.escaped, report.survivors, report.won,
        report.played, report.medianMatchTime, report.generatorsNeverRepaired.size(),
        report.speedFactor, plan.out);
    std::cout << line << std::endl;
    Log::Info(line);
    return "";
}

}  // namespace hf::app
