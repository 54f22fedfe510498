// Plays a replay into a client turned onlooker (NetClient::BeginReplay): the recorded messages
// are delivered when the replay clock reaches their time. The clock runs at a chosen speed and
// may be paused; it never runs backwards and stops at the last record.
#pragma once

#include <array>
#include <cstddef>

#include "game/network/replay/ReplayFile.h"

namespace hf::net {
class NetClient;
}

namespace hf::network::replay {

class ReplayPlayer {
public:
    // The speeds offered, slowest first.
    static constexpr std::array<float, 6> SPEEDS = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};

    explicit ReplayPlayer(Replay replay) : replay_(std::move(replay)) {}

    // Turns `client` (not owned; it must outlive this player) into the onlooker and delivers
    // the records of time 0.
    void Start(net::NetClient& client);
    // Advances the replay clock by `seconds` times the speed (nothing while paused) and hands
    // the client every record that became due. The client applies them on its next Service.
    void Advance(double seconds);

    bool paused = false;
    float Speed() const { return SPEEDS[speedIndex_]; }
    // One step along SPEEDS (stops at the ends).
    void Faster();
    void Slower();
    void SetSpeedIndex(std::size_t i) { speedIndex_ = i < SPEEDS.size() ? i : speedIndex_; }
    std::size_t SpeedIndex() const { return speedIndex_; }

    double Time() const { return clock_; }
    double Duration() const { return replay_.Duration(); }
    // Every record has been delivered.
    bool Finished() const { return next_ >= replay_.records.size(); }
    const Replay& replay() const { return replay_; }

private:
    void FeedDue();

    Replay replay_;
    net::NetClient* client_ = nullptr;
    std::size_t next_ = 0;
    double clock_ = 0.0;
    std::size_t speedIndex_ = 2;  // 1x
};

}  // namespace hf::network::replay
