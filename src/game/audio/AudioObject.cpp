/*
 * Runs a single sound from start to removal and keeps the list that perception searches. OnEnable
 * and OnDisable maintain the registry, Initialize sets up the source, starts it and schedules the
 * destruction, and Audible filters and sorts the registry for one listener. An object listed
 * before Initialize has run is skipped by Audible, because audible starts out false.
 */
#include "game/audio/AudioObject.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider2D.h"

#include "game/audio/AudioBank.h"

namespace hf::audio {

namespace {
// A function-local static is built on first use, so the order in which other statics are
// initialised does not matter.
std::vector<AudioObject*>& Registry() {
    static std::vector<AudioObject*> registry;
    return registry;
}
}  // namespace

Event<AudioObject&> AudioObject::onCreate;

void AudioObject::Initialize(const AudioEntry& ent, Vec2 pos, bool is3D, bool playRadius,
                             float hearingFactor, AudioMixerGroup* group) {
    soundName = ent.clipName;
    radius = ent.clipAudioRadius;
    loudness = ent.volume;
    audible = playRadius && ent.clipAudioRadius > AudioBank::HEARING_THRESHOLD;
    transform().SetPosition({pos.x, pos.y, 0.0f});

    if (!audioSource)
        audioSource = gameObject().GetComponent<AudioSource>();
    if (!audioSource)
        audioSource = &gameObject().AddComponent<AudioSource>();
    AudioSource& src = *audioSource;
    std::shared_ptr<AudioClip> clip = ent.GetClip();
    src.clip = clip;
    src.volume = ent.volume;
    // The source never loops, whatever the entry says, because the object lives for just one pass
    // of the clip.
    src.loop = false;
    src.spatialBlend = is3D ? 1.0f : 0.0f;
    src.outputAudioMixerGroup = group;
    if (is3D) {
        src.minDistance = MIN_DISTANCE;
        // The hearing factor stretches only the playback range, not the radius used by Audible. A
        // radius of 10 with factor 1.6 fades out to 3 + 16 = 19 units.
        src.maxDistance = MIN_DISTANCE + hearingFactor * ent.clipAudioRadius;
    }
    if (clip)
        src.Play();

    if (Collider2D* trigger = circleCollider2D.Get())
        trigger->SetEnabled(audible);

    lifetime = clip ? clip->Length() : NO_CLIP_LIFETIME;
    Destroy(gameObject(), lifetime);
    // Raised last, so subscribers see a fully set up object and can still fill in floorIndex.
    onCreate.Invoke(*this);
}

Vec2 AudioObject::Position() const {
    Vec3 p = transform().position();
    return {p.x, p.y};
}

const std::vector<AudioObject*>& AudioObject::All() {
    return Registry();
}

std::vector<AudioObject*> AudioObject::Audible(Vec2 listener, int floor, float listenerRange) {
    std::vector<std::pair<float, AudioObject*>> found;
    for (AudioObject* o : Registry()) {
        if (!o->audible || o->IsDestroyRequested())
            continue;
        // Floors are compared only when both are known: a sound with floorIndex -1 passes for a
        // listener on floor 2.
        if (floor >= 0 && o->floorIndex >= 0 && o->floorIndex != floor)
            continue;
        float d = Distance(listener, o->Position());
        // The limit is inclusive: radius 5 with a listener range of 2 reaches a listener exactly 7
        // units away.
        if (d <= o->radius + listenerRange)
            found.emplace_back(d, o);
    }
    // Only distances are compared, and the stable sort leaves equally distant sounds in registry
    // order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AudioObject*> out;
    out.reserve(found.size());
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}

void AudioObject::OnEnable() {
    Registry().push_back(this);
}

void AudioObject::OnDisable() {
    auto& r = Registry();
    // Erasing shifts the later elements, so code looping over All must not disable sound objects
    // on the way.
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

}  // namespace hf::audio
