// The application clock: scaled and unscaled frame time, the fixed step and frame count.
#pragma once

#include <chrono>
#include <cstdint>

namespace hf {

// A source of real (unscaled) time in seconds. The main loop reads it once per frame.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Seconds since an arbitrary origin; never decreases.
    virtual double Now() = 0;
};

// The wall clock (steady_clock).
class WallClock final : public ClockSource {
public:
    double Now() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

// A clock that moves only when told: tests and bots drive time by hand.
class ManualClock final : public ClockSource {
public:
    double Now() override { return now_; }
    // Moves time forward by seconds (negative values are ignored).
    void Advance(double seconds) {
        if (seconds > 0)
            now_ += seconds;
    }

private:
    double now_ = 0.0;
};

// The values of one application's clock, updated by the main loop at the start of each frame
// (all in seconds). Reach it through Application::time or Time::Main().
struct Time {
    // Scaled time since start-up: the sum of every frame's deltaTime.
    double time = 0.0;
    // Scaled duration of the current frame (unscaledDeltaTime × timeScale); inside FixedUpdate
    // and fixed-step systems it equals fixedDeltaTime.
    float deltaTime = 0.0f;
    // Real time since start-up (sum of unscaledDeltaTime).
    double unscaledTime = 0.0;
    // Real duration of the current frame, capped at maximumDeltaTime.
    float unscaledDeltaTime = 0.0f;
    // Length of one fixed step in scaled seconds; > 0.
    float fixedDeltaTime = 0.02f;
    // Scaled time reached by the fixed steps (<= time).
    double fixedTime = 0.0;
    // Multiplier of scaled time; 0 pauses scaled time (and the fixed steps), >= 0.
    float timeScale = 1.0f;
    // Upper bound of one frame's real duration, so a stall does not run hundreds of steps.
    float maximumDeltaTime = 0.25f;
    // Frames started since start-up; 0 before the first frame, 1 during the first.
    std::int64_t frameCount = 0;
    // True while the fixed-step phase runs.
    bool inFixedTimeStep = false;

    // The clock of the current application (see Application::Current); asserts one exists.
    static Time& Main();
};

}  // namespace hf
