/*
 * Connects scene components to the current AudioSystem. A source turns its fields into a
 * PlayRequest, keeps the returned voice ids and marks those voices as its own; from then on
 * AudioSystem::Update reads position, volume, mute, distances and group back from the source, so
 * edited fields take effect while a sound plays. The listener pushes its own position into the
 * system. With no current system, playing does nothing and the queries report silence.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace hf {

PlayRequest AudioSource::MakeRequest(std::shared_ptr<AudioClip> c, float scale, bool loops) const {
    PlayRequest r;
    r.clip = std::move(c);
    r.position = transform().position();
    r.volume = volume * scale;
    r.loop = loops;
    r.spatial = {spatialBlend, minDistance, maxDistance, rolloffMode};
    r.group = outputAudioMixerGroup;
    return r;
}

void AudioSource::Play() {
    AudioSystem* audio = AudioSystem::Current();
    if (audio == nullptr)
        return;
    audio->Stop(voice_);
    // Only the main voice is replaced; one-shots go on. Clearing the id before the clip test keeps
    // a source without a clip from holding a stale one.
    voice_ = 0;
    if (!clip)
        return;
    voice_ = audio->Play(MakeRequest(clip, 1.0f, loop));
    // Play returns 0 when no voice could be started, and the lookup then finds nothing.
    if (AudioSystem::Voice* v = audio->FindVoice(voice_)) {
        // The owner link lets Update follow this source and end the voice once the source is gone
        // or disabled.
        v->owner = this;
        v->ownedBySource = true;
        v->muted = mute;
    }
}

void AudioSource::Stop() {
    AudioSystem* audio = AudioSystem::Current();
    if (audio != nullptr) {
        audio->Stop(voice_);
        // One-shots that have already ended may still be listed; the system ignores their ids.
        for (VoiceId id : oneShots_)
            audio->Stop(id);
    }
    voice_ = 0;
    oneShots_.clear();
}

bool AudioSource::isPlaying() const {
    AudioSystem* audio = AudioSystem::Current();
    return audio != nullptr && voice_ != 0 && audio->IsPlaying(voice_);
}

float AudioSource::time() const {
    AudioSystem* audio = AudioSystem::Current();
    if (audio == nullptr || voice_ == 0)
        return 0.0f;
    double t = audio->VoiceTime(voice_);
    // A negative time is the system's answer for a voice that has ended.
    if (t < 0)
        return 0.0f;
    float length = clip ? clip->Length() : 0.0f;
    // Elapsed time runs on through loops: 5 seconds into a looping 2 second clip gives 1.
    if (loop && length > 0.0f)
        t = std::fmod(t, static_cast<double>(length));
    return static_cast<float>(t);
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> shot, float volumeScale) {
    AudioSystem* audio = AudioSystem::Current();
    if (audio == nullptr || !shot)
        return;
    // Dropping ended ids here keeps the list from growing with every shot.
    std::erase_if(oneShots_, [&](VoiceId id) { return !audio->IsPlaying(id); });
    VoiceId id = audio->Play(MakeRequest(std::move(shot), volumeScale, false));
    if (AudioSystem::Voice* v = audio->FindVoice(id)) {
        v->owner = this;
        v->ownedBySource = true;
        v->muted = mute;
        // Update recomputes the volume as source volume times this scale, so the scale is stored
        // apart: volume 0.5 with scale 0.5 stays at 0.25.
        v->ownerScale = volumeScale;
        oneShots_.push_back(id);
    }
}

void AudioSource::OnEnable() {
    if (playOnAwake && !playedOnAwake_) {
        // The flag is not cleared again, so disabling and re-enabling the source does not restart
        // the clip.
        playedOnAwake_ = true;
        Play();
    }
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    Stop();
}

void AudioListener::OnEnable() {
    // Setting the position at once means that sounds started before the first LateUpdate are
    // already mixed from here.
    LateUpdate();
}

void AudioListener::LateUpdate() {
    if (AudioSystem* audio = AudioSystem::Current()) {
        audio->SetListenerPosition(transform().position());
    }
}

void RegisterAudioTypes() {
    Reflect<AudioSource>("AudioSource")
        .Property(
            "clip", FieldKind::String,
            [](const AudioSource& s) -> FieldValue {
                return s.clip ? s.clip->Name() : std::string();
            },
            [](AudioSource& s, const FieldValue& v) {
                const auto* name = std::get_if<std::string>(&v);
                if (name == nullptr)
                    throw std::invalid_argument("clip: a clip name is expected");
                AudioSystem* audio = AudioSystem::Current();
                // This may load the file. An unknown or unloadable name leaves the clip null, as
                // does the lack of an audio system.
                s.clip = (audio != nullptr && !name->empty()) ? audio->FindClip(*name) : nullptr;
            })
        .Tooltip("Name of a clip of the audio folder or one registered in code")
        .Field("volume", &AudioSource::volume)
        .Field("loop", &AudioSource::loop)
        .Field("mute", &AudioSource::mute)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Field("spatialBlend", &AudioSource::spatialBlend)
        .Tooltip("0 = 2D, 1 = 3D")
        .Field("minDistance", &AudioSource::minDistance)
        .Field("maxDistance", &AudioSource::maxDistance)
        .Enum("rolloffMode", &AudioSource::rolloffMode, {"Linear", "Logarithmic"})
        .Property(
            "output", FieldKind::String,
            [](const AudioSource& s) -> FieldValue {
                return s.outputAudioMixerGroup ? s.outputAudioMixerGroup->Name() : std::string();
            },
            [](AudioSource& s, const FieldValue& v) {
                const auto* name = std::get_if<std::string>(&v);
                if (name == nullptr)
                    throw std::invalid_argument("output: a group name is expected");
                AudioSystem* audio = AudioSystem::Current();
                // A name that matches no group also gives null, which plays into the master group.
                s.outputAudioMixerGroup = (audio != nullptr && !name->empty())
                                              ? audio->Mixer().FindGroup(*name)
                                              : nullptr;
            })
        .Tooltip("Mixer group name; empty for the master group")
        .Register();
    Reflect<AudioListener>("AudioListener").Register();
}

}  // namespace hf
