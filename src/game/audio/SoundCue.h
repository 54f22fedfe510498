// The sounds that matter enough to be shown as well as heard: the game raises a cue where it
// plays one of them, and whoever shows captions subscribes to onPlayed. A cue carries where the
// sound was made and how far it carries, so that a listener is told only of what it could hear.
#pragma once

#include "engine/core/Event.h"
#include "engine/core/Math.h"

namespace hf::audio {

class AudioObject;

enum class SoundCueKind : int {
    // A footstep of the monster.
    MonsterStep,
    // The monster's breathing.
    MonsterBreath,
    // A blow against a door (one per blow, also the one that breaks it).
    DoorBattered,
    // A generator was repaired in full.
    GeneratorCompleted,
    Count
};

struct SoundCue {
    SoundCueKind kind = SoundCueKind::MonsterStep;
    // Where the sound was made.
    Vec2 position;
    // The floor it was made on; -1 when unknown.
    int floorIndex = -1;
    // A sound placed in the world (else heard alike everywhere).
    bool spatial = true;
    // Full volume up to minDistance; silent from maxDistance on (maxDistance <= minDistance:
    // a hard edge at minDistance), as the sound's source plays it.
    float minDistance = 0.0f;
    float maxDistance = 0.0f;

    // True when a listener at `at` hears the sound at all (its gain there is above zero).
    bool HeardAt(Vec2 at) const;

    // The cue of a sound object as it plays.
    static SoundCue Of(SoundCueKind kind, const AudioObject& played);

    // Raised when a cued sound starts.
    static Event<const SoundCue&> onPlayed;
    // Raises onPlayed for `played`; nothing when it is null (no sound was played).
    static void Raise(SoundCueKind kind, const AudioObject* played);
};

}  // namespace hf::audio
