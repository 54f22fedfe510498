// A short-lived sound in the world: plays one clip of a catalogue entry at a point and removes
// itself when the clip ends. A sound played with a hearing radius is audible to the monster:
// it is listed in a registry that perception queries by position, radius and floor, and it
// enables the hearing trigger of its template when there is one.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf {
class AudioMixerGroup;
class AudioSource;
class Collider2D;
}  // namespace hf

namespace hf::audio {

class AudioEntry;

class AudioObject : public Component {
public:
    // Full volume up to this distance from the listener (world units).
    static constexpr float MIN_DISTANCE = 3.0f;
    // How much farther a listener in the monster's form hears 3D sounds.
    static constexpr float ENEMY_HEARING_FACTOR = 1.6f;
    // Life of a sound whose clip is missing (it still alerts the monster).
    static constexpr float NO_CLIP_LIFETIME = 0.5f;

    // The source that plays the clip (on this object; added when the template has none).
    Ref<AudioSource> audioSource;
    // The hearing trigger of the template, if it has one; enabled exactly when audible.
    Ref<Collider2D> circleCollider2D;

    // Name of the catalogue entry played.
    std::string soundName;
    // Hearing radius (the entry's clipAudioRadius).
    float radius = 0.0f;
    // Volume 0..1 the sound plays with.
    float loudness = 1.0f;
    // Floor the sound was made on; -1 when unknown (matches every floor in queries). The
    // world sets it from onCreate when it knows the floor of the position.
    int floorIndex = -1;
    // True when the monster can hear it: radius > HEARING_THRESHOLD and played with a radius.
    bool audible = false;
    // Seconds the object lives (the clip's length).
    float lifetime = 0.0f;

    // Raised once a sound object has started (after Initialize), for the world (floor) and
    // for listeners that react to sounds the moment they happen.
    static Event<AudioObject&> onCreate;

    // Plays a random clip of ent at pos: 3D (attenuated from MIN_DISTANCE out to MIN_DISTANCE
    // + hearingFactor × radius) or 2D, into group; audible when playRadius and the radius is
    // above the threshold. Schedules the object's destruction after the clip.
    void Initialize(const AudioEntry& ent, Vec2 pos, bool is3D, bool playRadius,
                    float hearingFactor = 1.0f, AudioMixerGroup* group = nullptr);

    // World position on the plane.
    Vec2 Position() const;

    // Every live, enabled sound object, in start order.
    static const std::vector<AudioObject*>& All();
    // Audible sounds that reach a listener at `listener` on `floor` (-1: any floor): those
    // within their radius plus `listenerRange`, nearest first.
    static std::vector<AudioObject*> Audible(Vec2 listener, int floor, float listenerRange = 0.0f);

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace hf::audio
