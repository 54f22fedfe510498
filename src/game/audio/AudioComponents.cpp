/*
 * Describes the audio components to the reflection registry, one chain per type: Reflect names the
 * type, Field ties a text name to a member, and Register ends the chain.
 */
#include "game/audio/AudioComponents.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Reflection.h"
#include "engine/physics/Collider2D.h"

#include "game/audio/AmbientAudio.h"
#include "game/audio/AudioManager.h"
#include "game/audio/AudioObject.h"
#include "game/audio/AudioSourceCrossfade.h"
#include "game/audio/TileFootstep.h"

namespace hf::audio {

void RegisterAudioComponents() {
    Reflect<AudioManager>("AudioManager")
        .Field("soundObjectTemplate", &AudioManager::soundObjectTemplate)
        .Field("bankFile", &AudioManager::bankFile)
        .Tooltip("Catalogue file below the assets folder")
        .Field("listenerIsEnemy", &AudioManager::listenerIsEnemy)
        .Register();
    Reflect<AudioSourceCrossfade>("AudioSourceCrossfade")
        .Field("volumeChangesPerSecond", &AudioSourceCrossfade::volumeChangesPerSecond)
        .Field("fadeDuration", &AudioSourceCrossfade::fadeDuration)
        .Register();
    // Only the crossfader reference is listed; the zones and the current name are state built up
    // while running.
    Reflect<AmbientAudio>("AmbientAudio")
        .Field("audioCrossfade", &AmbientAudio::audioCrossfade)
        .Register();
    // The name, radius, loudness and audible flag are left out because Initialize overwrites them
    // for each sound.
    Reflect<AudioObject>("AudioObject")
        .Field("audioSource", &AudioObject::audioSource)
        .Field("circleCollider2D", &AudioObject::circleCollider2D)
        .Tooltip("The hearing trigger; enabled exactly when the sound is audible")
        .Register();
    Reflect<TileFootstep>("TileFootstep").Register();
}

}  // namespace hf::audio
