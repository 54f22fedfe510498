// A match played alone in the whole game, recorded through the game's room client, then played
// back by the replay viewer in a fresh game: the same character in the same places, and the
// viewer's keys (pause, speeds, floors, the free camera) do what its bar says.
#include "game/app/ReplayViewer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/DataFolder.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/input/InputSystem.h"
#include "engine/net/NetClient.h"

#include "game/app/GameApp.h"
#include "game/camera/CameraManager.h"
#include "game/network/NetworkManager.h"
#include "game/network/replay/ReplayRecorder.h"
#include "game/player/PlayerCharacter.h"
#include "game/ui/NamedControls.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"

#include "support/TempDir.h"

namespace hf::app {
namespace {

namespace fs = std::filesystem;

class ReplayViewerTest : public ::testing::Test {
protected:
    void SetUp() override { DataFolder::Set(dir); }
    void TearDown() override { Stop(); }
    GameApp& Start() {
        application = std::make_unique<Application>();
        GameStartOptions o;
        o.headless = true;
        o.embeddedBackend = false;
        game = std::make_unique<GameApp>(*application, o);
        return *game;
    }
    void Stop() {
        viewer.reset();
        game.reset();
        application.reset();
    }
    bool RunUntil(const std::function<bool()>& done, int frames = 2000) {
        for (int i = 0; i < frames; ++i) {
            application->RunFrame();
            if (done())
                return true;
        }
        return false;
    }
    void Frames(int n) {
        RunUntil([] { return false; }, n);
    }
    player::PlayerCharacter* AnyCharacter() const {
        auto all = application->FindObjectsOfType<player::PlayerCharacter>();
        return all.empty() ? nullptr : all.front();
    }
    std::vector<Vec2> RecordWalk(const fs::path& file);
    void Press(Key k) {
        game->input().Inject([k](Input& in) { in.PressKey(k); });
        Frames(1);
        game->input().Inject([k](Input& in) { in.ReleaseKey(k); });
        Frames(1);
    }

    testing::TempDir temp{"replay-viewer"};
    const fs::path dir = temp.path();
    std::unique_ptr<Application> application;
    std::unique_ptr<GameApp> game;
    std::unique_ptr<ReplayViewer> viewer;
};

// Plays the house alone with a recorder on the game's room client: walks up, then right, and
// leaves. Returns where the character stood after each walk.
std::vector<Vec2> ReplayViewerTest::RecordWalk(const fs::path& file) {
    std::vector<Vec2> livePath;
    GameApp& g = Start();
    // The recorder taps the room client: it goes before the game (and its client) does.
    auto recorder = std::make_unique<network::replay::ReplayRecorder>(
        g.network().client(), network::replay::ReplayRecorder::Target{file, {}},
        [this] { return application->time.unscaledTime; });
    EXPECT_EQ(g.PlayAlone("hollowfen-house"), "");
    EXPECT_TRUE(RunUntil(
        [&] { return player::PlayerCharacter::LocalCharacter(&g.network().client()) != nullptr; }));
    EXPECT_TRUE(recorder->Recording());
    player::PlayerCharacter* me = player::PlayerCharacter::LocalCharacter(&g.network().client());
    if (me == nullptr)
        return livePath;
    for (Key k : {Key::W, Key::D}) {
        g.input().Inject([k](Input& in) { in.PressKey(k); });
        Frames(60);
        g.input().Inject([k](Input& in) { in.ReleaseKey(k); });
        Frames(30);
        livePath.push_back(me->transform().position().XY());
    }
    g.network().LeaveRoom();
    EXPECT_TRUE(RunUntil([&] { return !recorder->Recording(); }, 600));
    recorder.reset();
    Stop();
    return livePath;
}

TEST_F(ReplayViewerTest, ARecordedMatchPlaysBackWithItsCharacterAndTheViewerKeys) {
    const fs::path file = dir / "alone.hfreplay";
    // The recorded stream carries the walk.
    const std::vector<Vec2> livePath = RecordWalk(file);
    ASSERT_EQ(livePath.size(), 2u);
    ASSERT_GT((livePath.back() - livePath.front()).Length(), 0.5f);
    // What the recording game drew is not the viewer's.
    ui::NamedControls::Reset();

    GameApp& g = Start();
    network::replay::Replay replay;
    ASSERT_EQ(OpenReplay(file.string(), replay), "");
    const double duration = replay.Duration();
    ASSERT_GT(duration, 2.0);
    viewer = std::make_unique<ReplayViewer>(g, std::move(replay));
    ASSERT_TRUE(RunUntil([&] { return viewer->worldLoaded() && AnyCharacter() != nullptr; }));
    EXPECT_TRUE(g.network().client().Replaying());
    EXPECT_EQ(player::PlayerCharacter::LocalCharacter(&g.network().client()), nullptr)
        << "the onlooker plays nobody";
    // The camera starts on the character.
    Frames(2);
    // The match's own menu stays; the map and the quick chat, which need a character, do not.
    EXPECT_TRUE(ui::NamedControls::Shown("hud.pause"));
    EXPECT_FALSE(ui::NamedControls::Shown("hud.map"));
    EXPECT_FALSE(ui::NamedControls::Shown("hud.chat"));
    EXPECT_LT((viewer->focus() - AnyCharacter()->transform().position().XY()).Length(), 1.0f);
    // Paused, nothing moves on.
    Press(Key::Space);
    ASSERT_TRUE(viewer->player().paused);
    const double pausedAt = viewer->player().Time();
    Frames(30);
    EXPECT_EQ(viewer->player().Time(), pausedAt);
    Press(Key::Space);
    EXPECT_FALSE(viewer->player().paused);

    // The number keys pick the speeds; at 8x the rest of the replay takes an eighth of its time.
    Press(Key::Alpha1);
    EXPECT_EQ(viewer->player().Speed(), 0.25f);
    Press(Key::Alpha6);
    EXPECT_EQ(viewer->player().Speed(), 8.0f);
    const double before = viewer->player().Time();
    Frames(30);  // half a second of frames
    EXPECT_NEAR(viewer->player().Time() - before, std::min(4.0, duration - before), 0.2);
    ASSERT_TRUE(RunUntil([&] { return viewer->player().Finished(); }, 600));
    Frames(30);
    // The recording ended with its room left: the onlooker stays in the last picture.
    ASSERT_NE(AnyCharacter(), nullptr);
    // The replayed character walked where the live one did (its last streamed place).
    EXPECT_LT((AnyCharacter()->transform().position().XY() - livePath.back()).Length(), 0.3f)
        << "live " << livePath.back().x << "," << livePath.back().y;

    // The floor keys switch the shown floor within the map's floors.
    ASSERT_NE(world::WorldManager::instance, nullptr);
    const int floors = static_cast<int>(world::WorldManager::instance->floors.size());
    ASSERT_EQ(floors, 2);
    Press(Key::PageUp);
    Press(Key::PageUp);
    EXPECT_EQ(world::WorldManager::currentFloorIndex, 1);
    Press(Key::PageDown);
    Press(Key::PageDown);
    EXPECT_EQ(world::WorldManager::currentFloorIndex, 0);

    // Keys and a drag move the free camera; the camera follows it.
    const Vec2 focus = viewer->focus();
    game->input().Inject([](Input& in) { in.PressKey(Key::D); });
    Frames(30);
    game->input().Inject([](Input& in) { in.ReleaseKey(Key::D); });
    Frames(1);
    EXPECT_GT(viewer->focus().x, focus.x + 1.0f);
    const Vec2 afterKeys = viewer->focus();
    game->input().Inject([](Input& in) {
        in.MoveMouse({640, 360});
        in.PressMouseButton(MouseButton::Left);
    });
    Frames(1);
    game->input().Inject([](Input& in) { in.MoveMouse({540, 360}); });
    Frames(1);
    game->input().Inject([](Input& in) { in.ReleaseMouseButton(MouseButton::Left); });
    Frames(1);
    EXPECT_GT(viewer->focus().x, afterKeys.x + 0.2f) << "dragging left shows what lies right";
    ASSERT_NE(camera::CameraManager::instance, nullptr);
    EXPECT_LT((camera::CameraManager::instance->target - viewer->focus()).Length(), 1e-3f);

    // Leaving through the match menu returns to the menu and ends the replay.
    g.network().LeaveRoom();
    ASSERT_TRUE(RunUntil(
        [&] { return application->scenes().GetActiveScene().name() == "MenuScene"; }, 600));
    EXPECT_FALSE(g.network().client().Replaying());
}

TEST_F(ReplayViewerTest, ASceneLoadedAfterTheJoinStillLoadsItsWorld) {
    // A relayed room's host gets its scene a moment after joining: the clock must run to it.
    const fs::path file = dir / "alone.hfreplay";
    ASSERT_EQ(RecordWalk(file).size(), 2u);
    network::replay::ReadResult read = network::replay::ReadReplay(file);
    ASSERT_TRUE(read.ok);
    for (std::size_t i = 1; i < read.replay.records.size(); ++i)
        read.replay.records[i].time += 0.25;
    GameApp& g = Start();
    viewer = std::make_unique<ReplayViewer>(g, std::move(read.replay));
    EXPECT_TRUE(RunUntil([&] { return viewer->worldLoaded() && AnyCharacter() != nullptr; }));
}

TEST_F(ReplayViewerTest, AReplayOfAMapThatIsNotHereIsRefused) {
    Start();
    network::replay::ReplayWriter w;
    std::string error;
    ASSERT_TRUE(
        w.Open(dir / "x.hfreplay", {"somewhere-else", "0123456789abcdef0123456789abcdef"}, &error));
    w.Close();
    network::replay::Replay replay;
    EXPECT_EQ(OpenReplay((dir / "x.hfreplay").string(), replay),
              "The map 'somewhere-else' of the replay '" + (dir / "x.hfreplay").string() +
                  "' is not on this machine (hash 0123456789abcdef0123456789abcdef)");
}

}  // namespace
}  // namespace hf::app
