// A generator that survivors repair: each "Activate" adds progress; at 100 it completes once and
// the classic game mode turns the completion into match progress.
#pragma once

#include "engine/core/Event.h"

#include "game/interaction/Executable.h"

namespace hf::props {

using interaction::IInteractor;

class Generator : public interaction::InteractiveObjectBase {
public:
    // Progress at which a generator completes (the HUD's fill divides by maxProgress instead).
    static constexpr int COMPLETE_PROGRESS = 100;
    // Tuning-table key that overrides incrementPerSecond.
    static constexpr const char* INCREASE_STAT = "generator_increase";

    // Progress, 0 to at least 100 (may overshoot by one increment; not clamped).
    int currentProgress = 0;
    int maxProgress = 100;
    // Progress per "Activate": per second while the hold input is held, at the default
    // interaction time of one second.
    int incrementPerSecond = 10;
    bool isComplete = false;
    // The match's progress goal was reached: no generator takes "Activate" any more.
    bool isObjectiveFinished = false;
    // Raised with the new progress on every accepted "Activate", and once on completion.
    Event<int> onChangeProgress;
    Event<> onComplete;

    Generator() { objectType = interaction::InteractiveObjectType::Generator; }

    // The "Activate" action (p is not used): false once complete or after the goal; otherwise
    // adds incrementPerSecond, completes at 100 once, true.
    bool AddProgress(IInteractor* p);
    // Plays the completion sound, makes the generator non-interactable, raises onComplete.
    void Complete();
    // The match's progress reached its goal.
    void OnFinish();

    // Applies the tuning-table override of incrementPerSecond and subscribes to the end of the
    // match's progress.
    void Awake() override;
    void OnDestroy() override;

    // Registers "Generator".
    static void Register();

protected:
    void BuildActions() override;

private:
    Subscription finishSub_;
};

}  // namespace hf::props
