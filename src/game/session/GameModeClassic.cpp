/*
 * Converts generator completions into match progress and decides when the match ends. Initialize
 * subscribes to each completion event, and OnGeneratorComplete passes a share of progress to the
 * base class, which announces the full total. CheckPlayerCount is separate from progress: it looks
 * only at who is left and who has escaped.
 */
#include "game/session/GameModeClassic.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"

namespace hf::session {

int GameModeClassic::generatorRequired = 0;
int GameModeClassic::currentGeneratorCount = 0;
Event<int> GameModeClassic::onGeneratorCountChanged;

GameModeClassic::GameModeClassic(int n) {
    generatorRequired = n;
    currentGeneratorCount = 0;
}

int GameModeClassic::progressPerGenerator() const {
    // A map that asks for no generators (or a bad negative count) completes on the first one.
    if (generatorRequired <= 0)
        return MAX_PROGRESS;
    // Rounding up lets the last generator reach the total: for 3 generators the share is 102 / 3 =
    // 34 and the sum 102, while a share of 33 would stop at 99.
    return (MAX_PROGRESS + generatorRequired - 1) / generatorRequired;
}

void GameModeClassic::Initialize() {
    Initialize(findGenerators ? findGenerators() : std::vector<Event<>*>{});
}

void GameModeClassic::Initialize(const std::vector<Event<>*>& generators) {
    // Earlier subscriptions go first, so that initialising again does not count a completion
    // twice.
    allGenerators_.clear();
    for (Event<>* onComplete : generators) {
        if (!onComplete)
            continue;
        allGenerators_.push_back(onComplete->Subscribe([this] { OnGeneratorComplete(); }));
    }
    Log::Info("GENERATOR COUNT: " + std::to_string(allGenerators_.size()));
    currentGeneratorCount = 0;
    onGeneratorCountChanged.Invoke(0);
}

void GameModeClassic::OnGeneratorComplete() {
    // Progress listeners run before the repaired count goes up, so they still see the old count.
    AddProgress(progressPerGenerator());
    Log::Info("CURRENT PROGRESS: " + std::to_string(currentProgress));
    currentGeneratorCount += 1;
    onGeneratorCountChanged.Invoke(currentGeneratorCount);
}

void GameModeClassic::CheckPlayerCount(const std::vector<PlayerStatus>& players) {
    Log::Info("Objective Check");
    if (!hasStarted)
        return;
    auto send = [this](bool won) {
        if (!sendEndSession) {
            Log::Warning("Objective Check: no local character to send the end of the match");
            // Returning before the latch is set lets a later check try again.
            return;
        }
        sendEndSession(won);
        finished = true;
    };
    // This case has to come before all_of, which is true for an empty range and would turn a loss
    // into a win.
    if (players.empty()) {
        if (!finished)
            send(false);
        return;
    }
    bool allEscaped = std::all_of(players.begin(), players.end(),
                                  [](const PlayerStatus& p) { return p.hasEscaped; });
    if (!allEscaped)
        return;
    if (!finished)
        send(true);
}

}  // namespace hf::session
