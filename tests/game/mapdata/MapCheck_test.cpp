// The size limits of a map and the consistency findings of the map tool.
#include "game/mapdata/MapCheck.h"

#include <gtest/gtest.h>

#include "game/mapdata/TestFiles.h"

namespace hf::mapdata::test {
namespace {

using Severity = MapFinding::Severity;

Floor MakeFloor(int index, int width, int height, bool hidden = false) {
    Floor f;
    f.index = index;
    f.width = width;
    f.height = height;
    f.hiddenFloor = hidden;
    return f;
}

// `data` may be left out for objects without settings, such as a plain door. Otherwise the entity
// takes over its ownership.
Entity MakeEntity(int id, const std::string& name, ObjectDataPtr data = nullptr) {
    Entity e;
    e.id = id;
    e.objectName = name;
    e.objectData = std::move(data);
    return e;
}

PlayerSpawnPoint SurvivorOn(int floor) {
    PlayerSpawnPoint p;
    p.floor = floor;
    return p;
}

// Floors of the given sizes numbered from 0, and one survivor spawn on the ground floor.
World Building(const std::vector<std::pair<int, int>>& sizes) {
    // The spawn point on floor 0 exists so that a map with valid sizes has no findings at all.
    // Without it ValidateMap would report the missing survivor spawn in every case.
    World w;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        w.worldData.push_back(MakeFloor(static_cast<int>(i), sizes[i].first, sizes[i].second));
    w.playerSpawnPoints.push_back(SurvivorOn(0));
    return w;
}

TEST(MapLimits, FloorCountAndFloorSizesAreBoundedAtTheEditorsLimits) {
    using Sizes = std::vector<std::pair<int, int>>;
    // The cases sit on both sides of each limit: five floors pass and six fail, 80 units pass and
    // 81 fail, 1 passes and 0 fails. The map of 10,000 floors breaks the size limit as well, yet
    // only the count is named. With four oversized floors the text names only floor 0, the first
    // one that breaks the rule.
    struct Case {
        const char* what;
        Sizes sizes;
        std::string error;
    } cases[] = {
        {"the built-in house", {{30, 22}, {30, 22}}, ""},
        {"five floors of 80 x 80", Sizes(5, {80, 80}), ""},
        {"one floor of 1 x 1", {{1, 1}}, ""},
        {"six floors", Sizes(6, {10, 10}), "the map has 6 floors; at most 5 are allowed"},
        {"10,000 floors", Sizes(10'000, {1638, 1638}),
         "the map has 10000 floors; at most 5 are allowed"},
        {"four floors of 1638 x 1638", Sizes(4, {1638, 1638}),
         "floor 0 is 1638 x 1638 units; a floor is 1 to 80 units wide and high"},
        {"one unit too wide",
         {{10, 10}, {81, 80}},
         "floor 1 is 81 x 80 units; a floor is 1 to 80 units wide and high"},
        {"one unit too high",
         {{80, 81}},
         "floor 0 is 80 x 81 units; a floor is 1 to 80 units wide and high"},
        {"no width", {{0, 10}}, "floor 0 is 0 x 10 units; a floor is 1 to 80 units wide and high"},
        {"a negative height",
         {{10, -2'000'000'000}},
         "floor 0 is 10 x -2000000000 units; a floor is 1 to 80 units wide and high"},
    };
    for (const Case& c : cases) {
        const World w = Building(c.sizes);
        EXPECT_EQ(CheckMapLimits(w), c.error) << c.what;
        // The map tool reports the same limit as its first finding (the maps are otherwise
        // clean).
        const std::vector<MapFinding> findings = ValidateMap(w);
        if (c.error.empty()) {
            // GoogleTest evaluates the streamed message only when the check fails, so front() is
            // not called on an empty vector here.
            EXPECT_TRUE(findings.empty()) << c.what << ": " << findings.front().message;
        } else {
            // Must be an ASSERT, because front() on the next line needs at least one element.
            ASSERT_FALSE(findings.empty()) << c.what;
            EXPECT_EQ(findings.front(), (MapFinding{Severity::Error, c.error})) << c.what;
        }
    }
}

TEST(MapLimits, PastTheFloorCountOnlyThatIsReported) {
    World w = Building(std::vector<std::pair<int, int>>(10'000, {1638, 1638}));
    // A missing survivor spawn is an error of its own in other maps. Its absence from the result
    // shows that ValidateMap stops after the floor count and does not go on to look at 10,000
    // floors.
    w.playerSpawnPoints.clear();
    EXPECT_EQ(ValidateMap(w),
              (std::vector<MapFinding>{
                  {Severity::Error, "the map has 10000 floors; at most 5 are allowed"}}));
}

TEST(MapValidation, EveryFloorPastTheSizeLimitIsListed) {
    // Floor 0 is too wide and floor 2 has no height, with a valid floor between them. ValidateMap
    // reports both, where CheckMapLimits would return a text for the first only.
    const World w = Building({{90, 10}, {10, 10}, {10, 0}});
    EXPECT_EQ(
        ValidateMap(w),
        (std::vector<MapFinding>{
            {Severity::Error, "floor 0 is 90 x 10 units; a floor is 1 to 80 units wide and high"},
            {Severity::Error, "floor 2 is 10 x 0 units; a floor is 1 to 80 units wide and high"}}));
}

// A map without findings: three floors, objects with distinct ids whose targets exist.
World CleanMap() {
    // The cases below change this map and rely on its ids: 1 is the switch that targets door 2, 3
    // and 4 are the stairs, 5 is the enemy spawn point and 6 the trigger that targets it. New
    // objects in the cases start at 7 to avoid clashes.
    World w = Building({{20, 20}, {20, 20}, {20, 20}});
    auto remote = std::make_unique<RemoteData>();
    remote->targetID = 2;
    w.worldData[0].props.push_back(MakeEntity(1, "Switch", std::move(remote)));
    w.worldData[0].props.push_back(MakeEntity(2, "Door"));
    w.worldData[0].props.push_back(MakeEntity(3, "Stairs Up"));
    w.worldData[1].props.push_back(MakeEntity(4, "Stairs Down"));
    EnemySpawnPoint enemy;
    // Enemy spawn points share one set of ids with the props, so this 5 must differ from every
    // prop id and is also a valid target for the trigger.
    enemy.id = 5;
    enemy.floor = 2;
    w.enemySpawnPoints.push_back(enemy);
    auto trigger = std::make_unique<TriggerData>();
    // `remoteData` is empty by default and has to be given a value before its target can be set.
    // Left empty, the trigger names no target.
    trigger->remoteData = RemoteData{};
    trigger->remoteData->targetID = 5;
    w.worldData[2].props.push_back(MakeEntity(6, "Trigger Area", std::move(trigger)));
    // Survivor spawn points all carry 0.
    w.playerSpawnPoints.push_back(SurvivorOn(1));
    return w;
}

// Tells ValidateMap which way an object leads, judged by its name: 1 for up, -1 for down and 0 for
// anything that is not stairs.
int Stairs(std::string_view name) {
    if (name == "Stairs Up")
        return 1;
    if (name == "Stairs Down")
        return -1;
    return 0;
}

TEST(MapValidation, EachKindOfFinding) {
    struct Case {
        const char* what;
        std::function<void(World&)> change;
        // Holds the whole list in order, so an additional finding or a different order fails the
        // case too.
        std::vector<MapFinding> expected;
    };
    // Some changes have a second effect that belongs to the expected list. Giving the enemy spawn
    // the id 4 clashes with the stairs and also leaves the trigger's target 5 without an object.
    // Moving floor 2 to index 3 or 1 leaves the enemy on a floor that no longer exists. With the
    // indices 0, 1, 1 the shared index is reported, but no gap.
    const std::vector<Case> cases = {
        {"nothing changed", [](World&) {}, {}},
        {"an id used twice",
         [](World& w) { w.worldData[1].props.push_back(MakeEntity(2, "Crate")); },
         {{Severity::Error, "id 2 is used by 2 objects: 'Door' on floor 0, 'Crate' on floor 1"}}},
        {"an enemy spawn point sharing an object's id",
         [](World& w) { w.enemySpawnPoints[0].id = 4; },
         {{Severity::Error,
           "id 4 is used by 2 objects: 'Stairs Down' on floor 1, an enemy spawn point on floor "
           "2"},
          {Severity::Warning,
           "'Trigger Area' (id 6) on floor 2 names the id 5, which no object has"}}},
        {"a floor index left out",
         [](World& w) { w.worldData[2].index = 3; },
         {{Severity::Warning, "the floor indices 0, 1, 3 have gaps (expected 0 to 2)"},
          {Severity::Error,
           "enemy spawn point (id 5) stands on floor 2, which the map does not have"}}},
        {"a map without a ground floor",
         [](World& w) {
             // All floors move up by one, to 1, 2 and 3. The survivor and the enemy move along
             // with them, so that the gap warning is the only finding left.
             for (Floor& f : w.worldData)
                 ++f.index;
             w.playerSpawnPoints = {SurvivorOn(1)};
             w.enemySpawnPoints[0].floor = 3;
         },
         {{Severity::Warning, "the floor indices 1, 2, 3 have gaps (expected 0 to 2)"}}},
        {"two floors with one index",
         [](World& w) { w.worldData[2].index = 1; },
         {{Severity::Error, "2 floors have the index 1"},
          {Severity::Error,
           "enemy spawn point (id 5) stands on floor 2, which the map does not have"}}},
        {"survivor spawn points on missing floors",
         [](World& w) {
             // The messages count spawn points from 1: the valid one on floor 0 is number 1, so
             // floor 7 belongs to number 2 and floor -1 to number 3.
             w.playerSpawnPoints = {SurvivorOn(0), SurvivorOn(7), SurvivorOn(-1)};
         },
         {{Severity::Error,
           "survivor spawn point 2 stands on floor 7, which the map does not have"},
          {Severity::Error,
           "survivor spawn point 3 stands on floor -1, which the map does not have"}}},
        {"no survivor spawn point",
         [](World& w) { w.playerSpawnPoints.clear(); },
         {{Severity::Error, "the map has no survivor spawn point"}}},
        {"stairs up on the top floor and down on the ground floor",
         [](World& w) {
             // Floor 2 gets its stairs first, but the finding for floor 0 is expected first: the
             // list follows the floors and not the order of these changes.
             w.worldData[2].props.push_back(MakeEntity(7, "Stairs Up"));
             w.worldData[0].props.push_back(MakeEntity(8, "Stairs Down"));
         },
         {{Severity::Warning,
           "stairs 'Stairs Down' (id 8) on floor 0 lead down to no visible floor"},
          {Severity::Warning, "stairs 'Stairs Up' (id 7) on floor 2 lead up to no visible floor"}}},
        {"stairs whose only floors above are hidden",
         [](World& w) {
             // Floor 2 is the only floor above floor 1, so hiding it leaves the new stairs without
             // a target. The stairs already on floor 0 still lead to the visible floor 1 and raise
             // nothing.
             w.worldData[2].hiddenFloor = true;
             w.worldData[1].props.push_back(MakeEntity(7, "Stairs Up"));
         },
         {{Severity::Warning, "stairs 'Stairs Up' (id 7) on floor 1 lead up to no visible floor"}}},
        {"targets no object has",
         [](World& w) {
             // Retargets the switch of CleanMap from door 2 to an id without an object. `props[0]`
             // must therefore remain the switch.
             w.worldData[0].props[0].objectData.As<RemoteData>()->targetID = 40;
             auto vent = std::make_unique<VentData>();
             vent->targetID = 41;
             w.worldData[1].props.push_back(MakeEntity(7, "Vent", std::move(vent)));
             auto group = std::make_unique<InteractGroupData>();
             // The first action names door 2, which exists, so only 42 is reported: each action of
             // a group is checked separately.
             group->actions = {{2, "Open"}, {42, "Open"}};
             w.worldData[1].props.push_back(MakeEntity(8, "Interaction Group", std::move(group)));
             // A trigger that fires nothing names nothing.
             auto idle = std::make_unique<TriggerData>();
             w.worldData[1].props.push_back(MakeEntity(9, "Trigger Area", std::move(idle)));
         },
         {{Severity::Warning, "'Switch' (id 1) on floor 0 names the id 40, which no object has"},
          {Severity::Warning, "'Vent' (id 7) on floor 1 names the id 41, which no object has"},
          {Severity::Warning,
           "'Interaction Group' (id 8) on floor 1 names the id 42, which no object has"}}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one change cannot leak into the next.
        World w = CleanMap();
        c.change(w);
        EXPECT_EQ(ValidateMap(w, Stairs), c.expected) << c.what;
    }
}

TEST(MapValidation, StairsAreLeftAloneWithoutTheirDirections) {
    World w = CleanMap();
    w.worldData[2].props.push_back(MakeEntity(7, "Stairs Up"));
    // Without a direction function the check cannot tell stairs from other props and skips them.
    // The same map gives one finding as soon as the function is passed.
    EXPECT_TRUE(ValidateMap(w).empty());
    EXPECT_EQ(ValidateMap(w, Stairs).size(), 1u);
}

TEST(MapValidation, TheHandWrittenFixtureHasOnlyItsDeadVent) {
    // The vent's target 20 is missing from the fixture on purpose of this check: giving an object
    // that id, or adding any other inconsistency to the file, changes the expected list.
    const World w = World::Read(ReadTestFile("fixture.json"));
    EXPECT_EQ(CheckMapLimits(w), "");
    EXPECT_EQ(ValidateMap(w, Stairs),
              (std::vector<MapFinding>{
                  {Severity::Warning,
                   "'Vent' (id 10) on floor 0 names the id 20, which no object has"}}));
}

}  // namespace
}  // namespace hf::mapdata::test
