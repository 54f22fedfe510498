// The minimap in the whole game, drawn offscreen at 1280 x 720 on the software renderer: the
// built-in house's two floors opened from the HUD, saved as artefacts and checked by their
// pixels (the plan's walls, the exit on the ground floor only, the floor buttons).
#include "game/ui/minimap/FloorPlan.h"
#include "game/ui/minimap/MinimapWindow.h"

#include "GameScreens.h"

namespace hf::app {
namespace {

class MinimapScreens : public test::GameScreens {};

TEST_F(MinimapScreens, TheHousesTwoFloorsFromTheHud) {
    StartMatch();
    ASSERT_TRUE(ui::NamedControls::Shown("hud.map"));
    ui::NamedControls::Press("hud.map");
    ASSERT_TRUE(RunUntil([] { return ui::NamedControls::Shown("minimap.floor.1"); }, 60));
    EXPECT_FALSE(ui::NamedControls::Shown("minimap.floor.2")) << "the house has two floors";
    auto* map =
        dynamic_cast<ui::minimap::MinimapWindow*>(ui::WindowManager::instance()->Find("minimap"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->currentFloor, 0);
    const ui::minimap::PlanPalette colors;
    const Image ground = Shot("game_minimap_floor1.png");
    ImVec2 lo, hi;
    ASSERT_TRUE(ui::NamedControls::Rect("minimap.floor.0", lo, hi));
    // The plan fills the window below its buttons.
    const int top = static_cast<int>(hi.y);
    EXPECT_GT(CountNear(ground, 0, top, 1280, 720, colors.wall, 12), 8000) << "walls";
    EXPECT_GT(CountNear(ground, 0, top, 1280, 720, colors.tile, 6), 100000) << "floor tiles";
    EXPECT_GT(CountNear(ground, 0, top, 1280, 720, colors.door, 12), 200) << "doors";
    EXPECT_GT(CountNear(ground, 0, top, 1280, 720, {88, 214, 112, 255}, 12), 60)
        << "the exit's icon";

    ui::NamedControls::Press("minimap.floor.1");
    ASSERT_TRUE(RunUntil([&] { return map->currentFloor == 1; }, 30));
    const Image upper = Shot("game_minimap_floor2.png");
    EXPECT_GT(CountNear(upper, 0, top, 1280, 720, colors.wall, 12), 8000);
    EXPECT_LT(CountNear(upper, 0, top, 1280, 660, {88, 214, 112, 255}, 12), 20)
        << "no exit upstairs (the legend below keeps its own)";
    int differ = 0;
    for (int y = top; y < 640; ++y) {
        for (int x = 0; x < 1280; ++x) {
            const Rgba8 a = ground.At(x, y);
            const Rgba8 b = upper.At(x, y);
            differ += std::abs(a.r - b.r) + std::abs(a.g - b.g) > 60 ? 1 : 0;
        }
    }
    EXPECT_GT(differ, 5000) << "the two floors have different plans";

    ui::NamedControls::Press("minimap.close");
    ASSERT_TRUE(RunUntil([] { return ui::NamedControls::Shown("hud.pause"); }, 30));
}

TEST_F(MinimapScreens, TheColourBlindPaletteRecoloursTheExitAndKeepsItsShape) {
    StartMatch();
    ui::NamedControls::Press("hud.map");
    ASSERT_TRUE(RunUntil([] { return ui::NamedControls::Shown("minimap.floor.1"); }, 60));
    const Image before = Shot("game_minimap_standard_icons.png");
    core::GameSettings::currentSettings.colourBlindPalette = true;
    const Image after = Shot("game_minimap_colourblind_icons.png");
    core::GameSettings::currentSettings.colourBlindPalette = false;
    // The legend's row below the plan (at 1280 x 720) holds one icon of each kind.
    const int legendTop = 650;
    struct Case {
        const char* icon;
        Rgba8 standard;
        Rgba8 safe;
    } cases[] = {
        {"exit", {88, 214, 112, 255}, {0, 114, 178, 255}},
        {"generator", {240, 186, 40, 255}, {230, 159, 0, 255}},
        {"stairs", {150, 190, 240, 255}, {204, 121, 167, 255}},
        {"medkit", {235, 70, 70, 255}, {213, 94, 0, 255}},
    };
    for (const Case& c : cases)
        ExpectRecoloured(before, after, 0, legendTop, 1280, 720, c.standard, c.safe, c.icon);
}

}  // namespace
}  // namespace hf::app
