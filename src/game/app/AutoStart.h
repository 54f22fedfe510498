// Presses the master client's start button as soon as every player of the room has a character
// and every character is ready, so that a match runs without a person (`hollowfen --start`).
#pragma once

#include "engine/core/Event.h"

namespace hf {
class Application;
namespace net {
class NetClient;
}
}  // namespace hf

namespace hf::app {

class AutoStart {
public:
    // Watches `client`'s characters every frame of `app` (both must outlive this object); the
    // room must hold at least `players` players.
    AutoStart(Application& app, const net::NetClient& client, int players = 1);
    // True once the start was pressed.
    bool Pressed() const { return pressed_; }
    // One check: presses start when this peer is the master, every character is ready and the
    // match has not started. Returns Pressed().
    bool Step();

private:
    const net::NetClient& client_;
    int players_ = 1;
    bool pressed_ = false;
    Subscription system_;
};

}  // namespace hf::app
