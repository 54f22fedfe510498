#include "game/session/GameModeClassic.h"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace hf::session {

int GameModeClassic::generatorRequired = 0;
int GameModeClassic::currentGeneratorCount = 0;
Event<int> GameModeClassic::onGeneratorCountChanged;
std::function<std::vector<Event<>*>()> GameModeClassic::findGenerators;

GameModeClassic::GameModeClassic(int n) {
    generatorRequired = n;
    currentGeneratorCount = 0;
}

int GameModeClassic::progressPerGenerator() const {
    // A map that asks for no generators (or a bad negative count) completes on the first one.
    if (generatorRequired <= 0)
        return MAX_PROGRESS;
    return (MAX_PROGRESS + generatorRequired - 1) / generatorRequired;
}

void GameModeClassic::Initialize() {
    Initialize(findGenerators ? findGenerators() : std::vector<Event<>*>{});
}

void GameModeClassic::Initialize(const std::vector<Event<>*>& generators) {
    allGenerators_.clear();
    for (Event<>* onComplete : generators) {
        if (!onComplete)
            continue;
        allGenerators_.push_back(onComplete->Subscribe([this] { OnGeneratorComplete(); }));
    }
    spdlog::info("GENERATOR COUNT: {}", allGenerators_.size());
    currentGeneratorCount = 0;
    onGeneratorCountChanged.Invoke(0);
}

void GameModeClassic::OnGeneratorComplete() {
    AddProgress(progressPerGenerator());
    spdlog::info("CURRENT PROGRESS: {}", currentProgress);
    currentGeneratorCount += 1;
    onGeneratorCountChanged.Invoke(currentGeneratorCount);
}

void GameModeClassic::CheckPlayerCount(const std::vector<PlayerStatus>& players) {
    spdlog::info("Objective Check");
    if (!hasStarted)
        return;
    auto send = [this](bool won) {
        if (!sendEndSession) {
            spdlog::warn("Objective Check: no local character to send the end of the match");
            return;
        }
        sendEndSession(won);
        finished = true;
    };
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
