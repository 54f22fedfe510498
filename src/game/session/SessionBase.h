// The state of the current match: started, progress towards opening the exit, outcome.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/Event.h"

namespace hf::session {

// What the objective check needs to know of one player character that is alive, not an enemy
// and not destroyed (escaped ones included).
struct PlayerStatus {
    bool hasEscaped = false;
};

// Base class of the game modes. One instance per joined room, held by the network manager as
// `currentSession`; every peer keeps its own and drives it from the relayed calls.
class SessionBase {
public:
    // Progress at which the objective is complete.
    static constexpr int MAX_PROGRESS = 100;

    // The match is running.
    bool hasStarted = false;
    // Outcome of the last end: true = won.
    bool finishedObjective = false;
    // Progress, normally 0 to 100 (may overshoot with extra generators).
    int currentProgress = 0;
    // The end has been decided and sent (the master client's latch, reset by each start and end).
    bool finished = false;
    // onFinishProgress has been raised in this match.
    bool finishedProgress = false;

    // New progress value.
    static Event<int> onProgressChanged;
    // The match started.
    static Event<> onStartSession;
    // Progress reached MAX_PROGRESS (once per match).
    static Event<> onFinishProgress;
    // The match ended; true = won.
    static Event<bool> onEndSession;

    // Sends "_EndSession" with the outcome through the local player's character (to all peers,
    // through the server). Installed by the player module while a local character exists;
    // when empty, the objective check cannot send and leaves `finished` unset. Kept static:
    // session sits below player and every session of the process sends through the one local
    // character.
    static std::function<void(bool won)> sendEndSession;

    virtual ~SessionBase() = default;

    // Starts the match once: resets the outcome flags and progress, raises onStartSession.
    virtual void StartSession();
    // Ends a running match with outcome `f` (true = won); progress back to 0; raises onEndSession.
    virtual void EndSession(bool f);
    // Adds `n` to the progress of a running match; raises onFinishProgress once at 100.
    virtual void AddProgress(int n);
    // Called by the world manager once the world is built. The base does nothing.
    virtual void Initialize();
    // Master client only: ends the match when no survivor is alive (lost) or all alive ones
    // have escaped (won). The base does nothing.
    virtual void CheckPlayerCount(const std::vector<PlayerStatus>& players);
    // Sets the progress and raises onProgressChanged, running or not.
    virtual void SetProgress(int n);
};

}  // namespace hf::session
