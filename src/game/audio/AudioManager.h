// The one entry point of one-shot sounds: looks a sound up by name in the catalogue and plays
// it as a short-lived sound object; owns the mixer groups of ambience and effects and drives
// their exposed volumes from the user's settings.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

#include "game/audio/AudioBank.h"

namespace hf {
class AudioMixerGroup;
class AudioSystem;
}  // namespace hf

namespace hf::audio {

class AudioObject;

class AudioManager : public Component {
public:
    // Exposed mixer parameters (decibels) of the ambience and effect groups.
    static constexpr const char* AMBIENT_VOLUME_PARAMETER = "volAmbient";
    static constexpr const char* SFX_VOLUME_PARAMETER = "volSFX";
    // Mixer groups made under the master group ("UI" sits under "SFX").
    static constexpr const char* AMBIENT_GROUP = "Ambient";
    static constexpr const char* SFX_GROUP = "SFX";
    static constexpr const char* UI_GROUP = "UI";

    // The active instance, or null.
    static AudioManager* main;

    // Template of the sound objects (carries an AudioObject, optionally an AudioSource and a
    // hearing trigger); empty or unknown: a bare object made in code.
    std::string soundObjectTemplate;
    // Catalogue file below the assets folder, read in Awake unless audioBank is already set.
    std::string bankFile = AudioBank::DEFAULT_FILE;
    // The catalogue (shared with the ambience).
    std::shared_ptr<AudioBank> audioBank;
    // Every entry of every list of the bank, in list order, each name once.
    std::vector<const AudioEntry*> allSounds;
    // Outputs of the ambience (the crossfader) and of effects; null without an audio system.
    AudioMixerGroup* ambientAudioMixer = nullptr;
    AudioMixerGroup* sfxAudioMixer = nullptr;
    // True while the local player is in the monster's form: 3D sounds carry farther for it.
    bool listenerIsEnemy = false;

    // Plays the sound called audioName (ignoring case) at pos and returns its sound object;
    // nothing (null) when there is no manager or no such sound.
    static AudioObject* Play(std::string_view audioName, Vec2 pos, bool is3D, bool playRadius);
    // Play with the entry's own defaults: its 3D flag, and a hearing radius when it has one.
    static AudioObject* Play(std::string_view audioName, Vec2 pos);
    // Sets "volAmbient" and "volSFX" from the current settings' volumes.
    static void UpdateVolume();
    // A volume setting 0..100 as decibels: -80 at 0, 0 at 100, linear, clamped.
    static float RemapVolume(int n);

    // Uses `bank` from now on: resolves its clips (when there is an audio system) and rebuilds
    // allSounds.
    void SetBank(std::shared_ptr<AudioBank> bank);
    // The first entry of allSounds called name ignoring case, or null.
    const AudioEntry* FindSound(std::string_view name) const;
    // The group an entry plays into (its mixerGroup, else the effects group).
    AudioMixerGroup* GroupFor(const AudioEntry& entry) const;
    // Factor of the 3D hearing distance for the local listener (1.6 in the monster's form).
    float HearingFactor() const;

    // Takes over from an earlier manager, loads the catalogue, makes the groups, resolves the
    // clips and follows the settings.
    void Awake() override;
    void OnDestroy() override;

private:
    void SetUpMixer(AudioSystem& system);
    Subscription settingsChanged_;
};

}  // namespace hf::audio
