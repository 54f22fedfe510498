/*
 * Plays a series of bot matches on one map and turns them into a difficulty report with a heat map
 * per floor. RunDifficultyReport adds up the matches and keeps the generators and objects that no
 * match got to. WriteDifficultyReport draws the pictures before it writes the JSON, because the
 * JSON lists their file names. Places stay in world units throughout the report and become picture
 * cells only while drawing.
 */
#include "game/ai/bots/DifficultyReport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/render/Image.h"

namespace hf::ai::bots {

namespace {

// World units a death spreads over on the heat map.
constexpr float HEAT_RADIUS = 1.5f;

nlohmann::json Point(int floor, Vec2 at) {
    return {{"floor", floor}, {"x", at.x}, {"y", at.y}};
}

// Takes a copy, so sorting leaves the caller's order alone. For 300, 100, 200 and 400 the middle
// pair is 200 and 300, which gives 250.
double Median(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Index of cell (x, y) of a plan (both inside it).
std::size_t CellIndex(const FloorPlan& plan, int x, int y) {
    // Widened before multiplying, so a large grid does not overflow int. In a plan 10 cells wide,
    // cell (3, 2) has index 23.
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(plan.width) +
           static_cast<std::size_t>(x);
}

// Where a world point falls on a plan's picture (cell units, row 0 at the top).
Vec2 PlanCell(const FloorPlan& plan, Vec2 at) {
    // Both steps must be non-zero. With origin y 0, step 0.5 and height 20, a point at y = 2 lies
    // in cell row 4, which the flip below turns into picture row 15.
    const float cx = (at.x - plan.origin.x) / plan.step.x;
    float cy = (at.y - plan.origin.y) / plan.step.y;
    if (plan.step.y > 0.0f)
        cy = static_cast<float>(plan.height - 1) - cy;
    return {cx, cy};
}

}  // namespace

// A match that did not start leaves only its error in the report and enters no total or average.
// Counts below 1 are raised to 1, so at least one match is attempted.
DifficultyReport RunDifficultyReport(const DifficultyReportOptions& options,
                                     TemplateLibrary& templates) {
    DifficultyReport report;
    report.bots = std::max(1, options.bots);
    report.matches = std::max(1, options.matches);
    report.seed = options.seed;
    if (options.world) {
        report.mapID = options.world->mapInfo.mapID.value_or("");
        report.mapName = options.world->mapInfo.mapName.value_or("");
    }
    // Per object: reached or repaired in some match.
    std::map<int, GeneratorOutcome> generators;
    std::set<int> repaired;
    std::map<int, ObjectOutcome> objects;
    std::set<int> reached;
    std::vector<double> times;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < report.matches; ++i) {
        BotMatchOptions m;
        m.world = options.world;
        m.bots = report.bots;
        m.skill = options.skill;
        // Consecutive seeds make the matches differ while each stays repeatable: seed 5 with 3
        // matches plays 5, 6 and 7, and any of them can be run alone.
        m.seed = options.seed + static_cast<std::uint32_t>(i);
        m.timeLimit = options.timeLimit;
        // The matches share one map, so plans are asked for only until a started match has
        // delivered them.
        m.recordPlans = report.plans.empty();
        BotMatchResult r = PlayBotMatch(m, templates);
        if (!r.started) {
            report.errors.push_back(r.error);
            continue;
        }
        if (report.plans.empty())
            report.plans = std::move(r.plans);
        ++report.played;
        report.won += r.won ? 1 : 0;
        report.timedOut += r.timedOut ? 1 : 0;
        report.survivors += r.survivors;
        report.escaped += r.escaped;
        report.matchSeconds += r.matchTime;
        times.push_back(r.matchTime);
        report.deaths.insert(report.deaths.end(), r.deaths.begin(), r.deaths.end());
        for (const GeneratorOutcome& g : r.generators) {
            // emplace keeps the first entry for an id. Its own repaired flag is therefore not
            // reliable across matches, which is why the separate set decides below.
            generators.emplace(g.id, g);
            if (g.repaired)
                repaired.insert(g.id);
        }
        for (const ObjectOutcome& o : r.objects) {
            objects.emplace(o.id, o);
            if (o.reached)
                reached.insert(o.id);
        }
    }
    report.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Match seconds per real second: 1800 played in 60 give 30. The real time includes loading and
    // the matches that failed.
    report.speedFactor = report.wallSeconds > 0.0 ? report.matchSeconds / report.wallSeconds : 0.0;
    // Counted over survivors, not matches: 3 escapes in two matches of four bots make 3 / 8 =
    // 0.375.
    report.escapeRate =
        report.survivors > 0 ? static_cast<double>(report.escaped) / report.survivors : 0.0;
    report.medianMatchTime = Median(times);
    // The map is sorted by id, so the list comes out in id order. If no match started it is empty,
    // which then says nothing about the generators.
    for (const auto& [id, g] : generators) {
        if (repaired.count(id) == 0)
            report.generatorsNeverRepaired.push_back(g);
    }
    for (const auto& [id, o] : objects) {
        if (reached.count(id) == 0)
            report.objectsNeverReached.push_back(o);
    }
    return report;
}

nlohmann::json DifficultyReportJson(const DifficultyReport& r) {
    nlohmann::json j;
    j["mapID"] = r.mapID;
    j["mapName"] = r.mapName;
    j["bots"] = r.bots;
    j["matches"] = r.matches;
    j["seed"] = r.seed;
    j["matchesPlayed"] = r.played;
    j["matchesWon"] = r.won;
    j["matchesTimedOut"] = r.timedOut;
    j["survivors"] = r.survivors;
    j["escaped"] = r.escaped;
    j["escapeRate"] = r.escapeRate;
    j["medianMatchTime"] = r.medianMatchTime;
    j["matchSeconds"] = r.matchSeconds;
    j["wallSeconds"] = r.wallSeconds;
    j["speedFactor"] = r.speedFactor;
    // Created as an array so that a report without deaths holds an empty list; a default json
    // value would be written as null. The two lists below do the same.
    nlohmann::json deaths = nlohmann::json::array();
    for (const DeathPlace& d : r.deaths) {
        nlohmann::json p = Point(d.floor, d.position);
        p["time"] = d.time;
        deaths.push_back(p);
    }
    j["deaths"] = deaths;
    nlohmann::json gens = nlohmann::json::array();
    for (const GeneratorOutcome& g : r.generatorsNeverRepaired) {
        nlohmann::json p = Point(g.floor, g.position);
        p["id"] = g.id;
        p["name"] = "Generator " + std::to_string(g.id);
        gens.push_back(p);
    }
    j["generatorsNeverRepaired"] = gens;
    nlohmann::json objs = nlohmann::json::array();
    for (const ObjectOutcome& o : r.objectsNeverReached) {
        nlohmann::json p = Point(o.floor, o.position);
        p["id"] = o.id;
        p["name"] = o.name;
        objs.push_back(p);
    }
    j["objectsNeverReached"] = objs;
    // Filled by WriteDifficultyReport, so the list is empty if the JSON is made from a report
    // whose pictures were not drawn.
    j["heatMaps"] = r.heatMaps;
    j["errors"] = r.errors;
    return j;
}

// Paints in layers: walkable floor, then heat, then the generators never repaired, so the marks
// stay visible on hot ground. Each cell becomes a square of pixelsPerCell pixels, at least 1.
Image DrawHeatMap(const DifficultyReport& report, const FloorPlan& plan, int pixelsPerCell) {
    const int s = std::max(1, pixelsPerCell);
    Image img(plan.width * s, plan.height * s, {16, 16, 20, 255});
    for (int z = 0; z < plan.height; ++z) {
        for (int x = 0; x < plan.width; ++x) {
            if (plan.walkable[CellIndex(plan, x, z)] == 0)
                continue;
            // Row 0 of the picture is the plan's top.
            const int row = plan.step.y > 0.0f ? plan.height - 1 - z : z;
            for (int dy = 0; dy < s; ++dy) {
                for (int dx = 0; dx < s; ++dx)
                    img.Set(x * s + dx, row * s + dy, {70, 72, 82, 255});
            }
        }
    }
    // Heat: every death spreads over HEAT_RADIUS units, the hottest place is full red-yellow.
    const float cellSize = std::max(std::fabs(plan.step.x), 1e-3f);
    // The index of the row after the last is width * height, the number of cells. The plan must
    // have at least one, or max_element below would have nothing to point to.
    std::vector<float> heat(CellIndex(plan, 0, plan.height), 0.0f);
    // With cells of 0.5 units the radius is 3 cells: a death adds 1 at its own place and about
    // 0.37 (1/e) three cells away.
    const float radiusCells = HEAT_RADIUS / cellSize;
    for (const DeathPlace& d : report.deaths) {
        if (d.floor != plan.floor)
            continue;
        const Vec2 c = PlanCell(plan, d.position);
        const int r = static_cast<int>(std::ceil(radiusCells));
        for (int y = static_cast<int>(c.y) - r; y <= static_cast<int>(c.y) + r; ++y) {
            for (int x = static_cast<int>(c.x) - r; x <= static_cast<int>(c.x) + r; ++x) {
                if (x < 0 || y < 0 || x >= plan.width || y >= plan.height)
                    continue;
                const float dx = static_cast<float>(x) - c.x;
                const float dy = static_cast<float>(y) - c.y;
                const float w = std::exp(-(dx * dx + dy * dy) / (radiusCells * radiusCells));
                // Heat is stored by picture row, since PlanCell has already flipped it, whereas
                // plan.walkable is stored by grid row. Do not index one with the other's row.
                heat[CellIndex(plan, x, y)] += w;
            }
        }
    }
    // Each floor is scaled to its own hottest cell, so colours do not compare between floors.
    // Without deaths top is 0, and the loop is skipped before anything is divided by it.
    const float top = *std::max_element(heat.begin(), heat.end());
    for (int y = 0; top > 0.0f && y < plan.height; ++y) {
        for (int x = 0; x < plan.width; ++x) {
            const float t = heat[CellIndex(plan, x, y)] / top;
            if (t < 0.02f)
                continue;
            for (int dy = 0; dy < s; ++dy) {
                for (int dx = 0; dx < s; ++dx) {
                    const Rgba8 b = img.At(x * s + dx, y * s + dy);
                    // The heat colour covers the floor fully from t = 2/3 upwards; at t = 0.4 it
                    // has a weight of 0.6. Green grows with t, so the colour runs from red to
                    // yellow.
                    const auto mix = [t](std::uint8_t from, float to) {
                        return static_cast<std::uint8_t>(std::clamp(
                            from + (to - from) * std::min(1.0f, t * 1.5f), 0.0f, 255.0f));
                    };
                    img.Set(x * s + dx, y * s + dy,
                            {mix(b.r, 255.0f), mix(b.g, 230.0f * t), mix(b.b, 0.0f), 255});
                }
            }
        }
    }
    for (const GeneratorOutcome& g : report.generatorsNeverRepaired) {
        if (g.floor != plan.floor)
            continue;
        const Vec2 c = PlanCell(plan, g.position);
        for (int dy = -s; dy <= s; ++dy) {
            for (int dx = -s; dx <= s; ++dx)
                img.Set(static_cast<int>(c.x * static_cast<float>(s)) + dx,
                        static_cast<int>(c.y * static_cast<float>(s)) + dy, {60, 140, 255, 255});
        }
    }
    return img;
}

// Changes the report too: heatMaps is rebuilt to name the pictures just written. Throws
// std::runtime_error if the JSON cannot be opened, written or moved into place.
void WriteDifficultyReport(DifficultyReport& report, const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path out(path);
    report.heatMaps.clear();
    for (const FloorPlan& plan : report.plans) {
        // For out/report.json, floor 1 goes to out/report-floor-1.png.
        const fs::path png = out.parent_path() / (out.stem().string() + "-floor-" +
                                                  std::to_string(plan.floor) + ".png");
        DrawHeatMap(report, plan).SavePng(png.string());
        // Only the file name is kept, so the JSON and its pictures can be moved together to
        // another folder.
        report.heatMaps.push_back(png.filename().string());
    }
    const std::string text = DifficultyReportJson(report).dump(2) + "\n";
    // The text goes to a neighbouring file first and is then renamed, so a failed write does not
    // leave a half-written report under the final name.
    const fs::path tmp = out.string() + ".tmp";
    {
        // The block closes the stream before the rename, as the file has to be complete by then.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f)
            throw std::runtime_error("cannot write " + tmp.string());
        f << text;
        if (!f)
            throw std::runtime_error("cannot write " + tmp.string());
    }
    // The overload with an error code lets a failed rename be reported in the same form as the
    // other write errors.
    std::error_code ec;
    fs::rename(tmp, out, ec);
    if (ec)
        throw std::runtime_error("cannot write " + out.string() + ": " + ec.message());
}

}  // namespace hf::ai::bots
