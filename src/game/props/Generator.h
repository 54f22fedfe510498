// A generator that survivors repair; the classic game mode counts its completion.
#pragma once

#include "engine/core/Event.h"

#include "game/interaction/Executable.h"

namespace hf::props {

class Generator : public interaction::InteractiveObjectBase {
public:
    // Repair progress 0..100.
    int repairProgress = 0;
    // Progress added per repair action.
    int repairStep = 10;
    // Progress this generator adds to the match when repaired.
    int progressValue = 34;
    bool isRepaired = false;
    // Raised once when the generator is repaired; the game mode turns it into match progress.
    Event<> onComplete;

    Generator() { objectType = interaction::InteractiveObjectType::Generator; }
    // Marks the generator repaired, makes it non-interactable and raises onComplete (once).
    void Complete();

    // Registers "Generator".
    static void Register();
};

}  // namespace hf::props
