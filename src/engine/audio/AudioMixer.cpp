/*
 * Stores the mixer groups in a flat list, with the tree formed by parent pointers alone, and maps
 * parameter names to groups in a second list. Groups are allocated one by one and not removed
 * while the mixer lives, so pointers to them stay valid as the list grows. Volumes are kept in
 * decibels and turned into linear gain on request, so a change to a group reaches those below it
 * at their next EffectiveGain call.
 */
#include "engine/audio/AudioMixer.h"

#include "engine/audio/AudioMath.h"
#include "engine/core/Strings.h"

namespace hf {

void AudioMixerGroup::SetVolumeDecibels(float decibels) {
    if (decibels != decibels)
        decibels = MIN_DECIBELS;  // NaN: silence rather than noise
    volumeDb_ = Clamp(decibels, MIN_DECIBELS, MAX_DECIBELS);
}

float AudioMixerGroup::Gain() const {
    return muted_ ? 0.0f : DecibelsToLinear(volumeDb_);
}

float AudioMixerGroup::EffectiveGain() const {
    float g = Gain();
    // Multiplying linear gains equals adding decibels: -20 under a parent at -20 gives 0.1 * 0.1 =
    // 0.01. A muted ancestor makes the result 0.
    for (const AudioMixerGroup* p = parent_; p != nullptr; p = p->Parent())
        g *= p->Gain();
    return g;
}

AudioMixer::AudioMixer() {
    // Master() reads the front of the list, so the root has to be created first.
    groups_.push_back(std::make_unique<AudioMixerGroup>("Master", nullptr));
}

AudioMixerGroup& AudioMixer::AddGroup(std::string_view name, AudioMixerGroup* parent) {
    // For an existing name the parent argument is ignored and the group stays where it is.
    if (AudioMixerGroup* existing = FindGroup(name))
        return *existing;
    groups_.push_back(
        std::make_unique<AudioMixerGroup>(std::string(name), parent ? parent : &Master()));
    return *groups_.back();
}

AudioMixerGroup* AudioMixer::FindGroup(std::string_view name) const {
    for (const auto& g : groups_) {
        if (EqualsIgnoreCase(g->Name(), name))
            return g.get();
    }
    return nullptr;
}

std::vector<AudioMixerGroup*> AudioMixer::Groups() const {
    std::vector<AudioMixerGroup*> out;
    for (const auto& g : groups_)
        out.push_back(g.get());
    return out;
}

const AudioMixer::Parameter* AudioMixer::FindParameter(std::string_view name) const {
    for (const Parameter& p : parameters_) {
        if (EqualsIgnoreCase(p.name, name))
            return &p;
    }
    return nullptr;
}

void AudioMixer::ExposeVolume(std::string_view parameter, AudioMixerGroup& group) {
    for (Parameter& p : parameters_) {
        if (EqualsIgnoreCase(p.name, parameter)) {
            // The first spelling of the name is kept; only the target changes.
            p.group = &group;
            return;
        }
    }
    parameters_.push_back({std::string(parameter), &group});
}

bool AudioMixer::SetFloat(std::string_view parameter, float decibels) {
    const Parameter* p = FindParameter(parameter);
    if (p == nullptr)
        return false;
    p->group->SetVolumeDecibels(decibels);
    return true;
}

bool AudioMixer::GetFloat(std::string_view parameter, float& decibels) const {
    const Parameter* p = FindParameter(parameter);
    if (p == nullptr)
        return false;
    decibels = p->group->VolumeDecibels();
    return true;
}

bool AudioMixer::ClearFloat(std::string_view parameter) {
    return SetFloat(parameter, 0.0f);
}

std::vector<std::string> AudioMixer::ExposedParameters() const {
    std::vector<std::string> out;
    for (const Parameter& p : parameters_)
        out.push_back(p.name);
    return out;
}

}  // namespace hf
