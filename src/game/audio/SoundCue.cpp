/*
 * Builds a cue from a playing sound object, hands it to the subscribers of onPlayed, and lets them
 * test whether a position is within earshot. The cue copies position, floor and distances when it
 * is raised, so later changes to the object do not alter it.
 */
#include "game/audio/SoundCue.h"

#include "engine/audio/AudioMath.h"
#include "engine/audio/AudioSource.h"

#include "game/audio/AudioObject.h"

namespace hf::audio {

Event<const SoundCue&> SoundCue::onPlayed;

bool SoundCue::HeardAt(Vec2 at) const {
    if (!spatial)
        return true;
    return DistanceAttenuation(Distance(at, position), minDistance, maxDistance,
                               RolloffMode::Linear) > 0.0f;
}

SoundCue SoundCue::Of(SoundCueKind kind, const AudioObject& played) {
    SoundCue cue;
    cue.kind = kind;
    cue.position = played.Position();
    cue.floorIndex = played.floorIndex;
    // Without a source the cue keeps its defaults: spatial, with both distances 0.
    if (const AudioSource* src = played.audioSource.Get()) {
        cue.spatial = src->spatialBlend > 0.0f;
        cue.minDistance = src->minDistance;
        cue.maxDistance = src->maxDistance;
    }
    return cue;
}

void SoundCue::Raise(SoundCueKind kind, const AudioObject* played) {
    if (played != nullptr)
        onPlayed.Invoke(Of(kind, *played));
}

}  // namespace hf::audio
