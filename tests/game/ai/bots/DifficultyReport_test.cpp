// The difficulty report: numbers from bot matches on maps whose answer is known, its file
// form and its heat maps.
#include "game/ai/bots/DifficultyReport.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/render/Image.h"

#include "BotMaps.h"

namespace hf::ai::bots::test {
namespace {

// One generator is needed and the only one stands in a closed box: nobody can escape.
TestMap UnreachableGeneratorMap(int* walledId) {
    // The generator's id goes out through `walledId`, which must not be null. It depends on the
    // props placed before: 8 pieces of exit wall, the door and 8 pieces of box make it 18.
    TestMap m("bot-unreachable", 1);
    const int f = m.Floor(16, 12);
    m.WallRow(f, -8.0f, -0.6f, -3.0f);
    m.WallRow(f, 0.6f, 8.0f, -3.0f);
    m.Add(f, "Exit Door", 0.0f, -3.0f);
    m.WallRow(f, 3.0f, 7.0f, 0.5f);
    m.WallRow(f, 3.0f, 7.0f, 3.5f);
    m.WallColumn(f, 3.0f, 0.5f, 3.5f);
    m.WallColumn(f, 7.0f, 0.5f, 3.5f);
    *walledId = m.Add(f, "Generator", 5.0f, 2.0f);
    m.Spawn(0.0f, 4.0f);
    m.Spawn(-2.0f, 4.0f);
    return m;
}

TEST(DifficultyReport, NoReachableGeneratorMeansNoEscapeAndNamesTheGenerator) {
    int walled = 0;
    DifficultyReportOptions o;
    o.world = UnreachableGeneratorMap(&walled).Build();
    o.bots = 2;
    o.matches = 2;
    o.timeLimit = 40.0f;
    const DifficultyReport r = RunDifficultyReport(o, MatchTemplates());
    EXPECT_EQ(r.played, 2);
    EXPECT_TRUE(r.errors.empty());
    // Survivors are summed over the matches, 2 bots times 2, while `won` and `timedOut` count
    // matches.
    EXPECT_EQ(r.survivors, 4);
    EXPECT_EQ(r.escaped, 0);
    EXPECT_DOUBLE_EQ(r.escapeRate, 0.0);
    EXPECT_EQ(r.won, 0);
    EXPECT_EQ(r.timedOut, 2);
    // With no way to win, both matches run to the limit of 40 seconds, and so their median is the
    // limit too.
    EXPECT_NEAR(r.medianMatchTime, 40.0, 0.1);
    // The generator stays broken in both matches but is listed once.
    ASSERT_EQ(r.generatorsNeverRepaired.size(), 1u);
    EXPECT_EQ(r.generatorsNeverRepaired[0].id, walled);
    // The exit never opened: nobody went through it.
    bool exitUnreached = false;
    for (const ObjectOutcome& ob : r.objectsNeverReached)
        exitUnreached = exitUnreached || ob.name == "Exit Door";
    EXPECT_TRUE(exitUnreached);

    const nlohmann::json j = DifficultyReportJson(r);
    EXPECT_EQ(j["escapeRate"], 0.0);
    ASSERT_EQ(j["generatorsNeverRepaired"].size(), 1u);
    EXPECT_EQ(j["generatorsNeverRepaired"][0]["name"], "Generator " + std::to_string(walled));
}

TEST(DifficultyReport, AnOpenMapIsEscapedAndEveryGeneratorRepaired) {
    DifficultyReportOptions o;
    TestMap m = OneRoomMap(2);
    o.world = m.Build();
    o.bots = 2;
    o.matches = 2;
    o.timeLimit = 120.0f;
    const DifficultyReport r = RunDifficultyReport(o, MatchTemplates());
    EXPECT_EQ(r.played, 2);
    // A rate of 1 means that all four survivors got out, not just one in each match.
    EXPECT_DOUBLE_EQ(r.escapeRate, 1.0);
    EXPECT_EQ(r.won, 2);
    EXPECT_TRUE(r.generatorsNeverRepaired.empty());
    EXPECT_GT(r.medianMatchTime, 0.0);
    EXPECT_LT(r.medianMatchTime, 120.0);
    EXPECT_GT(r.speedFactor, 1.0);
}

TEST(DifficultyReport, TheHeatMapIsHottestWhereSurvivorsDied) {
    // The report is filled in by hand, so no match runs. The plan's 20 by 20 cells of 0.5 units,
    // starting at (-5, -5), cover the square up to (5, 5).
    DifficultyReport r;
    FloorPlan plan;
    plan.floor = 1;
    plan.origin = {-5.0f, -5.0f};
    plan.step = {0.5f, 0.5f};
    plan.width = 20;
    plan.height = 20;
    plan.walkable.assign(400, 1);
    // Cell 0 is the bottom left corner, drawn in the lowest picture rows, so it shows at pixel (0,
    // 39).
    plan.walkable[0] = 0;
    r.plans.push_back(plan);
    r.deaths = {{1, {2.0f, 3.0f}, 10.0f}, {1, {2.0f, 3.0f}, 20.0f}, {0, {-4.0f, -4.0f}, 5.0f}};
    const Image img = DrawHeatMap(r, plan, 2);
    ASSERT_EQ(img.Width(), 40);
    ASSERT_EQ(img.Height(), 40);
    // (2, 3) is cell (14, 16) counted from the bottom: picture row 19 - 16 = 3.
    const Rgba8 hot = img.At(14 * 2, 3 * 2);
    // Picture row 17 is cell row 19 - 17 = 2, so this cell starts at (-4, -4), the very place of
    // the death on floor 0.
    const Rgba8 cold = img.At(2 * 2, 17 * 2);
    EXPECT_GT(hot.r, 200);
    EXPECT_LT(hot.b, 40);
    EXPECT_LT(cold.r, 100);
    // The death on floor 0 leaves this floor's corner cold, and the unwalkable cell is dark.
    const Rgba8 wall = img.At(0, 39);
    EXPECT_LT(wall.r, 30);
}

TEST(DifficultyReport, WritesTheJsonAndAHeatMapPerFloor) {
    // Only the address of `dir` is used inside its own initialiser, which is allowed before the
    // object is constructed. The address and the test seed together make up the folder's name.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("hf-report-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(reinterpret_cast<std::uintptr_t>(&dir)));
    std::filesystem::create_directories(dir);
    DifficultyReport r;
    r.mapID = "m";
    FloorPlan a;
    a.floor = 0;
    a.step = {1.0f, 1.0f};
    a.width = 4;
    a.height = 3;
    a.walkable.assign(12, 1);
    FloorPlan b = a;
    // Floor 1 is left out, so a picture named after its place in the list would be
    // `house-floor-1.png` and fail the check below.
    b.floor = 2;
    r.plans = {a, b};
    const std::string out = (dir / "house.json").string();
    WriteDifficultyReport(r, out);
    std::ifstream f(out);
    const nlohmann::json j = nlohmann::json::parse(f);
    EXPECT_EQ(j["mapID"], "m");
    ASSERT_EQ(j["heatMaps"].size(), 2u);
    EXPECT_EQ(j["heatMaps"][0], "house-floor-0.png");
    EXPECT_EQ(j["heatMaps"][1], "house-floor-2.png");
    // A cell is drawn 6 pixels wide, so 4 cells give 24.
    EXPECT_EQ(Image::LoadFile((dir / "house-floor-2.png").string()).Width(), 4 * 6);
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hf::ai::bots::test
