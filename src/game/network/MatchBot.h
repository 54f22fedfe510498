// Drives the network manager without a person: connects, hosts or joins a named room, and
// reports when the room holds the expected players. For headless runs of the client (two
// processes meeting through a relay) and for tests.
#pragma once

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

#include "game/network/NetworkManager.h"

namespace hf::network {

struct MatchBotPlan {
    enum class Mode { Host, Join };
    Mode mode = Mode::Host;
    // The room to create or join (joined by name as soon as the lobby is reached: it must
    // exist by then).
    std::string roomName = "bot room";
    // Map to host (its id in the active map list); "" takes the first listed map.
    std::string mapID;
    // Players the room must hold before the bot reports success (host included).
    int players = 2;
    // Host: bot survivors the master adds to the match to fill free places.
    int fillBots = 0;
    // Seconds of application time before the bot gives up.
    float timeoutSeconds = 30.0f;
};

class MatchBot : public Component {
public:
    enum class Phase { Idle, Connecting, InLobby, Entering, InRoom, Done, Failed };

    MatchBotPlan plan;
    // The manager to drive; NetworkManager::Main() when unset.
    Ref<NetworkManager> manager;
    // Called once with true when the room holds plan.players, false on failure or timeout.
    std::function<void(bool ok, const std::string& why)> onFinished;

    Phase phase() const { return phase_; }
    // Why the bot failed; "" otherwise.
    const std::string& failure() const { return failure_; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Finish(bool ok, const std::string& why);
    void EnterRoom(NetworkManager& nm);
    NetworkManager* Manager() const;

    Phase phase_ = Phase::Idle;
    std::string failure_;
    float elapsed_ = 0.0f;
    // Subscriptions to the manager's failure events while the bot runs.
    SubscriptionSet subs_;
};

}  // namespace hf::network
