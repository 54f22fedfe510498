/*
 * Drives whole world loads on small built maps and checks the events, the scene tree, the path
 * grids and the clean-up that result. A test fills a MapBuilder, puts the built map in the
 * fixture's world pointer, makes a loader and steps frames until the fixture's subscriptions have
 * counted a success or an error. The map has to be in place before the load starts, because the
 * loader fetches it through a callback that reads that pointer. The counters are shared by all
 * loads of one test, so a test that loads repeatedly resets what it waits on and removes the
 * previous loader, and any world it built, between passes.
 */
#include <chrono>
#include <numeric>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/SceneManager.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/render/Lighting.h"
#include "engine/render/SpriteRenderer.h"

#include "game/backend/RESTHandler.h"
#include "game/backend/StatManager.h"
#include "game/interaction/Executable.h"
#include "game/items/ItemObjectBase.h"
#include "game/props/Door.h"
#include "game/props/Generator.h"
#include "game/props/Switch.h"
#include "game/props/TriggerArea.h"
#include "game/props/Vent.h"
#include "game/world/FloorData.h"
#include "game/world/WorldFixture.h"

#include "support/SilentServer.h"
#include "support/TempDir.h"

namespace hf::world::test {
namespace {

using SpawnType = mapdata::EnemySpawnPoint::SpawnType;

// Counts the objects that are going to stay. Objects already marked for destruction can still be
// in the application's list, so they count as zero; without that, clean-up checks would depend on
// when the removal is carried out.
std::size_t LiveObjects(Application& app) {
    std::size_t n = 0;
    for (GameObject* go : app.AllObjects())
        n += go->IsDestroyRequested() ? 0 : 1;
    return n;
}

TEST_F(WorldFixture, MapWithoutSurvivorSpawnsFailsAndLeavesNothing) {
    MapBuilder m;
    m.Floor(0, 8, 6);
    m.Add("Chair", 1, 1);
    // Taken before LoadAndRun creates the loader, which is why the count after a cleaned-up
    // failure is one higher and not equal.
    const std::size_t before = LiveObjects(app);
    LoadAndRun(m.Build());

    // This has to stop the test on failure, since the next line indexes the first error.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "No player spawners found");
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(core::Engine::inGame);
    EXPECT_FALSE(loader->isLoading);
    EXPECT_TRUE(loader->spawnedObjects.empty());
    EXPECT_EQ(app.scenes().GetSceneByName(loader->worldSceneName), nullptr);
    // Only the loader's own object is new; the manager leaves the room.
    EXPECT_EQ(LiveObjects(app), before + 1);
    EXPECT_EQ(leftRoom, 1);
}

TEST_F(WorldFixture, MapsPastTheSizeLimitsAreRefusedBeforeAnythingIsBuilt) {
    struct Case {
        const char* what;
        int floors, width, height;
        std::string error;
    } cases[] = {
        {"four floors of 1638 x 1638", 4, 1638, 1638,
         "Invalid map: floor 0 is 1638 x 1638 units; a floor is 1 to 80 units wide and high"},
        {"10,000 floors", 10'000, 10, 10,
         "Invalid map: the map has 10000 floors; at most 5 are allowed"},
        {"six floors", 6, 10, 10, "Invalid map: the map has 6 floors; at most 5 are allowed"},
        {"a floor one unit too wide", 1, 81, 10,
         "Invalid map: floor 0 is 81 x 10 units; a floor is 1 to 80 units wide and high"},
        {"a floor of negative height", 1, 10, -4,
         "Invalid map: floor 0 is 10 x -4 units; a floor is 1 to 80 units wide and high"},
    };
    // A pathfinding system of the test's own, shared by all passes, so a graph count of zero shows
    // that no refused map got as far as making a grid.
    PathfindingSystem paths;
    const std::size_t before = LiveObjects(app);
    // Each pass uses a new loader and destroys it at the end, so the live object count must return
    // to the same baseline every time. The errors are cleared per pass because the whole list is
    // compared; successes needs no reset, as it has to stay zero throughout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapBuilder m;
        for (int i = 0; i < c.floors; ++i)
            m.Floor(i, c.width, c.height, i * 100.0f);
        m.Add("Chair", 1, 1);
        // The map gets a player spawn so that its size is the only reason for refusal; without
        // one, the load could fail with the missing spawner error instead.
        m.Spawn(0, 0);
        world = m.Build();
        errors.clear();
        WorldLoader& l = MakeLoader();
        l.pathfinding = &paths;
        l.Load();
        // Refused at once: no frame passes, no scene is added, no floor, object or grid exists.
        EXPECT_EQ(errors, std::vector<std::string>{c.error});
        EXPECT_EQ(successes, 0);
        EXPECT_FALSE(l.isLoading);
        EXPECT_FALSE(core::Engine::inGame);
        EXPECT_TRUE(l.spawnedObjects.empty());
        EXPECT_TRUE(l.floorTransforms.empty());
        EXPECT_EQ(paths.GraphCount(), 0);
        // One frame runs after the refusal so that any work the loader had put off would show up
        // in the scene and floor checks below.
        app.RunFrame();
        EXPECT_EQ(app.scenes().GetSceneByName(l.worldSceneName), nullptr);
        EXPECT_TRUE(app.FindObjectsOfType<FloorData>(true).empty());
        Destroy(l.gameObject());
        // The second frame lets the requested destruction take effect before the objects are
        // counted.
        app.RunFrame();
        EXPECT_EQ(LiveObjects(app), before);
    }
}

TEST_F(WorldFixture, AMatchStartsWithTemplateValuesWhenTheBackendNeverAnswers) {
    hf::testing::SilentServer backendThatNeverAnswers;
    hf::testing::TempDir folder{"silent-backend"};
    backend::RESTHandler rest(backend::ProtectedStore(folder.path() / "protected"), folder.path());
    rest.URL = backendThatNeverAnswers.BaseUrl();
    // Short, so the test does not wait for the default.
    rest.statsTimeoutMs = 300;
    // Goes up on each show and down on each hide, so zero at the end means the two calls were
    // balanced, even if several requests overlapped.
    int busy = 0;
    rest.showLoading = [&] { ++busy; };
    rest.hideLoading = [&] { --busy; };
    auto& table = GameObject::Create("Stats").AddComponent<backend::StatManager>();
    table.restHandler = &rest;

    MapBuilder m;
    m.Floor(0, 8, 6).Spawn(0, 0);
    world = m.Build();
    WorldLoader& l = MakeLoader();
    // The real statistics fetch of the backend client.
    l.getStats = nullptr;
    l.Load();
    // The frames follow the fixed frame time; the request's limit runs on the wall clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // RunUntilDone does not fit here: it stops after a number of frames, and 600 of them could be
    // over before 300 ms of real time have passed. This loop ends on the first success or error,
    // with 20 seconds as a limit so that a hanging load fails the test instead of blocking it.
    while (successes + static_cast<int>(errors.size()) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        app.RunFrame();
        // Lets real time pass between frames, so the loop does not spin while the request waits
        // for its timeout.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(successes, 1) << "the load waits on the tuning table for good";
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(core::Engine::inGame);
    // At least one accepted connection shows that the fetch was really attempted; otherwise the
    // success above could come from a load that never asked for the statistics.
    EXPECT_GE(backendThatNeverAnswers.Accepted(), 1);
    EXPECT_EQ(rest.Pending(), 0u);
    EXPECT_EQ(busy, 0) << "the busy indicator is hidden again";
    // Nothing was downloaded: every object keeps its template's values.
    EXPECT_TRUE(table.stats.empty());
    EXPECT_EQ(spawnedPlayers.size(), 1u);
}

// A note record is put on a table, which has no component to take it. The chair before it is
// valid, so the failure comes with a floor and entities already in the map, and everything built
// up to then has to go.
TEST_F(WorldFixture, ASettingsRecordWithoutItsComponentFailsNamingTheObjectAndCleansUp) {
    MapBuilder m;
    m.Floor(0, 10, 10).Spawn(0, 0);
    m.Add("Chair", 1, 1);
    auto& bad = m.Add("Wooden Table", 2, 2);
    bad.objectData = std::make_unique<mapdata::NoteData>();
    const std::size_t before = LiveObjects(app);
    LoadAndRun(m.Build());

    ASSERT_EQ(errors.size(), 1u);
    // Only the object's name and the record kind are looked for, so the rest of the message can
    // change without breaking the test.
    EXPECT_NE(errors[0].find("Wooden Table"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Note"), std::string::npos) << errors[0];
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(core::Engine::inGame);
    EXPECT_EQ(app.scenes().GetSceneByName(loader->worldSceneName), nullptr);
    EXPECT_EQ(LiveObjects(app), before + 1);
    EXPECT_EQ(app.Find("Floors"), nullptr);
    // Nothing still points at the destroyed objects.
    EXPECT_TRUE(loader->floorTransforms.empty());
    EXPECT_TRUE(loader->allProps.empty());
}

TEST_F(WorldFixture, ASecondLoadWhileLoadingIsIgnoredAndALaterOneRuns) {
    MapBuilder m;
    m.Floor(0, 8, 6).Spawn(0, 0);
    world = m.Build();
    WorldLoader& l = MakeLoader();
    l.Load();
    // One frame puts the first load in progress, so the two calls that follow arrive in the middle
    // of it.
    app.RunFrame();
    l.Load();
    l.Load();
    RunUntilDone();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(successes, 1);
    ASSERT_NE(app.Find("Floors"), nullptr);
    // A second load that slipped through would show up as another floor under the same parent, or
    // as a second start event.
    EXPECT_EQ(app.Find("Floors")->transform().childCount(), 1u);
    EXPECT_TRUE(core::Engine::inGame);
    EXPECT_FALSE(l.isLoading);
}

TEST_F(WorldFixture, LoaderCreatedAfterTheRoomWasJoinedLoadsAtOnce) {
    MapBuilder m;
    m.Floor(0, 8, 6).Spawn(0, 0);
    // Has to come before MakeLoader, because here the load begins inside it.
    world = m.Build();
    // Load is not called. The callback reports a joined room, and MakeLoader activates the object
    // only after its callbacks are set, so waking up is what starts the load. The start event is
    // therefore expected before any frame has run.
    MakeLoader([] { return true; });
    EXPECT_EQ(starts, 1);
    RunUntilDone();
    EXPECT_EQ(successes, 1);
}

// The progress events carry increments, not totals. A load reports 0 and 10, then one share per
// floor, then 20 and 10, which leaves 60 for the floors. With three floors that is 0 + 10 + 3 x 20
// + 20 + 10 = 100.
TEST_F(WorldFixture, ProgressIncrementsSumToOneHundredForOneToFiveFloors) {
    for (int floors = 1; floors <= 5; ++floors) {
        SCOPED_TRACE(floors);
        const int share = WorldLoader::FloorProgress(floors);
        MapBuilder m;
        for (int i = 0; i < floors; ++i) {
            m.Floor(i, 6, 6, i * 10.0f);
            m.Add("Crate", i * 10.0f + 1, 1);
        }
        m.Spawn(0, 0);
        progress.clear();
        // RunUntilDone stops as soon as a success is counted, so a 1 left over from the previous
        // pass would end the next load after a single frame.
        successes = 0;
        LoadAndRun(m.Build());
        ASSERT_EQ(successes, 1);
        std::vector<int> expected{0, 10};
        for (int i = 0; i < floors; ++i)
            expected.push_back(share);
        expected.push_back(20);
        expected.push_back(10);
        EXPECT_EQ(progress, expected);
        EXPECT_EQ(std::accumulate(progress.begin(), progress.end(), 0), 100);
        // A finished world outlives its loader, so the scene has to be unloaded separately. The
        // frame afterwards completes both removals before the next pass loads a scene again.
        Destroy(loader->gameObject());
        app.scenes().UnloadScene(loader->worldSceneName);
        app.RunFrame();
    }
}

// Pure arithmetic, with no scene needed. The floor share is 60 divided by the number of floors and
// rounded: 8 floors give 7.5, so 8, and 16 give 3.75, so 4. Floor counts above five appear here
// only to exercise the rounding, since a load refuses such maps.
TEST(WorldLoaderArithmetic, FloorSharesGridSizesAndNames) {
    const std::pair<int, int> shares[] = {{1, 60}, {2, 30}, {3, 20}, {4, 15},
                                          {5, 12}, {8, 8},  {16, 4}};
    for (auto [floors, share] : shares)
        EXPECT_EQ(WorldLoader::FloorProgress(floors), share) << floors;
    // Halves go to the even neighbour: 1.5 x 5 = 7.5 gives 8, 1.5 x 7 = 10.5 gives 10.
    const std::pair<int, int> nodes[] = {{5, 13}, {7, 17}, {1, 3}, {3, 7}, {80, 200}, {30, 75}};
    for (auto [units, count] : nodes)
        EXPECT_EQ(WorldLoader::GridNodes(units), count) << units;
    // Names count from one while floor indices count from zero.
    EXPECT_EQ(WorldLoader::GridName(0), "Floor 1");
    EXPECT_EQ(WorldLoader::GridName(3), "Floor 4");
}

TEST_F(WorldFixture, GridsFollowTheFloorRecordsInOrder) {
    PathfindingSystem paths;
    MapBuilder m;
    // The second record has index 3 although it is second in the list. That separates the two
    // rules: the graph's position follows the list, while its name follows the floor index, giving
    // "Floor 4" at position 1.
    m.Floor(0, 5, 7).Floor(3, 8, 4, 20.0f).Spawn(0, 0);
    world = m.Build();
    WorldLoader& l = MakeLoader();
    l.pathfinding = &paths;
    l.Load();
    RunUntilDone();
    ASSERT_EQ(successes, 1);
    ASSERT_EQ(paths.GraphCount(), 2);
    EXPECT_EQ(paths.Graph(0).name, "Floor 1");
    EXPECT_EQ(paths.Graph(0).width(), 13);
    EXPECT_EQ(paths.Graph(0).depth(), 17);
    EXPECT_FLOAT_EQ(paths.Graph(0).nodeSize(), 0.4f);
    EXPECT_EQ(paths.Graph(1).name, "Floor 4");
    // 8 units give 8 + 12 = 20 nodes, and 20 nodes of 0.4 cover the 8 units again; the height of 4
    // gives 4 + 6 = 10.
    EXPECT_EQ(paths.Graph(1).width(), 20);
    EXPECT_EQ(paths.Graph(1).depth(), 10);
    EXPECT_FLOAT_EQ(paths.Graph(1).center.x, 20.0f);
    EXPECT_FALSE(paths.Graph(1).cutCorners);
    EXPECT_FLOAT_EQ(paths.Graph(1).collision.diameter, 0.3f);
    EXPECT_EQ(paths.Graph(1).collision.mask, l.pathfindingMask);
}

// Where each kind of object ends up, and what it takes from its entity.
TEST_F(WorldFixture, ObjectsAreSortedIntoTheirGroupsAndPlaced) {
    // A staircase that is also interactive (a door on the same object) still goes to Portals.
    ObjectTemplate stair;
    stair.name = "Test Interactive Stair";
    TemplateComponent portal{TypeRegistry::Instance().Find("Portal"), true, {}};
    TemplateComponent door{TypeRegistry::Instance().Find("Door"), true, {}};
    stair.root.components = {portal, door};
    // The catalogue is a static shared by the whole process, so this template stays registered
    // after the test. Its name must not clash with one that another test relies on.
    CatalogueTemplates().RegisterTemplate(stair);

    MapBuilder m;
    m.Floor(0, 12, 10).Floor(1, 12, 10, 20.0f).Spawn(0, 0);
    m.world.worldData[0].props.clear();
    // Works like MapBuilder::AddTo but also turns every entity by 30 degrees, so that the rotation
    // can be checked. The returned reference points into the floor's vector and may dangle after
    // the next add to that floor, so each entity is finished before another is added.
    auto addTo = [&](int floor, const std::string& name, float x, float y) -> mapdata::Entity& {
        mapdata::Entity e;
        e.objectName = name;
        e.id = m.nextId++;
        e.position = {x, y, 0};
        e.angle = 30;
        m.world.worldData[floor].props.push_back(e);
        return m.world.worldData[floor].props.back();
    };
    addTo(0, "Test Interactive Stair", 2, 3);
    auto& decal = addTo(0, "Blood Decal", -1, -1);
    decal.scale = {2, 3, 1};
    auto& tile = addTo(0, "Floor Tile", 0, 0);
    // A tile takes its size from x and y of the scale; the zero in z must not matter.
    tile.scale = {3, 2, 0};
    // The upper-case id has to end up as the lower-case sprite name "carpet_red".
    tile.resID = "CARPET_RED";
    auto& lost = addTo(0, "Floor Tile", 1, 0);
    lost.scale = {1, 1, 0};
    // An unknown tile id must not fail the load; the tile is still created and shows the
    // "missing_tile" sprite.
    lost.resID = "no such tile";
    addTo(0, "Dust Overlay", 0, 1);
    auto& gen = addTo(1, "Generator", 21, 2);
    gen.canInteract = false;
    addTo(1, "Crate", 22, -2);
    // An unknown template name is not an error either. A "Missing Object" takes its place under
    // Props and keeps the entity's position, as the x of 23 checks below.
    addTo(1, "no such template", 23, 1);
    world = m.Build();
    WorldLoader& l = MakeLoader();
    // Listing the stair as an ordinary prop gives the loader a third possible group for it, next
    // to the portal and the door; the portal has to win.
    l.propsList.propsList.push_back(stair.name);
    l.Load();
    RunUntilDone();
    ASSERT_EQ(successes, 1) << (errors.empty() ? "" : errors[0]);

    GameObject* floors = app.Find("Floors");
    ASSERT_NE(floors, nullptr);
    // The children follow the order of the floor records, so child 0 is the floor at x 0 and child
    // 1 the one at x 20.
    GameObject& f0 = floors->transform().GetChild(0).gameObject();
    GameObject& f1 = floors->transform().GetChild(1).gameObject();
    auto childOf = [](GameObject& g) { return g.transform().parent()->gameObject().name(); };

    GameObject* portals = app.Find("Root/Portals");
    ASSERT_NE(portals, nullptr);
    ASSERT_EQ(portals->transform().childCount(), 1u);
    GameObject& s = portals->transform().GetChild(0).gameObject();
    EXPECT_EQ(s.GetComponent<Portal>()->currentFloor, 0);
    EXPECT_FLOAT_EQ(s.transform().position().x, 2.0f);
    EXPECT_FLOAT_EQ(s.transform().localRotation(), 30.0f);

    GameObject& d = f0.FindChild("Decals")->transform().GetChild(0).gameObject();
    EXPECT_EQ(d.transform().localScale(), (Vec3{2, 3, 1}));

    GameObject* tiles = f0.FindChild("Tiles");
    ASSERT_EQ(tiles->transform().childCount(), 2u);
    auto* t = tiles->transform().GetChild(0).gameObject().GetComponent<FloorTile>();
    EXPECT_EQ(t->size(), (Vec2{3, 2}));
    EXPECT_EQ(t->spriteRenderer->size, (Vec2{3, 2}));
    EXPECT_EQ(t->tileSprite(), "carpet_red");
    auto* t2 = tiles->transform().GetChild(1).gameObject().GetComponent<FloorTile>();
    EXPECT_EQ(t2->tileSprite(), "missing_tile");
    EXPECT_EQ(t2->spriteRenderer->spriteName(), "missing_tile");

    EXPECT_EQ(f0.FindChild("Overlays")->transform().childCount(), 1u);

    GameObject* interactive = app.Find("Root/Interactive Objects");
    ASSERT_EQ(interactive->transform().childCount(), 1u);
    auto* g = interactive->transform().GetChild(0).gameObject().GetComponent<props::Generator>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->floorIndex, 1);
    EXPECT_FALSE(g->interactable());
    // The generator is the first entity of the second floor and the sixth one added, so its id is
    // 6. The lookups by id below have to lead to this same component.
    EXPECT_EQ(g->ID(), world->worldData[1].props[0].id);
    EXPECT_EQ(WorldManager::FindObject(g->ID()), static_cast<interaction::IExecutable*>(g));
    // The same generator is what the players' sensors and relayed actions see.
    auto* framework = g->gameObject().GetComponent<interaction::InteractiveObjectBase>();
    ASSERT_EQ(framework, static_cast<interaction::InteractiveObjectBase*>(g));
    EXPECT_EQ(framework->objectType, interaction::InteractiveObjectType::Generator);
    EXPECT_EQ(interaction::Executables::Find(g->ID()), static_cast<interaction::IExecutable*>(g));

    GameObject* props = f1.FindChild("Props");
    // Crate and placeholder keep the order of their entities. The generator from the same floor is
    // not among them, because interactive objects are gathered under one root group and not under
    // their floor.
    ASSERT_EQ(props->transform().childCount(), 2u);
    EXPECT_EQ(props->transform().GetChild(0).gameObject().name(), "Crate");
    EXPECT_EQ(props->transform().GetChild(1).gameObject().name(), "Missing Object");
    EXPECT_FLOAT_EQ(props->transform().GetChild(1).position().x, 23.0f);
    EXPECT_EQ(childOf(props->transform().GetChild(0).gameObject()), "Props");
}

// Gives one entity of each kind its settings record, loads them all in a single map and then reads
// every value back from the component that should have received it.
TEST_F(WorldFixture, SettingsRecordsReachTheirComponents) {
    MapBuilder m;
    m.Floor(0, 12, 10).Spawn(0, 0);
    // Add returns a reference into the floor's entity vector, and the next Add may move that
    // vector's contents. Every record below is therefore attached before the following entity is
    // added.
    auto& door = m.Add("Key Door", 1, 1);
    auto dd = std::make_unique<mapdata::DoorData>();
    dd->keyName = "Cellar Key";
    dd->keyID = "cellar";
    door.objectData = std::move(dd);
    auto& key = m.Add("Key", 2, 1);
    auto kd = std::make_unique<mapdata::KeyData>();
    kd->keyID = "cellar";
    key.objectData = std::move(kd);
    auto& lamp = m.Add("Candle", 3, 1);
    auto ld = std::make_unique<mapdata::LightData>();
    ld->lightSize = 40;  // clamped to the largest radius
    ld->lightSpriteID = "ROUND";
    ld->lightBehaviorType = mapdata::LightData::LightBehaviorType::Flickering;
    lamp.objectData = std::move(ld);
    auto& zone = m.Add("Ambient Zone", 0, 0);
    auto ad = std::make_unique<mapdata::AmbientData>();
    ad->size = {6, 4};
    ad->ambientName = "rain";
    zone.objectData = std::move(ad);
    auto& trig = m.Add("Trigger Area", -2, 0);
    auto td = std::make_unique<mapdata::TriggerData>();
    td->oneTime = true;
    td->size = {3, 2};
    // The remote part of a trigger is optional and has to be created before its fields can be set.
    td->remoteData.emplace();
    td->remoteData->targetID = 77;
    td->remoteData->targetAction = "Spawn";
    trig.objectData = std::move(td);
    auto& group = m.Add("Interaction Group", 4, 4);
    auto gd = std::make_unique<mapdata::InteractGroupData>();
    gd->actions.push_back({12, "Open"});
    // The second action has no name. It must still arrive as a group entry, with an empty string
    // for the name, and not be dropped.
    gd->actions.push_back({13, std::nullopt});
    group.objectData = std::move(gd);
    auto& lever = m.Add("Lever", 5, 4);
    auto rd = std::make_unique<mapdata::RemoteData>();
    rd->targetID = 31;
    rd->targetAction = "Spawn";
    lever.objectData = std::move(rd);
    auto& vent = m.Add("Vent", 6, 4);
    auto vd = std::make_unique<mapdata::VentData>();
    vd->targetID = 41;
    vent.objectData = std::move(vd);
    LoadAndRun(m.Build());
    ASSERT_EQ(successes, 1) << (errors.empty() ? "" : errors[0]);

    ASSERT_EQ(manager->doorList.size(), 1u);
    props::Door* d = manager->doorList[0].Get();
    // The door and the key were both given the id "cellar"; the same id is checked on the item
    // further down, which is what ties the two together.
    EXPECT_EQ(d->uniqueItemID(), "cellar");
    EXPECT_EQ(d->requiredItemName(), "Cellar Key");
    // Key-bound, not locked by a player.
    EXPECT_TRUE(d->requiresItem());
    EXPECT_FALSE(d->isLocked);
    auto items = app.FindObjectsOfType<items::ItemObjectBase>();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->itemID(), "cellar");
    // The fixture's item has no kind name: the display name is the bare bracketed id.
    EXPECT_EQ(items[0]->displayName(), items[0]->itemData.itemName + " [cellar]");

    ASSERT_EQ(manager->allLights.size(), 1u);
    LightRenderer* lr = manager->allLights[0].Get();
    EXPECT_TRUE(lr->flickering);
    LightSprite2D* ls = lr->lightSprite.Get();
    ASSERT_NE(ls, nullptr);
    EXPECT_EQ(ls->spriteName(), "round");
    EXPECT_FLOAT_EQ(ls->transform().localScale().x, mapdata::LightData::RADIUS_MAX);

    auto* az = app.FindObjectOfType<AmbientZone>();
    ASSERT_NE(az, nullptr);
    EXPECT_EQ(az->audioName, "rain");
    EXPECT_EQ(az->GetComponent<BoxCollider2D>()->size(), (Vec2{6, 4}));
    auto* ta = app.FindObjectOfType<props::TriggerArea>();
    ASSERT_NE(ta, nullptr);
    EXPECT_TRUE(ta->oneTime);
    EXPECT_EQ(ta->targetID, 77);
    EXPECT_EQ(ta->targetAction, "Spawn");
    EXPECT_EQ(ta->GetComponent<BoxCollider2D>()->size(), (Vec2{3, 2}));
    // The target id has to reach two components on the same object, the trigger area and its
    // TriggerEntity. The vent at the end is checked in the same way.
    ASSERT_NE(ta->GetComponent<TriggerEntity>(), nullptr);
    EXPECT_EQ(ta->GetComponent<TriggerEntity>()->targetID, 77);

    // The framework's own group takes its record.
    auto* g = app.FindObjectOfType<interaction::InteractionGroup>();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->actionGroup.size(), 2u);
    EXPECT_EQ(g->actionGroup[0].id, 12);
    EXPECT_EQ(g->actionGroup[0].actionName, "Open");
    EXPECT_EQ(g->actionGroup[1].actionName, "");
    auto* sw = app.FindObjectOfType<props::Switch>();
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->targetID, 31);
    EXPECT_EQ(sw->targetAction, "Spawn");
    auto* v = app.FindObjectOfType<props::Vent>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->targetID, 41);
    EXPECT_EQ(v->GetComponent<VentEntity>()->targetID, 41);
}

TEST_F(WorldFixture, AfterSuccessDestroyingTheLoaderKeepsTheWorld) {
    MapBuilder m;
    m.Floor(0, 8, 6).Spawn(0, 0);
    m.Add("Crate", 1, 1);
    LoadAndRun(m.Build());
    ASSERT_EQ(successes, 1);
    EXPECT_TRUE(core::Engine::inGame);
    // After a success the loader no longer lists the objects it spawned, so destroying it must not
    // take the world along. After a failed load the same objects have to disappear.
    EXPECT_TRUE(loader->spawnedObjects.empty());
    Destroy(loader->gameObject());
    app.RunFrame();
    // Destroying the loader ends the in-game state even though the floors stay in the scene.
    EXPECT_FALSE(core::Engine::inGame);
    EXPECT_NE(app.Find("Floors"), nullptr);
    EXPECT_EQ(app.FindObjectsOfType<FloorData>().size(), 1u);
}

}  // namespace
}  // namespace hf::world::test

namespace hf::world::test {
namespace {

// The build yields to the frame loop once its share of a frame is spent: with no budget every
// object gets its own frame, with a generous one a floor is built in one go.
TEST_F(WorldFixture, ObjectBuildingYieldsToTheFrameLoopWhenItsBudgetIsSpent) {
    MapBuilder m;
    m.Floor(0, 20, 20).Spawn(0, 0);
    // Lays out 30 crates in three rows of ten: x runs from -9 to 9 in steps of 2, and the rows lie
    // at y -9, -7 and -5, all inside the 20 x 20 floor.
    for (int i = 0; i < 30; ++i)
        m.Add("Crate", -9.0f + static_cast<float>(i % 10) * 2,
              -9.0f + static_cast<float>(i / 10) * 2);
    world = m.Build();
    // Loads the same map with the given budget and returns the number of frames it took. The count
    // is read before the clean-up frame, and the success counter is reset first so that the second
    // run really waits for its own load.
    auto framesToLoad = [&](double budget) {
        successes = 0;
        WorldLoader& l = MakeLoader();
        l.frameBudgetSeconds = budget;
        const auto start = app.time.frameCount;
        l.Load();
        RunUntilDone();
        EXPECT_EQ(successes, 1);
        const auto frames = app.time.frameCount - start;
        Destroy(l.gameObject());
        app.scenes().UnloadScene(l.worldSceneName);
        app.RunFrame();
        return frames;
    };
    const auto generous = framesToLoad(10.0);
    const auto none = framesToLoad(0.0);
    // With one frame per crate, at least 29 frame changes lie between the first and the last of
    // the 30. Frames that both loads need, such as the extra one at the end of RunUntilDone,
    // cancel out in the difference.
    EXPECT_GE(none - generous, 29);
}

}  // namespace
}  // namespace hf::world::test

namespace hf::world::test {
namespace {

// Props built on the interaction framework get their id, flag, floor and group like the rest.
TEST_F(WorldFixture, InteractionFrameworkPropsGetTheirIdsFlagsAndFloor) {
    // Registers the framework's base class itself under a test name, so that a template can carry
    // it without any concrete prop class being involved.
    Reflect<interaction::InteractiveObjectBase>("TestFrameworkInteractive").Register();
    ObjectTemplate t;
    t.name = "Test Framework Prop";
    t.root.components = {{TypeRegistry::Instance().Find("TestFrameworkInteractive"), true, {}}};
    CatalogueTemplates().RegisterTemplate(t);

    MapBuilder m;
    m.Floor(0, 8, 6).Floor(1, 8, 6, 20.0f).Spawn(0, 0);
    auto& e = m.AddTo(1, t.name, 21, 1);
    e.canInteract = false;
    // Replaces the id the builder handed out, so that 55 can only have come from the entity
    // record.
    e.id = 55;
    world = m.Build();
    WorldLoader& l = MakeLoader();
    // The name has to be on the interactables list before Load; the object is then expected under
    // Interactive Objects and not among its floor's props.
    l.propsList.interactablesList.push_back(t.name);
    l.Load();
    RunUntilDone();
    ASSERT_EQ(successes, 1) << (errors.empty() ? "" : errors[0]);

    auto found = app.FindObjectsOfType<interaction::InteractiveObjectBase>();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->ID(), 55);
    EXPECT_FALSE(found[0]->interactable());
    EXPECT_EQ(found[0]->floorIndex, 1);
    EXPECT_EQ(found[0]->transform().parent()->gameObject().name(), "Interactive Objects");
    // After a success the manager holds the prop, and the loader's own list is empty again.
    ASSERT_EQ(manager->allProps.size(), 1u);
    EXPECT_EQ(manager->allProps[0].Get(), found[0]);
    EXPECT_TRUE(l.allProps.empty());
}

}  // namespace
}  // namespace hf::world::test
