/*
 * Feeds recorded messages to a client in file order as a scaled clock passes their times; Start
 * must come before Advance has any effect.
 */
#include "game/network/replay/ReplayPlayer.h"

#include <algorithm>

#include "engine/net/NetClient.h"

namespace hf::network::replay {

void ReplayPlayer::Start(net::NetClient& client) {
    client_ = &client;
    client.BeginReplay();
    next_ = 0;
    clock_ = 0.0;
    FeedDue();
}

void ReplayPlayer::Advance(double seconds) {
    if (client_ == nullptr || paused || seconds <= 0.0)
        return;
    clock_ += seconds * static_cast<double>(Speed());
    FeedDue();
    // The clock stops at the end of the replay.
    if (Finished())
        clock_ = std::min(clock_, Duration());
}

// The small margin absorbs rounding from summed steps: a clock at 0.9999999999 still delivers the
// record of time 1.0.
void ReplayPlayer::FeedDue() {
    while (next_ < replay_.records.size() && replay_.records[next_].time <= clock_ + 1e-9) {
        client_->Feed(replay_.records[next_].message);
        ++next_;
    }
}

void ReplayPlayer::Faster() {
    if (speedIndex_ + 1 < SPEEDS.size())
        ++speedIndex_;
}

void ReplayPlayer::Slower() {
    if (speedIndex_ > 0)
        --speedIndex_;
}

}  // namespace hf::network::replay
