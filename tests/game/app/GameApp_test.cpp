/*
 * Drives a complete headless GameApp inside one Application, from start-up through solo matches to
 * a won game, and checks the state it leaves. The fixture prepares a new data folder and the
 * Application; Start() then builds the game on top, and after that time moves only when a test
 * runs frames. Tests act through PlayAlone, injected keys, events and RPC calls, then wait with
 * RunUntil until the effect shows. Much of what they read is static, such as Engine::main, the
 * current settings and StatManager::main, so a test that changes the settings or that pointer puts
 * them back.
 */
#include "game/app/GameApp.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Application.h"
#include "engine/core/DataFolder.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/input/InputSystem.h"
#include "engine/net/NetClient.h"
#include "engine/ui/UiSystem.h"

#include "game/ai/Enemy.h"
#include "game/audio/AudioManager.h"
#include "game/backend/StatManager.h"
#include "game/core/Engine.h"
#include "game/core/GameSettings.h"
#include "game/input/InputManager.h"
#include "game/interaction/Executable.h"
#include "game/items/ItemObjectBase.h"
#include "game/mapdata/MapRecords.h"
#include "game/network/NetworkErrorHandler.h"
#include "game/network/NetworkManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"
#include "game/props/Generator.h"
#include "game/props/Switch.h"
#include "game/props/TriggerArea.h"
#include "game/session/GameModeClassic.h"
#include "game/session/SessionOptions.h"
#include "game/world/WorldEntities.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::app {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder, Application and game. The game is not built in SetUp, because
// some tests choose its options or expect its constructor to throw.
class GameAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Tests of the same
        // process share this path, which is why it is emptied before use.
        dir = fs::temp_directory_path() / ("hf-app-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The folder is set before the Application and the game exist, so they start with an empty
        // one.
        DataFolder::Set(dir);
        application = std::make_unique<Application>();
    }
    void TearDown() override {
        // The game was built on a reference to the Application, so it has to go first. Both are
        // gone before their folder is deleted.
        game.reset();
        application.reset();
        // With an error code, remove_all reports a failed deletion instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The options are taken by value, so headless and embeddedBackend are set here whatever the
    // caller passed. The returned reference is valid until game is reset or replaced.
    GameApp& Start(GameStartOptions o = {}) {
        o.headless = true;
        o.embeddedBackend = false;  // no HTTP server in unit tests
        // The new game is constructed before the assignment frees an old one, so a second Start()
        // in a test needs game.reset() first or two games overlap. If the constructor throws, game
        // keeps its former value.
        game = std::make_unique<GameApp>(*application, o);
        return *game;
    }
    std::string ActiveScene() const { return application->scenes().GetActiveScene().name(); }
    // Runs frames until done() or `frames` frames ran; true when done.
    bool RunUntil(const std::function<bool()>& done, int frames = 2000) {
        // The frame runs before done() is asked, so a condition that already holds still costs one
        // frame. A done() that returns false lets exactly `frames` frames pass, which the tests
        // use to wait. There is no sleep, so the limit counts frames and not seconds.
        for (int i = 0; i < frames; ++i) {
            application->RunFrame();
            if (done())
                return true;
        }
        return false;
    }

    fs::path dir;
    std::unique_ptr<Application> application;
    // Null until Start() succeeds. Members are destroyed in reverse order, so its place after
    // application keeps the same order as TearDown.
    std::unique_ptr<GameApp> game;
};

TEST_F(GameAppTest, StartUpWiresTheServicesAndOpensTheMenu) {
    GameApp& g = Start();
    EXPECT_EQ(ActiveScene(), "MenuScene");
    // An assertion that stops the test, since the checks below need the engine to exist.
    ASSERT_NE(core::Engine::main, nullptr);
    EXPECT_EQ(&g.engine(), core::Engine::main);
    EXPECT_TRUE(g.engine().startupError.empty());
    // Comparing addresses shows that the engine, the static accessors and the app all hand out the
    // same object, not merely an equal one.
    EXPECT_EQ(g.engine().networkManager.Get(), &g.network());
    EXPECT_NE(g.engine().messageDialog.Get(), nullptr);
    EXPECT_EQ(network::NetworkManager::Main(), &g.network());
    EXPECT_EQ(core::InputManager::inputSource, &g.input().input);
    for (const char* scene : {"MenuScene", "GameScene"})
        EXPECT_TRUE(application->scenes().IsRegistered(scene)) << scene;
    // Every template loads, the networked character's among them.
    EXPECT_TRUE(g.templateErrors().empty()) << g.templateErrors().front();
    EXPECT_TRUE(TemplateLibrary::Main().Contains("PlayerCharacter"));
    // The room service sees the built-in map through the Engine's list.
    ASSERT_TRUE(session::SessionOptions::activeMapList);
    EXPECT_FALSE(session::SessionOptions::activeMapList().empty());
    // The persistent object survives the menu's own scene loads.
    RunUntil([] { return false; }, 5);
    EXPECT_NE(core::Engine::main, nullptr);
}

TEST_F(GameAppTest, NameAndRegionGoToThePreferencesAndBadNamesAreRefused) {
    GameStartOptions bad;
    bad.playerName = "x";
    EXPECT_THROW(Start(bad), std::runtime_error);
    // After the expected throw game is still empty. Should the bad name be accepted, this removes
    // that game before the next one starts.
    game.reset();
    GameStartOptions o;
    o.playerName = "Marta_7";
    o.region = "local";
    Start(o);
    // The name is read both through the NetworkManager and from the stored preferences, so a value
    // kept in only one of them fails.
    EXPECT_EQ(network::NetworkManager::playerName(), "Marta_7");
    EXPECT_EQ(Preferences::Main().GetString(network::NetworkManager::PREF_PLAYER_NAME), "Marta_7");
    EXPECT_EQ(Preferences::Main().GetString(network::NetworkManager::PREF_REGION), "local");
}

TEST_F(GameAppTest, ConnectionErrorsReachTheMessageDialog) {
    GameApp& g = Start();
    // The event is raised by hand, so no connection is needed. The message is a fixed prefix
    // followed by the name of the cause.
    network::NetworkManager::onDisconnect.Invoke(net::DisconnectCause::ServerTimeout);
    EXPECT_EQ(g.lastMessage(), "Connection Error: Disconnected - ServerTimeout");
    ASSERT_FALSE(g.ui().Toasts().Entries().empty());
    EXPECT_EQ(g.ui().Toasts().Entries().back().text, g.lastMessage());
    // A map without survivor spawns is shown in the same dialog; other load errors are not.
    world::WorldLoader::onLoadWorldError.Invoke("Map data not found");
    // The text of the earlier disconnect still stands, which shows that the load error just raised
    // left the dialog alone.
    EXPECT_EQ(g.lastMessage(), "Connection Error: Disconnected - ServerTimeout");
    world::WorldLoader::onLoadWorldError.Invoke(world::WorldLoader::NO_SPAWNERS_ERROR);
    EXPECT_EQ(g.lastMessage(), "Invalid map: No player spawners found!");
    // So is a map past the size limits, with the limit it breaks.
    const std::string tooLarge = "Invalid map: the map has 6 floors; at most 5 are allowed";
    world::WorldLoader::onLoadWorldError.Invoke(tooLarge);
    EXPECT_EQ(g.lastMessage(), tooLarge);
}

TEST_F(GameAppTest, PlayingAloneLoadsTheMapSpawnsTheCharacterAndLeavingReturnsToTheMenu) {
    // Created before the game starts, so that it can catch the generator count logged while the
    // match is set up.
    LogCapture log;
    GameApp& g = Start();
    // PlayAlone returns the reason for a refusal, and an empty string when the match is starting.
    // A refused map leaves the menu scene open.
    EXPECT_EQ(g.PlayAlone("no-such-map"), "map 'no-such-map' is not in the map list");
    EXPECT_EQ(ActiveScene(), "MenuScene");
    ASSERT_EQ(g.PlayAlone(), "");
    // Declared before the subscription whose handler writes to it, so the flag outlives the
    // subscription.
    bool loaded = false;
    auto sub = world::WorldLoader::onLoadWorldSuccess.Subscribe(
        [&](const mapdata::World&) { loaded = true; });
    // The wait needs both the loaded world and the local character, as one does not prove the
    // other.
    ASSERT_TRUE(RunUntil([&] {
        return loaded && player::PlayerCharacter::LocalCharacter(&g.network().client()) != nullptr;
    })) << "world loaded: "
        << loaded;
    EXPECT_EQ(ActiveScene(), "GameScene");
    EXPECT_TRUE(core::Engine::inGame);
    EXPECT_EQ(player::PlayerCharacter::AllCharacters(&g.network().client()).size(), 1u);
    // The match counts the map's generators.
    auto* mode = dynamic_cast<session::GameModeClassic*>(g.network().currentSession());
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->generatorCount(), 3);
    EXPECT_TRUE(log.Contains("GENERATOR COUNT: 3"));

    // The keyboard reaches the character through the game's input: W walks it up the map.
    GameObject& me = player::PlayerCharacter::LocalCharacter(&g.network().client())->gameObject();
    // A copy, because the transform goes on changing while the character walks.
    const Vec3 before = me.transform().position();
    // The key stays down over the following frames until the release is injected.
    g.input().Inject([](Input& in) { in.PressKey(Key::W); });
    RunUntil([] { return false; }, 30);
    g.input().Inject([](Input& in) { in.ReleaseKey(Key::W); });
    RunUntil([] { return false; }, 2);
    EXPECT_GT(me.transform().position().y, before.y + 0.2f)
        << "the character did not move with the key held";

    g.network().LeaveRoom();
    // Leaving is finished by later frames, not by the call itself, so the scene is polled for up
    // to 600 frames.
    ASSERT_TRUE(RunUntil([&] { return ActiveScene() == "MenuScene"; }, 600));
    EXPECT_FALSE(core::Engine::inGame);
    EXPECT_EQ(g.lastMessage(), "") << "leaving is not an error";
    EXPECT_TRUE(player::PlayerCharacter::AllCharacters(&g.network().client()).empty());
}

// The sound and the animators come with the game: the menu's ambience plays, the volume settings
// reach the mixer at once, and in a match the character animates and its steps are heard.
TEST_F(GameAppTest, TheGameSoundsAndAnimatesWhatMoves) {
    GameApp& g = Start();
    AudioSystem* audio = AudioSystem::Current();
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(audio::AudioManager::main, nullptr);
    RunUntil([] { return false; }, 5);
    // Exactly one: the ambience is running and has not been started twice.
    EXPECT_EQ(audio->CountPlaying("ambient-mainmenu"), 1);
    core::GameSettings::currentSettings.sfxVolume = 50;
    core::GameSettings::currentSettings.ambVolume = 0;
    // Changing the static settings is not enough for the test; Save() comes before the mixer is
    // read.
    core::GameSettings::Save();
    // Starts at a value that neither expectation accepts, so a parameter that is never written
    // cannot pass.
    float db = 1.0f;
    ASSERT_TRUE(audio->Mixer().GetFloat(audio::AudioManager::SFX_VOLUME_PARAMETER, db));
    // A volume of 50 is expected at -40 dB, midway to the -80 dB of volume 0, and not at the
    // roughly -6 dB that half the amplitude would give.
    EXPECT_FLOAT_EQ(db, -40.0f);
    ASSERT_TRUE(audio->Mixer().GetFloat(audio::AudioManager::AMBIENT_VOLUME_PARAMETER, db));
    EXPECT_FLOAT_EQ(db, -80.0f);

    ASSERT_EQ(g.PlayAlone(), "");
    const net::NetClient* client = &g.network().client();
    ASSERT_TRUE(RunUntil([&] {
        return core::Engine::inGame && player::PlayerCharacter::LocalCharacter(client) != nullptr;
    }));
    player::PlayerCharacter* me = player::PlayerCharacter::LocalCharacter(client);
    // The animator is looked up on the object of mainTransform, not on the character component's
    // own object.
    Animator* body = me->mainTransform->GetComponent<Animator>();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->HasController());
    for (props::Generator* gen : application->FindObjectsOfType<props::Generator>(true))
        EXPECT_NE(gen->GetComponent<Animator>(), nullptr) << gen->gameObject().name();
    for (props::Door* door : application->FindObjectsOfType<props::Door>(true))
        EXPECT_NE(door->doorAnimator.Get(), nullptr) << door->gameObject().name();

    // Drops what was played before, so that only sounds from the run below are counted.
    audio->ClearHistory();
    g.input().Inject([](Input& in) { in.PressKey(Key::S); });
    RunUntil([] { return false; }, 60);
    // Checked while the key is still held, since the state may change once the character stops.
    EXPECT_EQ(body->CurrentStateName(), "Run");
    g.input().Inject([](Input& in) { in.ReleaseKey(Key::S); });
    RunUntil([] { return false; }, 2);
    int steps = 0;
    // rfind limited to position 0 is a test for a prefix: "footstep-1" counts, while a name with
    // "footstep-" further in does not.
    for (const PlayRecord& r : audio->History())
        steps += r.clipName.rfind("footstep-", 0) == 0 ? 1 : 0;
    EXPECT_GE(steps, 2) << "running for a second makes steps";
    g.network().LeaveRoom();
    ASSERT_TRUE(RunUntil([&] { return ActiveScene() == "MenuScene"; }, 600));
    // The settings are static, so volumes 50 and 0 would carry over into later tests of this
    // process.
    core::GameSettings::currentSettings = core::GameSettings{};
}

// A map whose switch, trigger area and interaction group release an enemy, loaded and played
// with the game's own component registration.
TEST_F(GameAppTest, RemotePropsOfAMapReleaseItsEnemyInTheGame) {
    // The ids form two chains that end at the same spawner: switch 1 targets 10 directly, and
    // trigger 2 targets group 3, whose action targets 10. Props and spawners are found through the
    // same lookup, so the ids must not collide.
    constexpr int SWITCH_ID = 1, TRIGGER_ID = 2, GROUP_ID = 3, SPAWNER_ID = 10;
    mapdata::World w;
    w.mapInfo.mapID = "remote-props";
    w.mapInfo.mapName = "Remote props";
    mapdata::Floor floor;
    floor.width = 12;
    floor.height = 10;
    // Builds one prop on the line y = 3 and takes ownership of its data, so the caller has to fill
    // in the data before handing it over.
    auto add = [&](int id, const char* name, float x, mapdata::ObjectDataPtr data) {
        mapdata::Entity e;
        e.id = id;
        e.objectName = name;
        e.position = {x, 3, 0};
        e.scale = {1, 1, 1};
        e.objectData = std::move(data);
        floor.props.push_back(std::move(e));
    };
    auto remote = std::make_unique<mapdata::RemoteData>();
    remote->targetID = SPAWNER_ID;
    remote->targetAction = "Spawn";
    add(SWITCH_ID, "Switch", -3, std::move(remote));
    auto trigger = std::make_unique<mapdata::TriggerData>();
    trigger->size = {2, 2};
    // The remote data is optional and has to be created before its fields can be set.
    trigger->remoteData.emplace();
    trigger->remoteData->targetID = GROUP_ID;
    trigger->remoteData->targetAction = "Interact";
    add(TRIGGER_ID, "Trigger Area", 0, std::move(trigger));
    auto group = std::make_unique<mapdata::InteractGroupData>();
    // Written in lower case here, while the switch says "Spawn"; both are expected to release an
    // enemy.
    group->actions.push_back({SPAWNER_ID, "spawn"});
    add(GROUP_ID, "Interaction Group", 3, std::move(group));
    // Moves the floor away, so its props must all have been added by now.
    w.worldData.push_back(std::move(floor));
    mapdata::PlayerSpawnPoint start;
    // Six units below the row of props, so the character does not start on the trigger area and
    // the test decides when each prop is used.
    start.position = {0, -3, 0};
    w.playerSpawnPoints.push_back(start);
    mapdata::EnemySpawnPoint spawner;
    spawner.id = SPAWNER_ID;
    // With this type no enemy is expected at the start, which the count of 0 below confirms, so
    // later enemies come from the remote actions.
    spawner.spawnType = mapdata::EnemySpawnPoint::SpawnType::None;
    spawner.position = {4, -2, 0};
    w.enemySpawnPoints.push_back(spawner);
    // The world is turned into text and read back below, so the game plays what survives writing
    // and reading, not the structures built here.
    const std::string text = mapdata::World::Write(w);

    GameApp& g = Start();
    g.engine().mapDataList().AddMap("remote-props",
                                    std::make_shared<mapdata::World>(mapdata::World::Read(text)),
                                    text, mapdata::MapInfo::MapFileType::Local, "");
    std::vector<std::string> loadErrors;
    bool loaded = false;
    auto ok = world::WorldLoader::onLoadWorldSuccess.Subscribe(
        [&](const mapdata::World&) { loaded = true; });
    auto failed = world::WorldLoader::onLoadWorldError.Subscribe(
        [&](const std::string& e) { loadErrors.push_back(e); });
    ASSERT_EQ(g.PlayAlone("remote-props"), "");
    auto* client = &g.network().client();
    // An error ends the wait too, so a map that fails to load is reported with its message and not
    // as a timeout.
    ASSERT_TRUE(RunUntil([&] {
        return !loadErrors.empty() ||
               (loaded && player::PlayerCharacter::LocalCharacter(client) != nullptr);
    }));
    // The streamed part is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(loadErrors.empty()) << loadErrors.front();
    player::PlayerCharacter* me = player::PlayerCharacter::LocalCharacter(client);
    ASSERT_NE(me, nullptr);

    // Each record reached its component; the switch's and the trigger's targets are operated
    // only remotely.
    auto* sw = dynamic_cast<props::Switch*>(world::WorldManager::FindObject(SWITCH_ID));
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->targetID, SPAWNER_ID);
    EXPECT_TRUE(sw->interactable());
    auto* area = dynamic_cast<props::TriggerArea*>(world::WorldManager::FindObject(TRIGGER_ID));
    ASSERT_NE(area, nullptr);
    auto* grp =
        dynamic_cast<interaction::InteractionGroup*>(world::WorldManager::FindObject(GROUP_ID));
    ASSERT_NE(grp, nullptr);
    ASSERT_EQ(grp->actionGroup.size(), 1u);
    EXPECT_EQ(grp->actionGroup[0].id, SPAWNER_ID);
    EXPECT_FALSE(grp->interactable());
    ASSERT_NE(dynamic_cast<world::EnemySpawner*>(world::WorldManager::FindObject(SPAWNER_ID)),
              nullptr);

    // Objects already marked for destruction can still be in the list and are left out. The
    // condition is a bool, so each live enemy adds 1.
    auto enemies = [&] {
        std::size_t n = 0;
        for (GameObject* go : application->AllObjects())
            n += !go->IsDestroyRequested() && go->GetComponent<ai::Enemy>() != nullptr;
        return n;
    };
    EXPECT_EQ(enemies(), 0u);
    // The local player uses the switch: the relayed "Interact" releases the enemy, once.
    me->RPCInteract(SWITCH_ID, "Interact");
    // The action is relayed and takes effect in a later frame, hence the wait.
    ASSERT_TRUE(RunUntil([&] { return enemies() == 1; }, 120)) << "the switch released nothing";
    EXPECT_TRUE(sw->isOn);
    EXPECT_FALSE(sw->interactable());
    me->RPCInteract(SWITCH_ID, "Interact");
    // Gives a second enemy, if one were released by mistake, time to appear before the count is
    // checked.
    RunUntil([] { return false; }, 10);
    EXPECT_EQ(enemies(), 1u) << "a switch works once";
    // The trigger area runs the group, whose step spawns again.
    me->RPCInteract(TRIGGER_ID, "ExecTrigger");
    // The expected 2 is the enemy from the switch, still alive, plus one from the group.
    ASSERT_TRUE(RunUntil([&] { return enemies() == 2; }, 120)) << "the group released nothing";
}

// The built-in house played alone from start to end, the character driven from here: moved next
// to each thing, then the interact key pressed or held as a player would.
TEST_F(GameAppTest, TheHouseIsWonByRepairingThreeGeneratorsTakingTheKeyAndEscaping) {
    GameApp& g = Start();
    // The tuning table is not the subject here: the loader goes on without asking the backend
    // (whatever answers on its default address).
    struct NoStats {
        // Keeps the pointer the started game left here, so the object must be created after
        // Start() and before PlayAlone. The destructor puts it back when the test ends, also after
        // a failed assertion, and before TearDown destroys the game.
        backend::StatManager* saved = backend::StatManager::main;
        NoStats() { backend::StatManager::main = nullptr; }
        ~NoStats() { backend::StatManager::main = saved; }
    } noStats;
    ASSERT_EQ(g.PlayAlone("hollowfen-house"), "");
    auto* client = &g.network().client();
    // The loader's steps wait real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Bounded by the clock and not by a frame count: without the short sleep, frames could run out
    // long before the loader's real waits are over.
    while (std::chrono::steady_clock::now() < deadline &&
           !(core::Engine::inGame && player::PlayerCharacter::LocalCharacter(client) != nullptr)) {
        application->RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(RunUntil([&] {
        player::PlayerCharacter* p = player::PlayerCharacter::LocalCharacter(client);
        return p != nullptr && p->isReady() && core::Engine::inGame;
    })) << "in game: "
        << core::Engine::inGame
        << ", character: " << (player::PlayerCharacter::LocalCharacter(client) != nullptr)
        << ", scene " << ActiveScene();
    player::PlayerCharacter* me = player::PlayerCharacter::LocalCharacter(client);
    auto* mode = dynamic_cast<session::GameModeClassic*>(g.network().currentSession());
    ASSERT_NE(mode, nullptr);
    // A list and not a flag, so that an end reported twice would show.
    std::vector<bool> ended;
    auto endSub =
        session::SessionBase::onEndSession.Subscribe([&](bool won) { ended.push_back(won); });
    // The monster is not the subject here either: whatever the spawners release is taken away
    // before it can hunt (the monster's own tests cover the hunt).
    Subscription noMonsters =
        application->AddSystem(FramePhase::Update, -1000, "no monsters", [this] {
            // Repeated with the Update phase, because a spawner may release an enemy at any point
            // of the match.
            for (ai::Enemy* e : application->FindObjectsOfType<ai::Enemy>(true))
                Destroy(e->gameObject());
        });
    me->RPCStartSession();
    ASSERT_TRUE(RunUntil([&] { return mode->hasStarted; }, 60));

    auto find = [](int id) { return world::WorldManager::FindObject(id); };
    // Moves the character next to the object (to floor `floor` first) and waits until it is
    // the selection.
    auto goTo = [&](int id, int floor, Vec2 offset) {
        // The cast gives null both for an unknown id and for an object that is not interactive,
        // and either makes goTo fail at once.
        auto* obj = dynamic_cast<interaction::InteractiveObjectBase*>(find(id));
        if (obj == nullptr)
            return false;
        // The floor is changed first, because the teleport below sets only the position.
        if (me->floorIndex != floor)
            me->MoveToFloor(floor);
        // The offset puts the character beside the object, not inside it: {0, -1.2} stands 1.2
        // units below it.
        me->Teleport(obj->transform().position() + Vec3(offset));
        return RunUntil([&] { return me->currentNearbyObject() == obj; }, 120);
    };
    // Holds the key for the given number of frames. The two frames after the release let the game
    // see the key up before the next press.
    auto press = [&](int frames) {
        g.input().Inject([](Input& in) { in.PressKey(Key::E); });
        RunUntil([] { return false; }, frames);
        g.input().Inject([](Input& in) { in.ReleaseKey(Key::E); });
        RunUntil([] { return false; }, 2);
    };
    auto repair = [&](int id, int floor, Vec2 offset) {
        // In a lambda a failed ASSERT leaves only the lambda, so the failure is recorded but the
        // test goes on with the next step.
        ASSERT_TRUE(goTo(id, floor, offset)) << "generator " << id << " not selected";
        auto* gen = dynamic_cast<props::Generator*>(find(id));
        ASSERT_NE(gen, nullptr);
        g.input().Inject([](Input& in) { in.PressKey(Key::E); });
        // One "Activate" per second of holding.
        RunUntil([&] { return gen->currentProgress >= 30; }, 60 * 4);
        // Three steps of 10 land exactly on 30. The key stays down afterwards, as the repair has
        // to run to completion.
        EXPECT_EQ(gen->currentProgress, 30) << "three seconds of holding";
        EXPECT_TRUE(RunUntil([&] { return gen->isComplete; }, 60 * 12)) << "generator " << id;
        g.input().Inject([](Input& in) { in.ReleaseKey(Key::E); });
        RunUntil([] { return false; }, 2);
    };

    repair(148, 0, {0, -1.2f});  // the kitchen
    // The static count follows finished generators, so it is 1 after the kitchen.
    EXPECT_EQ(session::GameModeClassic::currentGeneratorCount, 1);
    repair(315, 1, {0, 1.2f});  // the study upstairs
    // The storage key lies upstairs.
    ASSERT_TRUE(goTo(316, 1, {-0.9f, 0}))
        << "selected: " << (me->currentNearbyObject() ? me->currentNearbyObject()->ID() : -1)
        << " floor " << me->floorIndex << " at " << me->transform().position().x << ", "
        << me->transform().position().y;
    press(3);
    // Stops the test if nothing was picked up, since the next line reads the first entry.
    ASSERT_EQ(me->inventoryList.size(), 1u);
    EXPECT_EQ(me->inventoryList[0]->displayName(), "Key [storage-key]");
    // The storage door takes it and opens.
    auto* storage = dynamic_cast<props::Door*>(find(129));
    ASSERT_NE(storage, nullptr);
    // Back to floor 0, as the key was upstairs.
    ASSERT_TRUE(goTo(129, 0, {-0.9f, 0}));
    press(3);
    EXPECT_TRUE(storage->isOpen());
    EXPECT_TRUE(me->inventoryList.empty()) << "the key is used up";
    repair(172, 0, {-1.2f, 0});  // the storage room
    // Three equal shares of 34 make 102; shares of 33 would stop at 99.
    EXPECT_EQ(mode->currentProgress, 102);
    auto* exit = dynamic_cast<props::Door*>(find(130));
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit->isOpen()) << "the goal opens the exit";
    // Repairing the generators opens the way out but does not end the match; escaping does.
    EXPECT_TRUE(ended.empty());
    // Out through the exit: the only survivor escaped, the match is won.
    me->Teleport(exit->transform().position() + Vec3(0, -0.9f, 0));
    ASSERT_TRUE(RunUntil([&] { return !ended.empty(); }, 120)) << "no end of the match";
    EXPECT_TRUE(me->isEnd());
    // Compares the whole list, so exactly one end, and a won one, is accepted.
    EXPECT_EQ(ended, std::vector<bool>{true});
    EXPECT_TRUE(mode->finishedObjective);
}

}  // namespace
}  // namespace hf::app
