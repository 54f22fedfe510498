/*
 * Plays one clip at a time on two looping sources, so that a change of clip can overlap old and
 * new. Play fades the active source out in slot 0 and the other one in in slot 1, then flips
 * ActivePlayer, so the two swap roles with each change. Play, Source and SetMute create the
 * sources when needed; the const readers cope with their absence instead.
 */
#include "game/audio/AudioSourceCrossfade.h"

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"

#include "game/audio/AudioManager.h"

namespace hf::audio {

void AudioSourceCrossfade::Awake() {
    EnsureSources();
}

void AudioSourceCrossfade::EnsureSources() {
    if (output == nullptr && AudioManager::main != nullptr)
        output = AudioManager::main->ambientAudioMixer;
    for (auto& s : sources_) {
        if (s) {
            // The manager may appear after the sources were made, so a source still without a
            // group gets one on a later call. A group already set is kept.
            if (s->outputAudioMixerGroup == nullptr)
                s->outputAudioMixerGroup = output;
            continue;
        }
        AudioSource& src = gameObject().AddComponent<AudioSource>();
        src.loop = true;
        src.playOnAwake = false;
        src.volume = 0.0f;
        src.spatialBlend = 0.0f;
        src.outputAudioMixerGroup = output;
        s = src;
    }
}

AudioSource& AudioSourceCrossfade::Source(int i) {
    EnsureSources();
    return *sources_[static_cast<std::size_t>(i & 1)];
}

bool AudioSourceCrossfade::mute() const {
    const AudioSource* s = sources_[static_cast<std::size_t>(ActivePlayer & 1)].Get();
    return s != nullptr && s->mute;
}

void AudioSourceCrossfade::SetMute(bool m) {
    EnsureSources();
    for (auto& s : sources_)
        s->mute = m;
}

std::shared_ptr<AudioClip> AudioSourceCrossfade::ActiveClip() const {
    const AudioSource* s = sources_[static_cast<std::size_t>(ActivePlayer & 1)].Get();
    return s != nullptr ? s->clip : nullptr;
}

bool AudioSourceCrossfade::IsFading(int slot) const {
    return fading_[static_cast<std::size_t>(slot & 1)];
}

void AudioSourceCrossfade::Play(std::shared_ptr<AudioClip> clip) {
    EnsureSources();
    AudioSource& active = Source(ActivePlayer);
    if (clip == active.clip)
        return;
    // Old fades end before new ones start, or two coroutines could move one source's volume. A
    // source stopped halfway keeps its volume, and its next fade starts from there.
    for (int slot = 0; slot < 2; ++slot) {
        fades_[static_cast<std::size_t>(slot)].Stop();
        fading_[static_cast<std::size_t>(slot)] = false;
    }
    if (active.volume > 0.0f)
        StartFade(0, active, 0.0f, fadeDuration);

    const int next = (ActivePlayer + 1) % 2;
    AudioSource& incoming = Source(next);
    incoming.clip = std::move(clip);
    incoming.outputAudioMixerGroup = output;
    if (incoming.clip)
        incoming.Play();
    else
        incoming.Stop();
    StartFade(1, incoming, volume_, fadeDuration);
    ActivePlayer = next;
}

void AudioSourceCrossfade::StartFade(int slot, AudioSource& source, float target, float seconds) {
    const int steps = static_cast<int>(seconds * static_cast<float>(volumeChangesPerSecond));
    // A fade shorter than one step lands at once (no steps, no division by zero).
    if (steps < 1) {
        source.volume = target;
        return;
    }
    // Set before the coroutine starts: a one-step fade has no wait in it and clears the flag
    // itself, so setting it afterwards could leave it true.
    fading_[static_cast<std::size_t>(slot)] = true;
    fades_[static_cast<std::size_t>(slot)] = StartCoroutine(Fade(source, target, seconds, slot));
}

Task<void> AudioSourceCrossfade::Fade(Ref<AudioSource> source, float target, float seconds,
                                      int slot) {
    const int steps = static_cast<int>(seconds * static_cast<float>(volumeChangesPerSecond));
    const float stepTime = seconds / static_cast<float>(steps);
    // One second at 15 changes per second, from 0 to 1, gives steps of 1/15: the loop makes 14 of
    // them and the target is then set exactly, which removes rounding error.
    const float stepSize = (target - source->volume) / static_cast<float>(steps);
    for (int i = 1; i < steps; ++i) {
        if (!source)
            co_return;
        source->volume += stepSize;
        co_await WaitForSecondsRealtime(stepTime);
    }
    if (source)
        source->volume = target;
    fading_[static_cast<std::size_t>(slot)] = false;
}

}  // namespace hf::audio
