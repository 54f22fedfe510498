#include <set>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Templates.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderSystem.h"

#include "game/core/Engine.h"
#include "game/items/ItemObjectBase.h"
#include "game/props/ExitDoor.h"
#include "game/props/Generator.h"
#include "game/props/HidingSpot.h"
#include "game/props/Note.h"
#include "game/props/Vent.h"
#include "game/world/FloorData.h"
#include "game/world/WorldEntities.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldPreview.h"
#include "game/world/WorldScene.h"

namespace hf::world::test {
namespace {

constexpr const char* BUILT_IN_MAP = "hollowfen-house";

class BuiltInMap : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        LoadWorldTemplates(TemplateLibrary::Main());
        map = WorldPreview::FindBuiltInMap(BUILT_IN_MAP);
        ASSERT_NE(map, nullptr);
    }
    // The first survivor point, so the picture is the same on every run (set on the preview's
    // world manager before the load reaches it).
    static void PickFirstSpawn() {
        ASSERT_NE(WorldManager::instance, nullptr);
        WorldManager::instance->pickSpawnIndex = [](std::size_t) { return std::size_t{0}; };
    }
    void TearDown() override { core::Engine::inGame = false; }

    // Runs frames until the preview has loaded (or failed), then `extra` more.
    void RunLoad(WorldPreview& preview, int extra) {
        for (int i = 0; i < 900 && !preview.Loaded() && !preview.Failed(); ++i)
            app.RunFrame();
        for (int i = 0; i < extra; ++i)
            app.RunFrame();
    }

    Application app;
    std::shared_ptr<const mapdata::World> map;
};

TEST_F(BuiltInMap, HoldsWhatAMatchNeedsAndLoadsOffline) {
    EXPECT_EQ(map->mapInfo.maxGenerators, 3);
    WorldPreview preview(app, map);
    PickFirstSpawn();
    RunLoad(preview, 1);
    ASSERT_TRUE(preview.Loaded()) << preview.Error();
    WorldManager* wm = WorldManager::instance;
    ASSERT_NE(wm, nullptr);

    // Every object of the map names a catalogue template (none fell back to the placeholder).
    EXPECT_TRUE(app.FindObjectsOfType<PropsEntity>(true).size() > 100);
    for (GameObject* go : app.AllObjects())
        EXPECT_NE(go->name(), "Missing Object");

    int generators = 0, hiding = 0, vents = 0, notes = 0, keys = 0, spawners = 0;
    for (const Ref<interaction::ExecutableBase>& r : wm->allProps) {
        interaction::ExecutableBase* e = r.Get();
        ASSERT_NE(e, nullptr);
        generators += dynamic_cast<props::Generator*>(e) ? 1 : 0;
        hiding += dynamic_cast<props::HidingSpot*>(e) ? 1 : 0;
        vents += dynamic_cast<props::Vent*>(e) ? 1 : 0;
        notes += dynamic_cast<props::Note*>(e) ? 1 : 0;
        spawners += dynamic_cast<EnemySpawner*>(e) ? 1 : 0;
        if (auto* item = dynamic_cast<items::ItemObjectBase*>(e);
            item && item->itemData.itemName == "Key")
            ++keys;
    }
    EXPECT_EQ(generators, 3);
    EXPECT_GE(hiding, 2);
    EXPECT_EQ(vents, 2);
    EXPECT_GE(notes, 2);
    EXPECT_EQ(spawners, static_cast<int>(map->enemySpawnPoints.size()));

    // The key-bound door and its key share the key's kind and id.
    std::set<std::string> doorKeys;
    bool exitDoor = false;
    for (const Ref<props::Door>& d : wm->doorList) {
        if (d->requiresItem()) {
            EXPECT_EQ(d->requiredItemName(), "Key");
            doorKeys.insert(d->uniqueItemID());
        }
        exitDoor = exitDoor || dynamic_cast<props::ExitDoor*>(d.Get()) != nullptr;
    }
    EXPECT_TRUE(exitDoor);
    ASSERT_EQ(doorKeys.size(), 1u);
    bool keyFound = false;
    for (items::ItemObjectBase* i : app.FindObjectsOfType<items::ItemObjectBase>(true))
        keyFound = keyFound || i->itemID() == *doorKeys.begin();
    EXPECT_TRUE(keyFound);
    EXPECT_EQ(keys, 1);

    // Two floors joined by stairs both ways, and lights to see by.
    ASSERT_EQ(wm->floors.size(), 2u);
    ASSERT_TRUE(wm->floors[0].portalUpstairs);
    EXPECT_EQ(wm->floors[0].portalUpstairs->targetFloor, 1);
    ASSERT_TRUE(wm->floors[1].portalDownstairs);
    EXPECT_EQ(wm->floors[1].portalDownstairs->targetFloor, 0);
    EXPECT_GE(wm->allLights.size(), 8u);

    // The local player stands at a survivor point on the shown floor.
    ASSERT_NE(preview.Player(), nullptr);
    EXPECT_EQ(WorldManager::currentFloorIndex, 0);
    EXPECT_TRUE(wm->floors[0].floorTransform->activeSelf());
    EXPECT_FALSE(wm->floors[1].floorTransform->activeSelf());
    EXPECT_TRUE(core::Engine::inGame);
}

// What the camera sees a moment after loading: a lit, varied picture of the ground floor (the
// PNG is kept beside the test as an artefact).
TEST_F(BuiltInMap, ScreenshotShowsALitFloor) {
    auto device = RenderDevice::CreateOffscreen(480, 270);
    RenderSystem render(*device);
    auto attached = render.Attach(app, true);
    WorldPreview preview(app, map);
    PickFirstSpawn();
    RunLoad(preview, 2);
    ASSERT_TRUE(preview.Loaded()) << preview.Error();
    const std::string file = "world_builtin_map.png";
    render.RequestScreenshot(file);
    app.RunFrame();
    ASSERT_EQ(render.ScreenshotsSaved(), 1) << render.LastScreenshotError();

    const Image shot = Image::LoadFile(file);
    ASSERT_EQ(shot.Width(), 480);
    std::set<std::uint32_t> colours;
    int dark = 0, lit = 0;
    for (const Rgba8& p : shot.Pixels()) {
        colours.insert((p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3));
        const double luma = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
        dark += luma < 12 ? 1 : 0;
        lit += luma > 40 ? 1 : 0;
    }
    const double n = static_cast<double>(shot.Pixels().size());
    // Night, not a black screen and not a flood-lit one.
    EXPECT_LT(dark / n, 0.6);
    EXPECT_GT(lit / n, 0.03);
    EXPECT_LT(lit / n, 0.7);
    // Drawn things, not flat boxes.
    EXPECT_GT(colours.size(), 300u);
    // The player's surroundings are lit.
    EXPECT_GT(shot.MeanLuma(200, 95, 280, 175), shot.MeanLuma(0, 0, 480, 270) * 0.8);
}

// The exit's doorway is shut on the floor's path-finding grid while the exit is closed and opens
// with it, so that anyone who finds a way by the grid (the monster, a bot) can go through.
TEST_F(BuiltInMap, TheExitDoorwayOpensOnThePathfindingGridWithTheDoor) {
    WorldPreview preview(app, map);
    PickFirstSpawn();
    RunLoad(preview, 1);
    ASSERT_TRUE(preview.Loaded()) << preview.Error();
    props::ExitDoor* exit = nullptr;
    for (const Ref<props::Door>& d : WorldManager::instance->doorList) {
        if (auto* e = dynamic_cast<props::ExitDoor*>(d.Get()))
            exit = e;
    }
    ASSERT_NE(exit, nullptr);
    PathfindingSystem* ps = PathfindingSystem::Active();
    ASSERT_NE(ps, nullptr);
    GridGraph* grid = nullptr;
    for (int i = 0; i < ps->GraphCount(); ++i) {
        if (ps->Graph(i).name == WorldLoader::GridName(exit->floorIndex))
            grid = &ps->Graph(i);
    }
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(exit->bounds.size.x, 0.0f) << "the exit door measured its leaf";
    const Vec2 door = exit->transform().position().XY();
    auto walkable = [&] {
        const GridGraph::Nearest n = grid->GetNearest(Vec3(door), false);
        return n.Valid() && grid->IsWalkable(n.index % grid->Width(), n.index / grid->Width());
    };
    // From inside, in front of the door, to the exit zone behind it.
    const Vec2 inside = door + exit->transform().up() * 1.0f;
    const Vec2 outside = door - exit->transform().up() * 0.8f;
    Path path;
    EXPECT_FALSE(walkable());
    EXPECT_TRUE(exit->Open(nullptr));
    EXPECT_TRUE(walkable());
    EXPECT_TRUE(ps->FindPath(Vec3(inside), Vec3(outside), ~0u, path));
}

}  // namespace
}  // namespace hf::world::test
