// Two looping sources that switch between clips with a fade: the old clip fades out while the
// new one fades in, in equal volume steps (volumeChangesPerSecond per second of fade).
#pragma once

#include <array>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Object.h"

namespace hf {
class AudioClip;
class AudioMixerGroup;
class AudioSource;
}  // namespace hf

namespace hf::audio {

class AudioSourceCrossfade : public Component {
public:
    // Index of the source that plays the current clip.
    int ActivePlayer = 0;
    // Volume steps per second of fade.
    int volumeChangesPerSecond = 15;
    // Seconds per fade.
    float fadeDuration = 1.0f;
    // Output of both sources; the sound manager's ambience group when left null (taken as soon
    // as a manager exists).
    AudioMixerGroup* output = nullptr;

    // Volume a newly started clip fades in to.
    float volume() const { return volume_; }
    void SetVolume(float v) { volume_ = v; }
    // Mutes or unmutes both sources; reading gives the active source's state.
    bool mute() const;
    void SetMute(bool m);

    // Switches to clip (null: silence). The clip already playing is left alone (no restart).
    void Play(std::shared_ptr<AudioClip> clip);

    // The clip of the active source (null when silent).
    std::shared_ptr<AudioClip> ActiveClip() const;
    // Source i (0 or 1), created on first use.
    AudioSource& Source(int i);
    // True while slot 0 (fade out) or slot 1 (fade in) runs.
    bool IsFading(int slot) const;

    // Creates the two sources: looping, silent, not playing.
    void Awake() override;

private:
    void EnsureSources();
    // Fades `source` from its volume to target over `seconds` in `slot`.
    void StartFade(int slot, AudioSource& source, float target, float seconds);
    Task<void> Fade(Ref<AudioSource> source, float target, float seconds, int slot);

    std::array<Ref<AudioSource>, 2> sources_;
    std::array<Coroutine, 2> fades_;
    std::array<bool, 2> fading_{false, false};
    float volume_ = 1.0f;
};

}  // namespace hf::audio
