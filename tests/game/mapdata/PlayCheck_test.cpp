/*
 * Feeds small hand-built worlds to CheckPlayable and compares the problems it reports. Playable()
 * builds a one-floor map without problems; each table row changes a fresh copy of it and lists the
 * expected messages in order, with whether each one blocks play. The other helpers add walled
 * rooms, locked doors and keys, and rows rely on the positions and IDs these helpers hand out. The
 * last two tests check the place a problem points to and run the same check over the maps that
 * come with the game.
 */
#include "game/mapdata/PlayCheck.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Assets.h"
#include "engine/core/Files.h"

namespace hf::mapdata {
namespace {

// Apart from the name, nothing set here tells a generator from a crate, so the spelling of the
// name matters to the check.
Entity Make(const char* name, int id, float x, float y, float angle = 0,
            Vector3 scale = {1, 1, 1}) {
    Entity e;
    e.objectName = name;
    e.id = id;
    e.position = {x, y, 0};
    e.angle = angle;
    e.scale = scale;
    return e;
}

// The floor is 20 by 12 and centred on x, so floors made at 0 and 40 cover -10 to 10 and 30 to 50
// and do not overlap.
Floor MakeFloor(int index, float x) {
    Floor f;
    f.index = index;
    f.width = 20;
    f.height = 12;
    f.position = {x, 0};
    // The tile covers the whole floor and is always prop 0. IDs from 1000 up keep it clear of the
    // small IDs in the rows, since a shared ID is itself a reported problem.
    Entity tile = Make("Floor Tile", 1000 + index, x, 0, 0, {20, 12, 0});
    tile.isStatic = true;
    tile.resID = "carpet_red";
    f.props.push_back(tile);
    return f;
}

// Walls around the box centre ± half (a wall is 2 x 0.4, stretched by its scale); with `gap`
// the bottom wall leaves a 1.6 wide opening in its middle.
void Room(Floor& f, int& id, float cx, float cy, float hw, float hh, bool gap) {
    // A wall is 2 long at scale 1, so the scale is half the wanted length. The extra 0.4 is one
    // wall thickness, which closes the corners: a half height of 2 gives a length of 4.4 and a
    // scale of 2.2.
    const float vertical = (2 * hh + 0.4f) / 2;
    // id is taken by reference and advanced for each wall, so several pieces, and a caller that
    // goes on counting, never repeat one.
    f.props.push_back(Make("Wall", id++, cx - hw, cy, 90, {vertical, 1, 1}));
    f.props.push_back(Make("Wall", id++, cx + hw, cy, 90, {vertical, 1, 1}));
    const float horizontal = (2 * hw + 0.4f) / 2;
    f.props.push_back(Make("Wall", id++, cx, cy + hh, 0, {horizontal, 1, 1}));
    if (!gap) {
        f.props.push_back(Make("Wall", id++, cx, cy - hh, 0, {horizontal, 1, 1}));
        return;
    }
    // What remains of the bottom wall is split in two. For hw = 2 each piece is (4.4 - 1.6) / 2 =
    // 1.4 long and its centre lies 0.8 + 0.7 = 1.5 from the middle, leaving 0.8 open on either
    // side. hw must be above 0.6, or no wall is left.
    const float piece = (2 * hw + 0.4f - 1.6f) / 2;
    const float offset = 0.8f + piece / 2;
    f.props.push_back(Make("Wall", id++, cx - offset, cy - hh, 0, {piece / 2, 1, 1}));
    f.props.push_back(Make("Wall", id++, cx + offset, cy - hh, 0, {piece / 2, 1, 1}));
}

// A door and its key belong together through equal keyID strings; KeyFor makes the other half.
Entity LockedDoor(int id, float x, float y, const char* key) {
    Entity d = Make("Key Door", id, x, y);
    auto data = std::make_unique<DoorData>();
    data->keyID = key;
    data->keyName = "Cellar Key";
    d.objectData = std::move(data);
    return d;
}

Entity KeyFor(int id, float x, float y, const char* key) {
    Entity k = Make("Key", id, x, y);
    auto data = std::make_unique<KeyData>();
    data->keyID = key;
    k.objectData = std::move(data);
    return k;
}

// One floor: a survivor spawn on the left, a generator in the middle, the exit on the right and
// an enemy spawn point; nothing wrong with it.
World Playable() {
    World w;
    w.mapInfo.mapName = "Small";
    w.mapInfo.maxGenerators = 1;
    w.worldData.push_back(MakeFloor(0, 0));
    // The order of the props matters: the tile is 0, the generator 1 and the exit 2, and rows
    // erase or move them by those positions. The reference stays valid because no further floor is
    // added here.
    auto& props = w.worldData[0].props;
    props.push_back(Make("Generator", 1, 0, 3));
    props.push_back(Make("Exit Door", 2, 8, -5.6f));
    PlayerSpawnPoint ps;
    ps.position = {-8, 0, 0};
    w.playerSpawnPoints.push_back(ps);
    EnemySpawnPoint es;
    // Enemy spawn points share one range of IDs with the objects, so 50 must not be given to a
    // prop unless a clash is wanted.
    es.id = 50;
    es.position = {-5, -3, 0};
    w.enemySpawnPoints.push_back(es);
    return w;
}

// The text is only a part of the message, so rows can leave out wording they do not care about.
struct Expected {
    const char* text;
    bool blocking;
};

// The edit is applied to a new Playable() world; an empty list of problems means the map must pass
// without even a warning.
struct Case {
    const char* name;
    std::function<void(World&)> edit;
    std::vector<Expected> problems;
};

TEST(PlayCheck, EachSmallMapShowsItsProblemAndOnlyIt) {
    const std::vector<Case> cases = {
        {"playable as it is", [](World&) {}, {}},
        {"no survivor spawn",
         [](World& w) { w.playerSpawnPoints.clear(); },
         {{"No survivor spawn point", true}}},
        {"no exit",
         [](World& w) { w.worldData[0].props.erase(w.worldData[0].props.begin() + 2); },
         {{"No exit", true}}},
        {"no generator",
         [](World& w) { w.worldData[0].props.erase(w.worldData[0].props.begin() + 1); },
         {{"No generator placed", true}}},
        {"required count zero",
         [](World& w) { w.mapInfo.maxGenerators = 0; },
         {{"asks for 0 generators: use 1 to 1", true}}},
        {"required count negative",
         [](World& w) { w.mapInfo.maxGenerators = -2; },
         {{"asks for -2 generators", true}}},
        {"required count above the placed ones",
         [](World& w) { w.mapInfo.maxGenerators = 2; },
         {{"asks for 2 generators: use 1 to 1", true}}},
        {"generator walled in",
         [](World& w) {
             // Starting at 100 keeps the wall IDs apart from the generator, the exit, the enemy
             // spawn point and the tiles.
             int id = 100;
             // The room is centred on the generator at (0, 3) and spans x -2 to 2 and y 1 to 5
             // without an opening.
             Room(w.worldData[0], id, 0, 3, 2, 2, false);
         },
         {{"Generator #1 cannot be reached", true}}},
        {"one of two generators walled in, one required",
         [](World& w) {
             int id = 100;
             Room(w.worldData[0], id, 0, 3, 2, 2, false);
             // This second generator stands outside the room and one is enough for the map, so the
             // walled-in one only gives a warning.
             w.worldData[0].props.push_back(Make("Generator", 3, -4, -3));
         },
         {{"Generator #1 cannot be reached", false}}},
        {"exit walled in",
         [](World& w) {
             int id = 100;
             // The exit is moved away from the bottom edge first, so that the closed room around
             // it fits inside the floor.
             w.worldData[0].props[2].position = {7, 2, 0};
             Room(w.worldData[0], id, 7, 2, 2, 2, false);
         },
         {{"Exit Door #2 cannot be reached", true}}},
        {"key behind its own door",
         [](World& w) {
             int id = 100;
             auto& f = w.worldData[0];
             Room(f, id, -4, 3, 2, 2, true);
             // The door fills the opening in the bottom wall at y = 1, and the key lies inside at
             // y = 3.5, so neither can be had without the other.
             f.props.push_back(LockedDoor(10, -4, 1, "cellar"));
             f.props.push_back(KeyFor(11, -4, 3.5f, "cellar"));
         },
         {{"Key Door #10 is locked and its key can only be reached through it", true},
          {"Key #11 cannot be reached", false}}},
        {"locked door without any key",
         [](World& w) { w.worldData[0].props.push_back(LockedDoor(10, -4, 4, "attic")); },
         {{"Key Door #10 is locked and its key can only be reached through it, or not at all",
           true}}},
        {"generator behind a locked door whose key is reachable: fine",
         [](World& w) {
             int id = 100;
             auto& f = w.worldData[0];
             Room(f, id, 0, 3, 2, 2, true);
             f.props.push_back(LockedDoor(10, 0, 1, "cellar"));
             // The key lies outside the room this time, so the door can be opened and the
             // generator behind it counts as reachable.
             f.props.push_back(KeyFor(11, -6, -4, "cellar"));
         },
         {}},
        {"stairs to a missing floor",
         [](World& w) { w.worldData[0].props.push_back(Make("Stairs Up", 7, -8, 4)); },
         {{"Stairs Up #7 on floor 1F lead to a missing floor", true}}},
        {"generator upstairs, stairs both ways: fine",
         [](World& w) {
             w.worldData.push_back(MakeFloor(1, 40));
             // Both stairs stand at (-8, 4) measured from the centre of their own floor, since 32
             // is 40 - 8.
             w.worldData[0].props.push_back(Make("Stairs Up", 7, -8, 4));
             w.worldData[1].props.push_back(Make("Stairs Down", 8, 32, 4));
             w.worldData[1].props.push_back(Make("Generator", 9, 45, 0));
             // Both generators are required, so the one upstairs has to be reachable for the map
             // to pass.
             w.mapInfo.maxGenerators = 2;
         },
         {}},
        {"generator upstairs without stairs down to arrive at",
         [](World& w) {
             w.worldData.push_back(MakeFloor(1, 40));
             w.worldData[0].props.push_back(Make("Stairs Up", 7, -8, 4));
             // There are stairs up but none down on the upper floor, so there is no place to
             // arrive at and this generator stays out of reach.
             w.worldData[1].props.push_back(Make("Generator", 9, 45, 0));
             w.mapInfo.maxGenerators = 2;
         },
         {{"Generator #9 cannot be reached", true}}},
        {"the monster starts on a floor without a way down",
         [](World& w) {
             w.worldData.push_back(MakeFloor(1, 40));
             // Floors are counted from 0 here but named from 1 in messages, so the lower floor
             // that the monster cannot reach appears as 1F.
             w.enemySpawnPoints[0].floor = 1;
             w.enemySpawnPoints[0].position = {40, 0, 0};
         },
         {{"The monster cannot reach floor 1F", false}}},
        {"object outside its floor",
         [](World& w) { w.worldData[0].props.push_back(Make("Crate", 5, 30, 0)); },
         {{"Crate #5 stands outside floor 1F", false}}},
        {"duplicate IDs",
         [](World& w) {
             w.worldData[0].props.push_back(Make("Crate", 5, -6, 4));
             w.worldData[0].props.push_back(Make("Barrel", 5, -4, 4));
         },
         {{"ID 5 is used by 2 objects", true}}},
        {"an object and an enemy spawn point share an ID",
         [](World& w) { w.worldData[0].props.push_back(Make("Crate", 50, -6, 4)); },
         {{"ID 50 is used by 2 objects", true}}},
        {"dangling link",
         [](World& w) {
             Entity s = Make("Switch", 6, -6, 4);
             auto r = std::make_unique<RemoteData>();
             // No object in this world has the ID 99, so the link leads nowhere; that is a warning
             // and does not block play.
             r->targetID = 99;
             r->targetAction = "Open";
             s.objectData = std::move(r);
             w.worldData[0].props.push_back(std::move(s));
         },
         {{"Switch #6 links to ID 99, which no object has", false}}},
        {"spawn point on a missing floor",
         [](World& w) {
             PlayerSpawnPoint ps;
             ps.floor = 3;
             w.playerSpawnPoints.push_back(ps);
         },
         {{"survivor spawn point stands on the missing floor 4F", true}}},
    };
    for (const Case& c : cases) {
        World w = Playable();
        c.edit(w);
        const std::vector<MapProblem> found = CheckPlayable(w, PlayCatalogue::Installed());
        std::string list;
        for (const MapProblem& p : found)
            list += (p.blocking ? "[block] " : "[warn] ") + p.message + "\n";
        // Fatal, because the loop below indexes both lists with the same counter. It ends the
        // whole test, so later rows are not run after a wrong count.
        ASSERT_EQ(found.size(), c.problems.size()) << c.name << ":\n" << list;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NE(found[i].message.find(c.problems[i].text), std::string::npos)
                << c.name << ":\n"
                << list;
            EXPECT_EQ(found[i].blocking, c.problems[i].blocking) << c.name << ":\n" << list;
        }
        // The summary must agree with the row: true as soon as one expected problem blocks, and
        // false for warnings alone or an empty list.
        EXPECT_EQ(HasBlockingProblem(found),
                  std::any_of(c.problems.begin(), c.problems.end(),
                              [](const Expected& e) { return e.blocking; }))
            << c.name;
    }
}

TEST(PlayCheck, AProblemNamesTheObjectToSelect) {
    World w = Playable();
    int id = 100;
    Room(w.worldData[0], id, 0, 3, 2, 2, false);
    const std::vector<MapProblem> found = CheckPlayable(w, PlayCatalogue::Installed());
    ASSERT_EQ(found.size(), 1u);
    // The problem carries the ID, floor and position of the walled-in generator, not those of the
    // walls around it.
    EXPECT_EQ(found[0].objectId, 1);
    EXPECT_EQ(found[0].floor, 0);
    EXPECT_FLOAT_EQ(found[0].position.x, 0);
    EXPECT_FLOAT_EQ(found[0].position.y, 3);
}

TEST(PlayCheck, TheBuiltInMapsPass) {
    std::error_code ec;
    int checked = 0;
    // With an error code passed in, a missing folder gives an empty range instead of an exception;
    // the count at the end then makes the test fail.
    for (const auto& entry : std::filesystem::directory_iterator(Assets::Resolve("maps"), ec)) {
        if (entry.path().extension() != ".json")
            continue;
        const World w = World::Read(ReadFileOrThrow(entry.path()));
        std::string list;
        for (const MapProblem& p : CheckPlayable(w, PlayCatalogue::Installed())) {
            // Warnings are left out on purpose of this check: a built-in map may have some, but
            // nothing that blocks play.
            if (p.blocking)
                list += p.message + "\n";
        }
        EXPECT_TRUE(list.empty()) << entry.path() << ":\n" << list;
        ++checked;
    }
    // Without this the test would pass when no map was found at all.
    EXPECT_GT(checked, 0) << "no built-in maps found";
}

}  // namespace
}  // namespace hf::mapdata
