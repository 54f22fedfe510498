/*
 * Counts repair progress and completes the generator when it reaches the threshold. Awake sets the
 * step size and subscribes to the session's finish event; AddProgress then adds a step per
 * activation and calls Complete on the one that crosses the line. After the finish event, OnFinish
 * shuts out further progress.
 */
#include "game/props/Generator.h"

#include <charconv>
#include <optional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/render/Lighting.h"

#include "game/audio/AudioManager.h"
#include "game/audio/SoundCue.h"
#include "game/backend/StatManager.h"
#include "game/props/PropFields.h"
#include "game/session/SessionBase.h"

namespace hf::props {

void Generator::Awake() {
    InteractiveObjectBase::Awake();
    if (backend::StatManager::main != nullptr) {
        const std::optional<std::string> raw = backend::StatManager::main->FindStat(INCREASE_STAT);
        if (raw) {
            const std::string& text = *raw;
            const char* end = text.c_str() + text.size();
            int v = 0;
            const auto res = std::from_chars(text.c_str(), end, v);
            // The whole text must be a number: "12" replaces the step, while "12x" stops before
            // the end and leaves the configured value in place.
            if (res.ec == std::errc() && res.ptr == end)
                incrementPerSecond = v;
        }
    }
    isObjectiveFinished = false;
    finishSub_ = session::SessionBase::onFinishProgress.Subscribe([this] { OnFinish(); });
}

void Generator::OnDestroy() {
    // The subscribed lambda holds this, so it must not outlive the component.
    finishSub_.Reset();
}

void Generator::BuildActions() {
    AddAction("Activate", [this](IInteractor* p) { return AddProgress(p); });
}

bool Generator::AddProgress(IInteractor* /*p*/) {
    if (currentProgress >= COMPLETE_PROGRESS || isObjectiveFinished)
        return false;
    // Steps of 30 run 30, 60, 90, 120: the last overshoots and completes, and the guard above
    // refuses the next activation.
    currentProgress += incrementPerSecond;
    audio::AudioManager::Play("generator-repair", transform().position().XY(), true, false);
    onChangeProgress.Invoke(currentProgress);
    if (currentProgress >= COMPLETE_PROGRESS && !isComplete) {
        // Listeners of onComplete run inside Complete, so they still see isComplete as false,
        // after onChangeProgress has already delivered the final value.
        Complete();
        isComplete = true;
    }
    return true;
}

void Generator::Complete() {
    audio::SoundCue::Raise(
        audio::SoundCueKind::GeneratorCompleted,
        audio::AudioManager::Play("generator-complete", transform().position().XY(), true, false));
    SetInteractable(false);
    // The status lamp turns from red to green.
    for (LightSprite2D* l : gameObject().GetComponentsInChildren<LightSprite2D>(true))
        l->color = Color{0.35f, 1.0f, 0.45f, 1.0f};
    onComplete.Invoke();
}

void Generator::OnFinish() {
    isObjectiveFinished = true;
    SetInteractable(false);
}

void Generator::Register() {
    Reflect<Generator> r("Generator");
    interaction::InteractiveFields(r)
        .Field("currentProgress", &Generator::currentProgress)
        .Field("maxProgress", &Generator::maxProgress)
        .Field("incrementPerSecond", &Generator::incrementPerSecond)
        .Field("isComplete", &Generator::isComplete)
        .Register();
}

}  // namespace hf::props
