/*
 * Checks the world's rules in two ways. Stair linking runs on floors and portals made by hand and
 * passed straight to LinkPortals, while the other tests use WorldFixture with a built map or loose
 * objects and read what the code asked for from its records, spawnedPlayers and roomObjects.
 * Triggers and session events are raised by direct calls, so the result can be checked at once; a
 * frame is run where a destroyed object has to be gone. Player lists, the current floor and the
 * session events are shared at class level, so leftovers of one case can reach the next unless
 * they are cleared.
 */
#include <map>

#include <gtest/gtest.h>

#include "engine/physics/CircleCollider2D.h"

#include "game/audio/AmbientAudio.h"
#include "game/audio/AudioObject.h"
#include "game/props/ExitDoor.h"
#include "game/session/GameModeClassic.h"
#include "game/session/SessionBase.h"
#include "game/world/FloorData.h"
#include "game/world/WorldFixture.h"

namespace hf::world::test {
namespace {

using SpawnType = mapdata::EnemySpawnPoint::SpawnType;

// Floors and staircases built by hand, for the linking rules.
class StairLinking : public ::testing::Test {
protected:
    // The list keeps plain pointers in call order, which lets a case hand LinkPortals its floors
    // unsorted. The component belongs to its GameObject, not to the list.
    FloorData& AddFloor(int index, bool hidden = false) {
        GameObject& go = GameObject::Create("floor " + std::to_string(index));
        auto& f = go.AddComponent<FloorData>();
        f.floorIndex = index;
        f.hiddenFloor = hidden;
        floors.push_back(&f);
        return f;
    }
    // The target starts at -99, a number no case expects, so a matching target afterwards proves
    // that LinkPortals wrote it.
    Portal& AddStair(int on, int direction) {
        GameObject& go = GameObject::Create("stair");
        auto& p = go.AddComponent<Portal>();
        p.currentFloor = on;
        p.nextFloorIndex = direction;
        p.targetFloor = -99;
        portals.push_back(&p);
        return p;
    }
    Application app;
    std::vector<FloorData*> floors;
    std::vector<Portal*> portals;
};

// A stair goes to the nearest visible floor on its side, not to the next number. With floors 0, 1
// and 3, going up from 1 gives 3 and going down from 3 gives 1. If that side has no visible floor,
// the stair object is switched off.
TEST_F(StairLinking, NearestVisibleFloorInTheStairsDirectionElseDeactivated) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, bool>> floors;  // index, hidden
        int on;
        // 1 means up. Both 0 and -1 occur here as down, so the value is a choice of side and not
        // an offset to add to the floor number.
        int direction;
        int target;  // -1: deactivated
    };
    const Case cases[] = {
        {"gap in the numbers, going up", {{0, false}, {1, false}, {3, false}}, 1, 1, 3},
        {"gap in the numbers, going down", {{0, false}, {1, false}, {3, false}}, 3, -1, 1},
        {"nearest first when going down", {{2, false}, {0, false}, {1, false}}, 2, 0, 1},
        {"up from the top floor", {{0, false}, {1, false}}, 1, 1, -1},
        {"only higher floor is hidden", {{0, false}, {1, true}}, 0, 1, -1},
        {"hidden floor skipped", {{0, false}, {1, true}, {2, false}}, 0, 1, 2},
        {"down from the bottom", {{0, false}, {1, false}}, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The objects of earlier cases may still exist, but LinkPortals is given these two lists,
        // so emptying them is enough to separate the cases.
        floors.clear();
        portals.clear();
        for (auto [i, hidden] : c.floors)
            AddFloor(i, hidden);
        Portal& p = AddStair(c.on, c.direction);
        WorldManager::LinkPortals(floors, portals);
        // For a stair without a destination the switched-off object is the whole result; its
        // targetFloor is not looked at.
        if (c.target < 0) {
            EXPECT_FALSE(p.gameObject().activeSelf());
        } else {
            EXPECT_TRUE(p.gameObject().activeSelf());
            EXPECT_EQ(p.targetFloor, c.target);
        }
    }
}

// One small two-floor map goes through the whole load, then each kind of question is put to the
// result: linked stairs, spawned player, lookup by id, floor by position, and the effects of a
// floor change. The order matters, since ChangeFloor at the end switches floor objects off.
TEST_F(WorldFixture, TheBuiltWorldAnswersFloorsObjectsAndFloorChanges) {
    MapBuilder m;
    // Floor 1 is 10 wide and 8 high and is shifted by 20, so its centre is (20, 0) and it covers x
    // from 15 to 25 and y from -4 to 4. The positions tested below are chosen from these numbers.
    m.Floor(0, 10, 8).Floor(1, 10, 8, 20.0f).Spawn(1, 1, 1).Spawn(2, 2).Enemy(40, SpawnType::None);
    m.AddTo(0, "Stairs Up", 3, 3);
    m.AddTo(0, "Generator", 0, 0);
    m.AddTo(1, "Stairs Down", 21, 3);
    m.world.worldData[1].ambientName = "rain";
    LoadAndRun(m.Build());
    // Stops here when loading failed, with the first error as the message, because the checks
    // below index into what the load should have made.
    ASSERT_EQ(successes, 1) << (errors.empty() ? "" : errors[0]);

    ASSERT_EQ(manager->floors.size(), 2u);
    // The portals are tested for presence before they are followed, so a missing link ends the
    // test instead of dereferencing an empty handle.
    ASSERT_TRUE(manager->floors[0].portalUpstairs);
    EXPECT_EQ(manager->floors[0].portalUpstairs->targetFloor, 1);
    ASSERT_TRUE(manager->floors[1].portalDownstairs);
    EXPECT_EQ(manager->floors[1].portalDownstairs->targetFloor, 0);
    EXPECT_EQ(manager->floors[1].center(), (Vec2{20, 0}));

    // The first survivor point (the test's pick) through the room service, with its floor.
    ASSERT_EQ(spawnedPlayers.size(), 1u);
    EXPECT_EQ(spawnedPlayers[0].prefab, "PlayerCharacter");
    EXPECT_EQ(spawnedPlayers[0].position, (Vec3{1, 1, 0}));

    // One enemy spawner per enemy spawn point, found by the point's id.
    auto* sp = dynamic_cast<EnemySpawner*>(WorldManager::FindObject(40));
    // Null here means either that id 40 is unknown or that it belongs to something other than an
    // EnemySpawner, since the cast fails in both cases.
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(WorldManager::FindObject(12345), nullptr);

    // The point (20, 3) is inside floor 1 and (25, 4) is exactly its corner, which still counts as
    // inside. The point (100, 100) is on neither floor and gets 0 as the fallback.
    EXPECT_EQ(WorldManager::GetFloorIndex({20, 3, 0}), 1);
    EXPECT_EQ(WorldManager::GetFloorIndex({25, 4, 0}), 1);  // on the edge
    EXPECT_EQ(WorldManager::GetFloorIndex({2, 2, 0}), 0);
    EXPECT_EQ(WorldManager::GetFloorIndex({100, 100, 0}), 0);
    // New sounds take the floor of their position; off every floor they stay unknown.
    for (auto [at, floor] :
         {std::pair<Vec3, int>{{21, 2, 0}, 1}, {{1, 1, 0}, 0}, {{100, 100, 0}, -1}}) {
        GameObject& s = GameObject::Create("sound");
        // The position has to be set before onCreate is raised, because the floor is worked out
        // from where the sound stands when the event arrives. Unlike GetFloorIndex, this path
        // keeps -1 for a place outside the floors.
        s.transform().SetPosition(at);
        auto& sound = s.AddComponent<audio::AudioObject>();
        audio::AudioObject::onCreate.Invoke(sound);
        EXPECT_EQ(sound.floorIndex, floor) << at.x;
    }

    std::vector<int> changes;
    // Collecting the values shows their number as well as their content: the comparison with {1}
    // below also fails if one change is announced twice.
    auto sub = WorldManager::onFloorIndexChange.Subscribe([&](int x) { changes.push_back(x); });
    // Emptied first, so that the "rain" found afterwards must have been put there by the floor
    // change and not by the load.
    audio::AmbientAudio::baseAmbient.reset();
    WorldManager::ChangeFloor(1);
    EXPECT_EQ(WorldManager::currentFloorIndex, 1);
    EXPECT_EQ(changes, std::vector<int>{1});
    EXPECT_FALSE(manager->floors[0].floorTransform->activeSelf());
    EXPECT_TRUE(manager->floors[1].floorTransform->activeSelf());
    EXPECT_EQ(audio::AmbientAudio::baseAmbient, std::optional<std::string>("rain"));
    // Objects under "Root" are not switched with the floors.
    EXPECT_TRUE(manager->floors[0].portalUpstairs->gameObject().activeInHierarchy());
}

// The portal decides by the actor on the object whose collider entered: the local player must be
// alive, a remote player is ignored, and an enemy controlled on this machine is moved in its own
// right. TestActor records each request instead of moving, so an empty list means that the stair
// did nothing.
TEST_F(WorldFixture, OnlyALiveLocalPlayerTakesTheStairs) {
    GameObject& stair = GameObject::Create("stair");
    auto& portal = stair.AddComponent<Portal>();
    portal.targetFloor = 2;
    GameObject& me = GameObject::Create("me");
    auto& col = me.AddComponent<CircleCollider2D>();
    auto& actor = me.AddComponent<TestActor>();
    // The local player is class-level state that would outlive these objects, which is why the
    // test sets it back to null at its end.
    WorldManager::SetMyPlayer(&me);
    // A collider of a child (a hurt box, a sensor) is not the actor.
    GameObject& hurtbox = GameObject::Create("hurtbox", &me.transform());
    auto& hurtCol = hurtbox.AddComponent<CircleCollider2D>();

    struct Case {
        const char* what;
        ActorState state;
        bool moves;
    };
    ActorState alive;
    alive.isPlayer = alive.isLocalPlayer = true;
    // Each variant is a copy of the accepted state with one flag changed, so a refusal can be
    // traced to that flag.
    ActorState dead = alive;
    dead.isDead = true;
    ActorState other = alive;
    other.isLocalPlayer = false;
    const Case cases[] = {
        {"alive local", alive, true}, {"dead local", dead, false}, {"remote", other, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        actor.floorRequests.clear();
        actor.state = c.state;
        portal.OnTriggerEnter2D(col);
        EXPECT_EQ(actor.floorRequests.size(), c.moves ? 1u : 0u);
        if (c.moves) {
            // The second value tells the callers apart: a local player's request from the stair
            // carries true, while the enemy's request further down carries false.
            EXPECT_EQ(actor.floorRequests[0], (std::pair<int, bool>{2, true}));
        }
        // The count has to stay as the first trigger left it, 1 for the accepted case and 0 for
        // the others, so the child's collider adds nothing even for a player who may take the
        // stairs.
        portal.OnTriggerEnter2D(hurtCol);
        EXPECT_EQ(actor.floorRequests.size(), c.moves ? 1u : 0u) << "the hurt box took the stairs";
    }
    // A dead local player's view still moves when the spectator view follows it.
    actor.floorRequests.clear();
    actor.state = dead;
    manager->spectatorFollowsLocalPlayer = true;
    portal.OnTriggerEnter2D(col);
    EXPECT_EQ(actor.floorRequests.size(), 0u) << "a dead player does not take the stairs";
    // Calling SetFloorIndex directly takes a different path from the trigger: with the spectator
    // flag on it reaches the dead player's actor and passes its false through unchanged.
    WorldManager::SetFloorIndex(2, false);
    EXPECT_EQ(actor.floorRequests, (std::vector<std::pair<int, bool>>{{2, false}}));
    // Switched off again before the enemy is tested, so that the spectator rule plays no part in
    // what follows.
    manager->spectatorFollowsLocalPlayer = false;
    // An enemy controlled here is sent along itself.
    GameObject& enemy = GameObject::Create("enemy");
    // This object was never given to SetMyPlayer, so the portal has to find the actor through the
    // collider and cannot rely on the stored local player.
    auto& ecol = enemy.AddComponent<CircleCollider2D>();
    auto& enemyActor = enemy.AddComponent<TestActor>();
    enemyActor.state.isControlledEnemy = true;
    portal.OnTriggerEnter2D(ecol);
    EXPECT_EQ(enemyActor.floorRequests, (std::vector<std::pair<int, bool>>{{2, false}}));
    WorldManager::SetMyPlayer(nullptr);
}

// Which events make a spawner create its enemy.
TEST_F(WorldFixture, EnemySpawnersReleaseTheirEnemyAtTheirMoment) {
    struct Case {
        const char* what;
        SpawnType type;
        // The spawner is passed in so that a case can also send it an action directly; the session
        // events need no target, as the spawner listens to them itself.
        std::function<void(EnemySpawner&)> events;
        int expected;
    };
    const Case cases[] = {
        {"on start", SpawnType::OnStart,
         [](EnemySpawner&) { session::SessionBase::onStartSession.Invoke(); }, 1},
        {"first generator, not the second", SpawnType::OnFirstGenerator,
         [](EnemySpawner&) {
             // Two counts are sent and one enemy is expected: the change to 1 releases it and the
             // change to 2 must not release another.
             session::GameModeClassic::onGeneratorCountChanged.Invoke(1);
             session::GameModeClassic::onGeneratorCountChanged.Invoke(2);
         },
         1},
        {"objective complete", SpawnType::OnObjectiveComplete,
         [](EnemySpawner&) { session::SessionBase::onFinishProgress.Invoke(); }, 1},
        {"none waits for its action", SpawnType::None,
         [](EnemySpawner&) {
             session::SessionBase::onStartSession.Invoke();
             session::SessionBase::onFinishProgress.Invoke();
             session::GameModeClassic::onGeneratorCountChanged.Invoke(1);
         },
         0},
        {"none by its action", SpawnType::None,
         [](EnemySpawner& s) { s.InvokeInteraction({}, "SPAWN", nullptr); }, 1},
        {"on start, then its action", SpawnType::OnStart,
         [](EnemySpawner& s) {
             session::SessionBase::onStartSession.Invoke();
             // The start event has already produced one enemy and the action adds a second, so an
             // earlier release does not block the action. Together with the "SPAWN" case this also
             // shows that the action's letter case does not matter.
             s.InvokeInteraction({}, "Spawn", nullptr);
         },
         2},
        {"versus mode point never spawns", SpawnType::VersusMode,
         [](EnemySpawner&) { session::SessionBase::onStartSession.Invoke(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's record keeps growing over the whole test, so it is emptied to count the
        // objects of one case.
        roomObjects.clear();
        GameObject& go = GameObject::Create("spawner");
        auto& sp = go.AddComponent<EnemySpawner>();
        // The type is set after the component was added and no frame runs in between, so the
        // spawner must read it when an event arrives. Caching it on creation would break these
        // cases.
        sp.spawnPointData.spawnType = c.type;
        sp.spawnPointData.floor = 1;
        sp.spawnPointData.position = {4, 5, 0};
        c.events(sp);
        EXPECT_EQ(static_cast<int>(roomObjects.size()), c.expected);
        for (const auto& r : roomObjects) {
            // No enemyType was set here, so this is the prefab a spawner falls back to; the next
            // test sets one and gets that instead.
            EXPECT_EQ(r.prefab, "Pig Killer");
            EXPECT_EQ(r.position, (Vec3{4, 5, 0}));
        }
        // The old spawner must be gone before the next case. Otherwise the one with OnStart would
        // also answer the start event sent in the "none waits for its action" case, giving one
        // enemy where none is expected.
        Destroy(go);
        app.RunFrame();
    }
}

// Two separate conditions hold an enemy back, versus mode and not being the master. The same
// spawner is used throughout, which also shows that a refused start event does not use up its
// release.
TEST_F(WorldFixture, NoEnemyInVersusModeOrOnAPeerThatIsNotTheMaster) {
    GameObject& go = GameObject::Create("spawner");
    auto& sp = go.AddComponent<EnemySpawner>();
    sp.spawnPointData.spawnType = SpawnType::OnStart;
    sp.spawnPointData.enemyType = "Hound";
    manager->net.versusMode = [] { return true; };
    session::SessionBase::onStartSession.Invoke();
    // Versus mode is tested on the direct call as well as on the event, so the check cannot sit in
    // the event handler alone.
    sp.SpawnGeneric();
    EXPECT_TRUE(roomObjects.empty());
    manager->net.versusMode = [] { return false; };
    manager->net.isMasterClient = [] { return false; };
    session::SessionBase::onStartSession.Invoke();
    EXPECT_TRUE(roomObjects.empty());
    // This is the third start event, yet exactly one object is expected: the two refused ones are
    // not made up for later.
    manager->net.isMasterClient = [] { return true; };
    session::SessionBase::onStartSession.Invoke();
    ASSERT_EQ(roomObjects.size(), 1u);
    EXPECT_EQ(roomObjects[0].prefab, "Hound");
}

// Escaping needs all conditions at once, so each refused case starts from the accepted state and
// spoils one of them. The actor counts its escapes, and the count is set to zero before every
// case.
TEST_F(WorldFixture, OnlyALiveHumanLocalSurvivorEscapesThroughTheExit) {
    GameObject& exitObj = GameObject::Create("exit");
    auto& door = exitObj.AddComponent<props::ExitDoor>();
    auto& exit = exitObj.AddComponent<ExitPoint>();
    exit.exitDoor = door;
    GameObject& p = GameObject::Create("player");
    auto& col = p.AddComponent<CircleCollider2D>();
    auto& actor = p.AddComponent<TestActor>();

    ActorState ok;
    ok.isPlayer = ok.isLocalPlayer = true;
    struct Case {
        const char* what;
        std::function<void(ActorState&)> change;
        int escapes;
    };
    const Case cases[] = {
        {"alive survivor", [](ActorState&) {}, 1},
        {"hiding", [](ActorState& a) { a.hideID = 3; }, 0},
        {"dead", [](ActorState& a) { a.isDead = true; }, 0},
        {"monster form", [](ActorState& a) { a.isEnemy = true; }, 0},
        {"already out", [](ActorState& a) { a.hasEscaped = true; }, 0},
        {"someone else's", [](ActorState& a) { a.isLocalPlayer = false; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        actor.escapes = 0;
        // A fresh copy for each case, since the change is applied in place and would otherwise add
        // up from case to case.
        ActorState s = ok;
        c.change(s);
        actor.state = s;
        exit.OnTriggerEnter2D(col);
        EXPECT_EQ(actor.escapes, c.escapes);
    }
    // The accepted case above escaped while the door was closed, so the trigger neither looks at
    // the door nor opens it. The door opens on the event for finished progress.
    EXPECT_FALSE(door.isOpen());
    session::SessionBase::onFinishProgress.Invoke();
    EXPECT_TRUE(door.isOpen());
}

}  // namespace
}  // namespace hf::world::test

namespace hf::world::test {
namespace {

// Membership follows from each actor's flags. Dead and hiding players leave the active list but
// remain survivors, while escaped players and monsters are in neither. All five still count in
// allPlayers.
TEST_F(WorldFixture, PlayerListsFollowEachPlayersState) {
    struct Who {
        const char* name;
        std::function<void(ActorState&)> set;
        bool active;
        bool survivor;
    };
    const Who who[] = {
        {"alive", [](ActorState&) {}, true, true},
        {"dead", [](ActorState& a) { a.isDead = true; }, false, true},
        {"escaped", [](ActorState& a) { a.hasEscaped = true; }, false, false},
        {"hiding", [](ActorState& a) { a.hideID = 2; }, false, true},
        {"monster", [](ActorState& a) { a.isEnemy = true; }, false, false},
    };
    for (const Who& w : who) {
        GameObject& go = GameObject::Create(w.name);
        ActorState s;
        s.isPlayer = true;
        w.set(s);
        go.AddComponent<TestActor>().state = s;
    }
    // Neither a controlled enemy nor an object without an actor is a player.
    GameObject::Create("monster body").AddComponent<TestActor>().state.isControlledEnemy = true;
    GameObject::Create("crate");
    WorldManager::RefreshPlayerList();
    // The result keeps the order of the list, so the comparisons below also require the players in
    // the order in which they were created.
    auto names = [](const std::vector<Ref<GameObject>>& list) {
        std::vector<std::string> out;
        for (const auto& r : list)
            out.push_back(r->name());
        return out;
    };
    // The expected lists come from the table: active is {alive} and survivors are {alive, dead,
    // hiding}.
    std::vector<std::string> active, survivors;
    for (const Who& w : who) {
        if (w.active)
            active.push_back(w.name);
        if (w.survivor)
            survivors.push_back(w.name);
    }
    EXPECT_EQ(WorldManager::allPlayers.size(), std::size(who));
    EXPECT_EQ(names(WorldManager::activePlayers), active);
    EXPECT_EQ(names(WorldManager::survivorPlayers), survivors);
}

}  // namespace
}  // namespace hf::world::test

namespace hf::world::test {
namespace {

// The registries hold handles: a prop destroyed while the world runs (a picked-up key) is no
// longer found and leaves no dangling entry.
TEST_F(WorldFixture, APropDestroyedWhileTheWorldRunsIsNoLongerFound) {
    MapBuilder m;
    m.Floor(0, 10, 8).Spawn(0, 0);
    // The builder hands out the ids, and they are kept because the loaded objects are looked up by
    // them later.
    const int keyId = m.Add("Key", 1, 1).id;
    const int doorId = m.Add("Door", 2, 1).id;
    LoadAndRun(m.Build());
    ASSERT_EQ(successes, 1) << (errors.empty() ? "" : errors[0]);
    interaction::IExecutable* key = WorldManager::FindObject(keyId);
    ASSERT_NE(key, nullptr);
    ASSERT_NE(WorldManager::FindObject(doorId), nullptr);
    ASSERT_EQ(manager->doorList.size(), 1u);

    // FindObject returns the interface, so a cast across to Component is needed to reach the
    // object. The key pointer must not be used once the frame has run.
    Destroy(dynamic_cast<Component*>(key)->gameObject());
    app.RunFrame();
    // The lookup is tested at both places that answer it, WorldManager and Executables, so neither
    // may keep the destroyed key.
    EXPECT_EQ(WorldManager::FindObject(keyId), nullptr);
    EXPECT_EQ(interaction::Executables::Find(keyId), nullptr);
    EXPECT_NE(WorldManager::FindObject(doorId), nullptr) << "the other props stay";

    Destroy(manager->doorList[0]->gameObject());
    app.RunFrame();
    EXPECT_EQ(WorldManager::FindObject(doorId), nullptr);
    // The entry stays in doorList and its handle becomes null, so code that walks the list has to
    // test each entry before using it.
    EXPECT_EQ(manager->doorList[0].Get(), nullptr);
}

}  // namespace
}  // namespace hf::world::test

namespace hf::world::test {
namespace {

// The ambience hears of the local player's detector only; a disabled zone is removed.
TEST_F(WorldFixture, AmbientZonesReportTheLocalPlayersDetector) {
    auto& ambience = GameObject::Create("Ambience").AddComponent<audio::AmbientAudio>();
    GameObject& zoneObj = GameObject::Create("zone");
    auto& zone = zoneObj.AddComponent<AmbientZone>();
    zone.audioName = "rain";
    // Besides collecting the names, this checks on every call that each entry refers to this one
    // zone.
    auto zoneNames = [&] {
        std::vector<std::string> out;
        for (const auto& z : ambience.ambientZones) {
            EXPECT_EQ(z.zone.Get(), &zone);
            out.push_back(z.audioName);
        }
        return out;
    };
    struct Case {
        const char* what;
        bool local;
        bool detector;
        bool heard;
    };
    const Case cases[] = {{"local player's detector", true, true, true},
                          {"remote player's detector", false, true, false},
                          {"local player's body", true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject& body = GameObject::Create("body");
        auto& actor = body.AddComponent<TestActor>();
        actor.state.isPlayer = true;
        actor.state.isLocalPlayer = c.local;
        GameObject& sensor = GameObject::Create("detector", &body.transform());
        // In the body case the collider sits on the player itself and the child object stays bare,
        // so being the local player is not enough without a detector.
        auto& col = c.detector ? sensor.AddComponent<CircleCollider2D>()
                               : body.AddComponent<CircleCollider2D>();
        if (c.detector)
            sensor.AddComponent<AmbientZoneDetector>().owner = body;
        zone.OnTriggerEnter2D(col);
        const std::vector<std::string> expected =
            c.heard ? std::vector<std::string>{"rain"} : std::vector<std::string>{};
        EXPECT_EQ(zoneNames(), expected);
        // Leaving is also sent in the cases where nothing was added, which has to be harmless.
        zone.OnTriggerExit2D(col);
        EXPECT_TRUE(zoneNames().empty());
    }
    GameObject& body = GameObject::Create("body");
    body.AddComponent<TestActor>().state = {true, true};
    GameObject& sensor = GameObject::Create("detector", &body.transform());
    auto& col = sensor.AddComponent<CircleCollider2D>();
    sensor.AddComponent<AmbientZoneDetector>().owner = body;
    zone.OnTriggerEnter2D(col);
    ASSERT_EQ(zoneNames().size(), 1u);
    // No exit is sent for the detector that is still inside, so the zone has to withdraw its own
    // entry when it is switched off.
    zoneObj.SetActive(false);
    EXPECT_TRUE(zoneNames().empty()) << "a hidden zone stops sounding";
}

}  // namespace
}  // namespace hf::world::test
