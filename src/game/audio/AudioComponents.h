// Registration of the audio module's components with the reflection registry.
#pragma once

namespace hf::audio {

// Registers AudioManager, AmbientAudio, AudioSourceCrossfade, AudioObject and TileFootstep
// for templates and the inspector. Safe to call more than once.
void RegisterAudioComponents();

}  // namespace hf::audio
