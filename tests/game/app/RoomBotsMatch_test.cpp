// A whole match over a real relay started in this process on a loopback port: this process is
// the host's game, whose survivor the test plays through the keys a person presses; the other
// client is the hollowfen program run headless as a child process, whose own character a bot
// plays. Both must see the match end the same way.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/DataFolder.h"
#include "engine/core/Preferences.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/net/NetClient.h"

#include "game/ai/bots/BotMaps.h"
#include "game/app/AutoStart.h"
#include "game/app/GameApp.h"
#include "game/app/HeadlessMatch.h"
#include "game/core/Engine.h"
#include "game/core/GameSettings.h"
#include "game/core/LocalMapStore.h"
#include "game/network/NetworkManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/ExitDoor.h"
#include "game/props/Generator.h"
#include "game/session/SessionBase.h"
#include "game/world/WorldManager.h"

#include "apps/ChildProcess.h"
#include "server/relay/EmbeddedServer.h"
#include "support/TempDir.h"

namespace hf::app::test {
namespace {

namespace fs = std::filesystem;
using player::PlayerCharacter;
using Clock = std::chrono::steady_clock;

constexpr const char* REGION = "duel";
constexpr const char* ROOM = "duel room";

class RoomBotsMatch : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        relay::ServerConfig config;
        config.port = 0;
        config.region = REGION;
        std::string error;
        server = relay::EmbeddedServer::Start(config, &error);
        ASSERT_NE(server, nullptr) << error;
        regions = (dir.path() / "regions.json").string();
        std::ofstream(regions) << R"({"defaultRegion":")" << REGION << R"(","regions":[{"code":")"
                               << REGION << R"(","displayName":"Duel","host":"127.0.0.1","port":)"
                               << server->Port() << "}]}";
        // Both clients list the same small map among their editor maps.
        const std::string map = ai::bots::test::OneRoomMap().Text();
        for (const char* who : {"Alice", "Bob"}) {
            const fs::path folder = dir.path() / who / core::LocalMapStore::EDITOR_FOLDER;
            fs::create_directories(folder);
            std::ofstream(folder / "bot-room.json") << map;
        }
        StartGame();
    }
    void TearDown() override {
        StopGame();
        server.reset();
    }
    // This process's game, Alice's.
    void StartGame() {
        DataFolder::Set(dir.path() / "Alice");
        Preferences::Main().DeleteAll();
        core::GameSettings::currentSettings = core::GameSettings{};
        application = std::make_unique<Application>();
        GameStartOptions o;
        o.headless = true;
        o.embeddedBackend = false;
        o.regionsFile = regions;
        o.region = REGION;
        o.playerName = "Alice";
        game = std::make_unique<GameApp>(*application, o);
    }
    void StopGame() {
        bob.reset();
        game.reset();
        application.reset();
        ++matches;
    }
    std::string Room() const { return ROOM + std::string(" ") + std::to_string(matches); }

    // Frames at about sixty a second on the wall clock, as a window runs, until `done`.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        auto next = Clock::now();
        while (Clock::now() < deadline) {
            application->RunFrame();
            if (done())
                return true;
            next += std::chrono::milliseconds(16);
            std::this_thread::sleep_until(next);
        }
        return false;
    }
    net::NetClient& Client() { return game->network().client(); }
    static std::string Where(const PlayerCharacter& c) {
        const Vec3 p = c.transform().position();
        return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    }
    PlayerCharacter* Me() { return PlayerCharacter::LocalCharacter(&Client()); }

    // The keys a person holds: the movement keys along `move` (eight ways), the interact key.
    void Hold(Vec2 move, bool interact) {
        const core::KeyBindings keys = core::GameSettings::currentSettings.keyBindings;
        const auto want = [this, &keys](core::KeyAction a, bool down) {
            const Key k = keys.Get(a);
            game->input().Inject([k, down](Input& in) {
                if (down && !in.GetKey(k))
                    in.PressKey(k);
                else if (!down && in.GetKey(k))
                    in.ReleaseKey(k);
            });
        };
        // Eight ways: an axis is held when the way leans along it.
        const Vec2 d = move.Length() > 1e-3f ? move.Normalized() : Vec2::Zero();
        want(core::KeyAction::MoveRight, d.x > 0.38f);
        want(core::KeyAction::MoveLeft, d.x < -0.38f);
        want(core::KeyAction::MoveUp, d.y > 0.38f);
        want(core::KeyAction::MoveDown, d.y < -0.38f);
        want(core::KeyAction::Interact, interact);
    }

    hf::testing::TempDir dir{"roombots"};
    std::unique_ptr<relay::EmbeddedServer> server;
    std::string regions;
    std::unique_ptr<Application> application;
    std::unique_ptr<GameApp> game;
    std::unique_ptr<hf::testing::Process> bob;
    int matches = 0;

    // Bob: the hollowfen program, headless, a bot playing its character to the end.
    void StartBob(const std::vector<std::string>& args) {
        std::vector<std::string> all{
            HF_CLIENT_EXE, "--headless", "--name", "Bob",        "--region",
            REGION,        "--regions",  regions,  "--data-dir", (dir.path() / "Bob").string(),
            "--play-bot",  "--timeout",  "240"};
        for (const std::string& a : args)
            all.push_back(a == ROOM ? Room() : a);
        const std::string tag = std::to_string(matches);
        bob = std::make_unique<hf::testing::Process>(all, dir.path() / ("bob" + tag + ".out"),
                                                     dir.path() / ("bob" + tag + ".err"));
        ASSERT_TRUE(bob->Started());
    }

    // One match: the room made by Alice (this process) or Bob, `characters` survivors, and the
    // ending both must report.
    void PlayMatch(bool personHosts, const std::vector<std::string>& bobArgs,
                   std::size_t characters, const std::string& expected);
};

void RoomBotsMatch::PlayMatch(bool personHosts, const std::vector<std::string>& bobArgs,
                              std::size_t characters, const std::string& expected) {
    if (personHosts) {
        ASSERT_EQ(game->Host(Room(), 2, 0, "bot-room"), "");
        ASSERT_TRUE(RunUntil([&] { return Me() != nullptr && core::Engine::inGame; }, 60.0))
            << "the host's match did not load";
        StartBob(bobArgs);
    } else {
        StartBob(bobArgs);
        // Bob's room is there once its program says it hosts (the join asks by name).
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline &&
               (bob->Out() + bob->Err()).find("MATCHBOT: HOSTING") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        RunUntil([] { return false; }, 1.0);
        ASSERT_EQ(game->Join(Room()), "");
        ASSERT_TRUE(RunUntil([&] { return Me() != nullptr && core::Engine::inGame; }, 60.0))
            << "the joined match did not load; Bob says:\n"
            << bob->Out() << bob->Err();
    }

    // The master starts once every character is ready.
    std::unique_ptr<AutoStart> start;
    if (personHosts)
        start = std::make_unique<AutoStart>(*application, Client());
    ASSERT_TRUE(RunUntil(
        [&] {
            return PlayerCharacter::AllCharacters(&Client()).size() == characters &&
                   Me() != nullptr && Me()->sessionStarted();
        },
        90.0))
        << "the match did not start; Bob says:\n"
        << bob->Out() << bob->Err();

    std::string ending;
    Subscription ended = session::SessionBase::onEndSession.Subscribe(
        [&](bool won) { ending = DescribeEnding(Client(), won); });

    // The person walks to the generator, holds the interact key on it until it runs, then
    // walks out through the exit from the middle of the room above it.
    world::WorldManager* wm = world::WorldManager::instance;
    ASSERT_NE(wm, nullptr);
    props::Generator* generator = nullptr;
    Vec2 exit;
    for (const Ref<interaction::ExecutableBase>& r : wm->allProps) {
        if (auto* g = dynamic_cast<props::Generator*>(r.Get()))
            generator = g;
        if (auto* e = dynamic_cast<props::ExitDoor*>(r.Get()))
            exit = e->transform().position().XY();
    }
    ASSERT_NE(generator, nullptr);
    const Vec2 generatorAt = generator->transform().position().XY();
    const std::vector<Vec2> wayOut{{exit.x, exit.y + 2.0f}, {exit.x, exit.y - 3.0f}};
    std::size_t step = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            PlayerCharacter* me = Me();
            if (me == nullptr || !ending.empty())
                return !ending.empty();
            const Vec2 at = me->transform().position().XY();
            if (!generator->isComplete) {
                const bool there = me->currentNearbyObject() == generator;
                Hold(there ? Vec2::Zero() : generatorAt - at, there);
                return false;
            }
            if (me->isEnd()) {
                Hold(Vec2::Zero(), false);
                return false;
            }
            if (step + 1 < wayOut.size() && (wayOut[step] - at).Length() < 0.4f)
                ++step;
            Hold(wayOut[step] - at, false);
            return false;
        },
        180.0))
        << "the match did not end; Alice "
        << (Me() ? (Me()->isEnd() ? "out" : "in at " + Where(*Me())) : "gone") << "; Bob says:\n"
        << bob->Out() << bob->Err();
    Hold(Vec2::Zero(), false);

    EXPECT_EQ(ending, expected);
    // Bob's client reports the ending it saw, then leaves by itself.
    const auto code = bob->Wait(30.0);
    ASSERT_TRUE(code.has_value()) << "Bob did not finish";
    EXPECT_EQ(*code, 0) << bob->Err();
    EXPECT_NE(bob->Out().find(expected), std::string::npos) << bob->Out();
}

// Who hosts the room, whether the host fills free places with bots, and how both clients must
// see the match end.
TEST_F(RoomBotsMatch, APersonAndABotClientFinishAMatchThatBothSeeEndTheSameWay) {
    struct Case {
        const char* name;
        bool personHosts;
        std::vector<std::string> bobArgs;
        std::size_t characters;
        std::string ending;
    };
    const std::vector<Case> cases = {
        {"the person hosts", true, {"--join", ROOM}, 2, "MATCH: ENDED WON; ESCAPED: Alice, Bob"},
        {"the bot client hosts and fills a place",
         false,
         {"--host", ROOM, "--map", "bot-room", "--players", "2", "--fill-bots", "1", "--start"},
         3,
         "MATCH: ENDED WON; ESCAPED: Alice, Bob, Bot 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayMatch(c.personHosts, c.bobArgs, c.characters, c.ending);
        if (::testing::Test::HasFatalFailure())
            return;
        StopGame();
        StartGame();
    }
}

}  // namespace
}  // namespace hf::app::test
