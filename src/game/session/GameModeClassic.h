// The generator game mode: repaired generators turn into progress; the exit opens at 100.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/Event.h"

#include "game/session/SessionBase.h"

namespace hf::session {

class GameModeClassic : public SessionBase {
public:
    // Generators needed: the map's maxGenerators. Process-wide: one match runs at a time.
    static int generatorRequired;
    // Generators repaired in this match (also before the start).
    static int currentGeneratorCount;
    // New repaired count.
    static Event<int> onGeneratorCountChanged;

    // Returns the completion event (`onComplete`) of every generator of the world; set on this
    // match by the world manager before it calls Initialize. Empty: the world has none.
    std::function<std::vector<Event<>*>()> findGenerators;

    // Sets generatorRequired = n and currentGeneratorCount = 0.
    explicit GameModeClassic(int n);
    // The generator subscriptions point at this object: it stays where it was made.
    GameModeClassic(const GameModeClassic&) = delete;
    GameModeClassic& operator=(const GameModeClassic&) = delete;

    // Progress per repaired generator: 100 / generatorRequired rounded up; 100 when none needed.
    int progressPerGenerator() const;
    // Number of generators found by the last Initialize.
    int generatorCount() const { return static_cast<int>(allGenerators_.size()); }

    // Finds the scene's generators, subscribes to their completion, resets the repaired count.
    void Initialize() override;
    // Subscribes to the given completion events instead of searching the scene (tests, tools).
    void Initialize(const std::vector<Event<>*>& generators);
    // A generator completed on this peer: adds progress (when running) and counts it.
    void OnGeneratorComplete();
    // See SessionBase::CheckPlayerCount.
    void CheckPlayerCount(const std::vector<PlayerStatus>& players) override;

private:
    // Completion subscriptions of the generators found at initialisation; dropped with the mode.
    std::vector<Subscription> allGenerators_;
};

}  // namespace hf::session
