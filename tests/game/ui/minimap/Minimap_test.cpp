// The minimap: icon placement over a floor's plan, the plans drawn from the scene's objects,
// and the window with offline characters (other floors, the "showOtherPlayers" option, the
// enemy transformation and the floor buttons).
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/UiSystem.h"

#include "game/player/PlayerHarness.h"
#include "game/ui/NamedControls.h"
#include "game/ui/WindowBase.h"
#include "game/ui/hud/HUDWindow.h"
#include "game/ui/minimap/MapThumbnails.h"
#include "game/ui/minimap/MinimapGenerator.h"
#include "game/ui/minimap/MinimapWindow.h"
#include "game/world/FloorData.h"
#include "game/world/WorldEntities.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::ui::minimap {
namespace {

using player::PlayerCharacter;
using world::MinimapObject;

// Tests the minimap from single icons to the whole window. Placement turns a point on a floor into
// an offset from the middle of the map, MinimapGenerator draws one texture per floor from marked
// scene objects, and MinimapWindow lays player and object icons over the floor on show. The
// fixtures build floors 100 units apart in one scene, so an object's position alone tells which
// floor it is on. The last test covers MapThumbnails, which looks for an image in memory, then in
// a file, and draws it only if both fail.
TEST(MinimapIcon, PlacementOverThePlanByFloorShape) {
    struct Case {
        const char* what;
        Vec2 floor;
        Vec2 point;  // relative to the floor's centre, world units
        Vec2 expected;
    };
    const Vec2 ui{400, 300};
    // Distances are measured against the floor's longer side, so the plan keeps its shape inside
    // the map. On the 20 x 10 floor, 5 units up give 5 / 20 * 300 = 75; on the 10 x 20 floor, 5
    // units right give 5 / 20 * 400 = 100.
    const std::vector<Case> cases = {
        {"20x10, middle of the right edge", {20, 10}, {10, 0}, {200, 0}},
        {"20x10, top edge", {20, 10}, {0, 5}, {0, 75}},
        {"10x20, right edge", {10, 20}, {5, 0}, {100, 0}},
        {"10x20, top edge", {10, 20}, {0, 10}, {0, 150}},
        {"square, bottom left corner", {10, 10}, {-5, -5}, {-200, -150}},
        {"odd 7x5, top right corner", {7, 5}, {3.5f, 2.5f}, {200, 150.0f * 5.0f / 7.0f}},
        {"centre", {7, 5}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        // Placement expects a fraction of the floor's own extents, -0.5 to 0.5 from edge to edge,
        // and corrects for the shape itself from the floor size it is given.
        const Vec2 rel{c.point.x / c.floor.x, c.point.y / c.floor.y};
        const Vec2 at = MinimapIcon::Placement(rel, c.floor, ui);
        EXPECT_NEAR(at.x, c.expected.x, 1e-3) << c.what;
        EXPECT_NEAR(at.y, c.expected.y, 1e-3) << c.what;
    }
}

// Floors as world building leaves them: a FloorData per floor, known to the world manager.
class MinimapWorld : public player::test::PlayerWorld {
protected:
    // Objects made by the tests are destroyed and flushed before the base takes its world down. An
    // object that is already gone gives a null reference and is skipped.
    void TearDown() override {
        for (Ref<GameObject>& o : extra) {
            if (GameObject* g = o.Get())
                Destroy(*g);
        }
        app.FlushDestroyed();
        PlayerWorld::TearDown();
    }
    // Each pair is a floor's centre and size, and its place in the list becomes the floor's index.
    world::WorldManager& World(const std::vector<std::pair<Vec2, world::FloorSize>>& floors) {
        GameObject& go = GameObject::Create("World Manager");
        worldObject = go;
        auto& wm = go.AddComponent<world::WorldManager>();
        int i = 0;
        for (const auto& [at, size] : floors) {
            GameObject& f = GameObject::Create("Floor " + std::to_string(i));
            f.transform().SetPosition(Vec3(at));
            f.transform().SetParent(&go.transform(), true);
            auto& fd = f.AddComponent<world::FloorData>();
            fd.floorIndex = i;
            fd.size = size;
            // floorData and floors are filled side by side: entry i of both describes the floor
            // with index i. Keep them in step when changing this.
            wm.floorData.emplace_back(&fd);
            world::Floor floor;
            floor.index = i;
            floor.floorTransform = f;
            wm.floors.push_back(floor);
            ++i;
        }
        return wm;
    }
    // Makes a marked object for the plan drawing. It is not added to the manager's minimapIcons,
    // so a test that wants an icon has to register it there itself.
    MinimapObject& Marker(Vec2 at, MinimapObject::PlanPart part, Vec2 size, float angle = 0) {
        GameObject& go = GameObject::Create("Marker");
        extra.emplace_back(&go);
        go.transform().SetPosition(Vec3(at));
        go.transform().SetRotation(angle);
        auto& m = go.AddComponent<MinimapObject>();
        m.planPart = part;
        m.planSize = size;
        return m;
    }
    // What the tests create outside the world object, kept as references so TearDown can destroy
    // it.
    std::vector<Ref<GameObject>> extra;
};

TEST_F(MinimapWorld, PlansAreDrawnPerFloorFromTheObjectsOnEachFloor) {
    // Floor 0 is centred at x 0 and floor 1 at x 100. The marker at x 101 therefore belongs to
    // floor 1 and has to come out at 1 in that floor's plan.
    world::WorldManager& wm = World({{{0, 0}, {20, 10}}, {{100, 0}, {7, 5}}});
    Marker({2, 1}, MinimapObject::PlanPart::Wall, {4, 0.4f});
    Marker({101, 0}, MinimapObject::PlanPart::Door, {1.2f, 0.4f}, 90);
    Marker({5, 0}, MinimapObject::PlanPart::None, {1, 1});  // an icon only: not drawn
    GameObject& tileObj = GameObject::Create("Tile");
    extra.emplace_back(&tileObj);
    tileObj.transform().SetPosition(Vec3(-5, 0, 0));
    // Covers x -10 to 0, the left half of floor 0, and is expected among that plan's tiles, not
    // its parts.
    tileObj.AddComponent<world::FloorTile>().SetSize({10, 10});

    GameObject& genObj = GameObject::Create("Plans");
    extra.emplace_back(&genObj);
    auto& gen = genObj.AddComponent<MinimapGenerator>();
    // 140 pixels give whole scales for both floors: 7 pixels per unit for the 20 x 10 one and 20
    // per unit for the 7 x 5 one.
    gen.textureSize = 140;
    int drawn = 0;
    // The event is expected once for the whole world, not once per floor.
    Subscription sub = gen.onPlansDrawn.Subscribe([&drawn] { ++drawn; });
    gen.DrawWorld(wm);
    EXPECT_EQ(drawn, 1);
    ASSERT_EQ(gen.minimapTextures.size(), 2u);
    ASSERT_EQ(gen.plans.size(), 2u);
    ASSERT_EQ(gen.plans[0].parts.size(), 1u) << "floor 0 holds the wall only";
    EXPECT_EQ(gen.plans[0].tiles.size(), 1u);
    EXPECT_FLOAT_EQ(gen.plans[0].parts[0].center.x, 2.0f);
    ASSERT_EQ(gen.plans[1].parts.size(), 1u) << "floor 1 holds the door only";
    EXPECT_FLOAT_EQ(gen.plans[1].parts[0].center.x, 1.0f) << "relative to floor 1's centre";
    EXPECT_FLOAT_EQ(gen.plans[1].parts[0].angle, 90.0f);
    const PlanPalette colors;
    const Image& plan1 = gen.minimapTextures[1];
    ASSERT_EQ(plan1.Width(), 140);
    // 20 px per unit: the upright door at x = 1 covers y -0.6..0.6.
    EXPECT_EQ(plan1.At(90, 62), colors.door);
    // Row 90 is (70 - 90) / 20 = -1, below the door's end at -0.6, so the plain floor shows.
    EXPECT_EQ(plan1.At(90, 90), colors.floor);
    // On floor 0 the pixel (77, 63) is 7 right of and 7 above the middle, which is the point (1,
    // 1), inside the wall that runs from x 0 to 4 at y 1.
    EXPECT_EQ(gen.minimapTextures[0].At(77, 63), colors.wall);

    // Valid floor indices run from 0 to MAX_FLOORS - 1; a call outside them throws and does not
    // write past the textures.
    EXPECT_THROW(gen.Render(MinimapGenerator::MAX_FLOORS), std::out_of_range);
    EXPECT_THROW(gen.Initialize(-1, 5, 5), std::out_of_range);
}

class MinimapWindowTest : public MinimapWorld {
protected:
    // The base comes first for its app. Resetting the named controls keeps buttons of an earlier
    // test's windows from being found by name.
    void SetUp() override {
        MinimapWorld::SetUp();
        NamedControls::Reset();
        uiHooks = ui.AttachTo(app, input);
    }
    // The HUD goes first, because its icons refer to the players and floors that the base classes
    // then remove.
    void TearDown() override {
        if (GameObject* h = hudObject.Get())
            Destroy(*h);
        app.FlushDestroyed();
        MinimapWorld::TearDown();
    }
    // Two characters of one offline peer: the local one on floor 0 at (10, 0) (middle of the
    // right edge of the 20 x 10 floor) and another on floor 1; the HUD with the map window.
    void Build(bool showOthers) {
        World({{{0, 0}, {20, 10}}, {{100, 0}, {20, 10}}, {{200, 0}, {20, 10}}});
        player::test::Peer& peer = OfflinePeer();
        // Build may run twice in one test, and the peer may then still list earlier characters.
        // Counting them first lets the new pair be picked from the end of the list.
        const std::size_t before = peer.All().size();
        Spawn(peer, {10, 0, 0}, 0, 0);
        Spawn(peer, {105, 0, 0}, 0, 1);
        const std::vector<PlayerCharacter*> all = peer.All();
        ASSERT_EQ(all.size(), before + 2);
        me = all[before];
        other = all[before + 1];
        // The map opens on the floor of this player and closes without one, so it has to be set
        // before the window is shown.
        world::WorldManager::SetMyPlayer(&me->gameObject());
        other->floorIndex = 1;
        GameObject& root = GameObject::Create("HUD");
        hudObject = root;
        manager = &hud::BuildHUDWindows(root);
        Frames(2);
        // Find is cast down to the minimap window to reach its icon lists; the result is null if
        // the window is missing or of another type.
        map = dynamic_cast<MinimapWindow*>(manager->Find("minimap"));
        ASSERT_NE(map, nullptr);
        // Replaces the option's lookup with a fixed answer, and does so before the window opens,
        // so the first set of icons already follows it.
        map->showOtherPlayers = [showOthers] { return showOthers; };
        manager->SwitchWindow("minimap");
        Frames(2);
    }
    // Null means the player has no icon at all, which differs from an icon whose shown flag is
    // off. The pointer leads into playerIcons, so look it up again after anything that may rebuild
    // that list.
    const MinimapIcon* IconOf(const PlayerCharacter* p) const {
        for (const PlayerMinimapIcon& e : map->playerIcons) {
            if (e.player.Get() == p)
                return &e.icon;
        }
        return nullptr;
    }

    Input input;
    UiSystem ui;
    SubscriptionSet uiHooks;
    Ref<GameObject> hudObject;
    WindowManager* manager = nullptr;
    MinimapWindow* map = nullptr;
    PlayerCharacter* me = nullptr;
    PlayerCharacter* other = nullptr;
};

TEST_F(MinimapWindowTest, OwnIconSitsAtTheRightEdgeAndOthersOnlyOverTheirOwnFloor) {
    Build(true);
    ASSERT_TRUE(map->IsShown());
    EXPECT_EQ(map->currentFloor, 0) << "opens on the local player's floor";
    ASSERT_EQ(map->playerIcons.size(), 2u);
    const MinimapIcon* mine = IconOf(me);
    const MinimapIcon* theirs = IconOf(other);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_TRUE(mine->shown);
    // The player stands 10 units right of the centre of a 20-unit floor, 10 / 20 = 0.5 of the
    // map's width.
    EXPECT_NEAR(mine->anchoredPosition.x, 0.5f * map->minimapUISize.x, 1e-3);
    EXPECT_NEAR(mine->anchoredPosition.y, 0.0f, 1e-3);
    EXPECT_FALSE(theirs->shown) << "a player on another floor is hidden";

    NamedControls::Press("minimap.floor.1");
    Frames(2);
    EXPECT_EQ(map->currentFloor, 1);
    // The icon still exists after the change of floor; it is only hidden, as its player is not on
    // the floor being shown.
    EXPECT_FALSE(IconOf(me)->shown);
    EXPECT_TRUE(IconOf(other)->shown);
    // This player is at x 105 on the floor centred at 100: 5 / 20 = 0.25 of the width.
    EXPECT_NEAR(IconOf(other)->anchoredPosition.x, 0.25f * map->minimapUISize.x, 1e-3);
}

TEST_F(MinimapWindowTest, WithTheOptionOffOnlyTheOwnIconAndTheWatchedOneExist) {
    Build(false);
    ASSERT_EQ(map->playerIcons.size(), 1u);
    EXPECT_EQ(map->playerIcons[0].player.Get(), me);
    // A spectator sees the player it watches on the map.
    PlayerCharacter::SetSpectateTarget(other);
    // No frame runs between setting the target and this check, so the icon list has to follow the
    // change at once.
    EXPECT_EQ(map->playerIcons.size(), 2u);
    EXPECT_NE(IconOf(other), nullptr);
    PlayerCharacter::SetSpectateTarget(nullptr);
    // Ending the watching takes the extra icon away again.
    EXPECT_EQ(map->playerIcons.size(), 1u);
}

TEST_F(MinimapWindowTest, EnemiesLoseTheirIconsAndAnEnemyLocalPlayerSeesOnlyItself) {
    Build(true);
    ASSERT_EQ(map->playerIcons.size(), 2u);
    other->SetIsEnemy(true);
    Frames(1);
    // The icon is removed from the list, not just hidden.
    EXPECT_EQ(IconOf(other), nullptr) << "the monster is not shown";
    EXPECT_NE(IconOf(me), nullptr);

    Build(true);  // a fresh pair: the local player becomes the monster
    ASSERT_EQ(map->playerIcons.size(), 2u);
    // As the monster the local player loses sight of the others even with the option on, and keeps
    // its own icon.
    me->SetIsEnemy(true);
    Frames(1);
    ASSERT_EQ(map->playerIcons.size(), 1u);
    EXPECT_EQ(map->playerIcons[0].player.Get(), me);
}

TEST_F(MinimapWindowTest, OneButtonPerFloorLabelledByItsNumber) {
    Build(true);
    EXPECT_TRUE(NamedControls::Shown("minimap.floor.0"));
    EXPECT_TRUE(NamedControls::Shown("minimap.floor.1"));
    EXPECT_TRUE(NamedControls::Shown("minimap.floor.2"));
    EXPECT_FALSE(NamedControls::Shown("minimap.floor.3"));
    // Control names and indices count from 0 while the labels count from 1, so index 0 reads "1F".
    EXPECT_EQ(MinimapWindow::FloorLabel(0), "1F");
    EXPECT_EQ(MinimapWindow::FloorLabel(1), "2F");
    EXPECT_EQ(MinimapWindow::FloorLabel(2), "3F");
}

TEST_F(MinimapWindowTest, MarkedObjectsGetIconsOnTheirFloorAndTheMapClosesWithoutAPlayer) {
    Build(true);
    world::WorldManager& wm = *world::WorldManager::instance;
    MinimapObject& gen = Marker({-10, 5}, MinimapObject::PlanPart::None, {});
    gen.isIcon = true;
    gen.iconName = "generator";
    MinimapObject& exit = Marker({200, -5}, MinimapObject::PlanPart::Exit, {1, 1});
    exit.isIcon = true;
    exit.iconName = "exit";
    // The base icons come out in this order, so index 0 below is the generator and index 1 the
    // exit.
    wm.minimapIcons = {Ref<MinimapObject>(&gen), Ref<MinimapObject>(&exit)};
    map->ShowMap(0);
    ASSERT_EQ(map->baseIcons.size(), 2u);
    EXPECT_TRUE(map->baseIcons[0].shown);
    // The point (-10, 5) is the floor's top left corner. x gives -10 / 20 = -0.5 of the width, and
    // y gives 5 / 20 = 0.25 of the height, because both are measured against the longer side.
    EXPECT_NEAR(map->baseIcons[0].anchoredPosition.x, -0.5f * map->minimapUISize.x, 1e-3);
    EXPECT_NEAR(map->baseIcons[0].anchoredPosition.y, 0.25f * map->minimapUISize.y, 1e-3);
    EXPECT_FALSE(map->baseIcons[1].shown) << "the exit is on floor 2";
    // Changing the floor takes effect within the call, without a frame.
    map->ShowMap(2);
    EXPECT_TRUE(map->baseIcons[1].shown);

    NamedControls::Press("minimap.close");
    Frames(2);
    EXPECT_FALSE(map->IsShown());
    EXPECT_TRUE(manager->IsShown("hud"));

    // The local player is a static reference, so clearing it is enough to make the map see nobody.
    world::WorldManager::myPlayer.Reset();
    manager->SwitchWindow("minimap");
    Frames(1);
    EXPECT_FALSE(map->IsShown()) << "no local player: the map closes at once";
}

// A one-floor map with a wall across its middle.
mapdata::World WallMap() {
    mapdata::World w;
    mapdata::Floor f;
    f.width = 10;
    f.height = 10;
    mapdata::Entity wall;
    wall.objectName = "Wall";
    wall.position = {0, 0, 0};
    f.props = {wall};
    w.worldData = {f};
    return w;
}

TEST(MapThumbnails, DrawnOnceWrittenByHashAndReadBackByTheNextRun) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder; removing it first clears what an aborted run may have left.
    const fs::path dir = fs::temp_directory_path() / ("hf-thumbs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const mapdata::World w = WallMap();
    const std::string hash = "0123456789ABCDEF0123456789ABCDEF";
    {
        MapThumbnails cache(dir / MapThumbnails::FOLDER);
        // Failing here must not be remembered, since the same hash is asked for again with a map
        // on the next line.
        EXPECT_EQ(cache.Get(hash, nullptr), nullptr) << "neither a file nor a map";
        const Image* img = cache.Get(hash, &w);
        ASSERT_NE(img, nullptr) << "a map arriving later is drawn";
        EXPECT_EQ(img->Width(), MapThumbnails::SIZE);
        // The same address is returned, so the cache owns the image and hands out a pointer to it;
        // the count of drawn images stays at 1.
        EXPECT_EQ(cache.Get(hash, &w), img) << "kept in memory";
        EXPECT_EQ(cache.Drawn(), 1);
        EXPECT_TRUE(fs::exists(dir / MapThumbnails::FOLDER / (hash + ".png")));
    }
    {
        // A new cache on the same folder stands for the next start of the game: its memory is
        // empty and the file is all it has.
        MapThumbnails next(dir / MapThumbnails::FOLDER);
        const Image* img = next.Get(hash, &w);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(next.Read(), 1);
        // The map was passed in as well, so a count of 0 shows that the file is tried before
        // drawing.
        EXPECT_EQ(next.Drawn(), 0) << "the cached file is used";
        EXPECT_EQ(img->At(64, 64), PlanPalette{}.wall);
    }
    {
        // Hashes that could name another file are drawn in memory only.
        MapThumbnails cache(dir / MapThumbnails::FOLDER);
        // An empty path from FileOf means the image has no file: it is still drawn and returned,
        // but nothing is written.
        for (const char* bad : {"../../escape", "AB/CD", "", "12 34"}) {
            EXPECT_TRUE(cache.FileOf(bad).empty()) << bad;
            EXPECT_NE(cache.Get(bad, &w), nullptr) << bad;
        }
        // One drawing for each of the four names: they neither share an image nor find one on
        // disk.
        EXPECT_EQ(cache.Drawn(), 4);
        EXPECT_FALSE(fs::exists(dir / "escape.png"));
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / MapThumbnails::FOLDER))
            ++files;
        // Just the file written by the first block is left, so none of the four names added one to
        // the folder.
        EXPECT_EQ(files, 1u);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace hf::ui::minimap
