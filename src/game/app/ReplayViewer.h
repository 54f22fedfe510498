// `hollowfen --replay FILE`: the game as the onlooker of a recorded room. The recorded messages
// drive the world as a live room's would; the viewer moves a free camera (keys, arrows, mouse
// drag, wheel), pauses, changes the speed (0.25x to 8x) and the shown floor, and draws a bar
// with the time, the speed, the floor buttons and the keys.
#pragma once

#include <string>

#include "engine/core/Event.h"
#include "engine/core/Math.h"

#include "game/network/replay/ReplayPlayer.h"

namespace hf::app {

class GameApp;

// Reads a replay and checks that this machine can play it: "" and the replay in `out`, or the
// one line that says why not (not a replay, another format version, its map is not here).
std::string OpenReplay(const std::string& file, network::replay::Replay& out);

class ReplayViewer {
public:
    // Keys of the viewer (the bar states them).
    static constexpr const char* KEYS_TEXT =
        "WASD / arrows / drag: move   Wheel: zoom   Space: pause   1-6: speed   "
        "PgUp / PgDn: floor";
    // Shown once the last record has been played.
    static constexpr const char* END_TEXT = "End of the replay";
    static constexpr const char* CUT_TEXT = "The replay file is cut short: it plays up to the cut";
    // World units per second the keys move the camera by (at the default zoom).
    static constexpr float PAN_SPEED = 8.0f;

    // Starts playing `replay` into the game's room client once the game has started.
    ReplayViewer(GameApp& game, network::replay::Replay replay);
    ~ReplayViewer();
    ReplayViewer(const ReplayViewer&) = delete;
    ReplayViewer& operator=(const ReplayViewer&) = delete;

    network::replay::ReplayPlayer& player() { return player_; }
    // The point the camera looks at.
    Vec2 focus() const { return focus_; }
    // The world has loaded and the replay clock runs.
    bool worldLoaded() const { return worldLoaded_; }

private:
    void Step();
    void ReadKeys(float dt);
    void DrawBar();
    void ShowFloor(int floor);

    GameApp& game_;
    network::replay::ReplayPlayer player_;
    bool started_ = false;
    bool worldLoaded_ = false;
    bool focused_ = false;   // the camera was put on the first character
    bool dragging_ = false;  // the left button went down off the interface and is held
    Vec2 focus_;
    SubscriptionSet subs_;
};

}  // namespace hf::app
