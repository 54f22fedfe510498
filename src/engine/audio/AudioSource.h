#pragma once
// The components that make sound in the scene: AudioSource (a player of clips at its object's
// position) and AudioListener (the ears; usually on the camera).
#include <memory>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Component.h"

namespace hf {

class AudioSource : public Component {
public:
    // The clip Play() starts; may be null.
    std::shared_ptr<AudioClip> clip;
    // 0..1.
    float volume = 1.0f;
    // Start again from the beginning when the clip ends (read when Play() starts it).
    bool loop = false;
    // Keeps playing silently.
    bool mute = false;
    // Play the clip when the component is first enabled.
    bool playOnAwake = false;
    // 0 = 2D (same loudness everywhere, centred), 1 = 3D (attenuated and panned).
    float spatialBlend = 0.0f;
    // Full volume up to this distance (world units).
    float minDistance = 1.0f;
    // Silent from this distance on (world units).
    float maxDistance = 500.0f;
    RolloffMode rolloffMode = RolloffMode::Linear;
    // Mixer group this source plays into; the master group when null. Must outlive the source.
    AudioMixerGroup* outputAudioMixerGroup = nullptr;

    // Starts `clip` from the beginning (stopping what this source played before).
    void Play();
    // Stops the clip and every one-shot of this source.
    void Stop();
    // True while the clip started by Play() is playing.
    bool isPlaying() const;
    // Seconds the clip has played, 0 when it is not playing.
    float time() const;
    // Plays `shot` once over whatever plays, with this source's settings and volume × scale.
    void PlayOneShot(std::shared_ptr<AudioClip> shot, float volumeScale = 1.0f);

    // Plays the clip the first time the source is enabled when playOnAwake is set.
    void OnEnable() override;
    // A disabled or destroyed source falls silent (its one-shots too).
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AudioSystem;
    PlayRequest MakeRequest(std::shared_ptr<AudioClip> c, float scale, bool loops) const;

    VoiceId voice_ = 0;              // 0 when Play() has nothing playing
    std::vector<VoiceId> oneShots_;  // may hold ended voices until the next PlayOneShot
    bool playedOnAwake_ = false;     // playOnAwake has been honoured
};

// Puts the audio system's listener at this object's position every frame.
class AudioListener : public Component {
public:
    // Moves the listener to this object now and after every frame's movement.
    void OnEnable() override;
    void LateUpdate() override;
};

// Registers AudioSource and AudioListener with the reflection registry (for templates and the
// inspector). The source's clip is a string field naming a clip of the current audio system,
// its output a string naming a mixer group. Safe to call more than once.
void RegisterAudioTypes();

}  // namespace hf
