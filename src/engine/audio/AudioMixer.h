#pragma once
// Mixer groups (a tree under "Master") and their exposed parameters in decibels.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

// One output of the mixer. Sounds routed to a group are scaled by its volume and by every
// group above it.
class AudioMixerGroup {
public:
    AudioMixerGroup(std::string name, AudioMixerGroup* parent)
        : name_(std::move(name)), parent_(parent) {}

    const std::string& Name() const { return name_; }
    // The group above, or nullptr for the master group.
    AudioMixerGroup* Parent() const { return parent_; }

    // Volume in decibels, clamped to MIN_DECIBELS..MAX_DECIBELS; 0 dB by default.
    float VolumeDecibels() const { return volumeDb_; }
    void SetVolumeDecibels(float decibels);
    bool IsMuted() const { return muted_; }
    void SetMuted(bool muted) { muted_ = muted; }

    // Linear gain of this group alone (0 when muted).
    float Gain() const;
    // Gain of this group times every group above it.
    float EffectiveGain() const;

private:
    std::string name_;
    AudioMixerGroup* parent_;  // owned by the same mixer; outlives this group
    float volumeDb_ = 0.0f;
    bool muted_ = false;
};

// The mixer: the group tree and named parameters that expose a group's volume in decibels.
class AudioMixer {
public:
    AudioMixer();

    // The root group every other group ends in.
    AudioMixerGroup& Master() { return *groups_.front(); }
    const AudioMixerGroup& Master() const { return *groups_.front(); }
    // Adds a group under `parent` (the master group when null). Names are unique ignoring case:
    // adding an existing name returns the existing group.
    AudioMixerGroup& AddGroup(std::string_view name, AudioMixerGroup* parent = nullptr);
    // The group called `name` ignoring case, or nullptr.
    AudioMixerGroup* FindGroup(std::string_view name) const;
    // Every group, the master first.
    std::vector<AudioMixerGroup*> Groups() const;

    // Exposes the volume of `group` as the parameter `parameter` (names matched ignoring case).
    // Exposing a name again moves it to the new group.
    void ExposeVolume(std::string_view parameter, AudioMixerGroup& group);
    // Sets an exposed parameter in decibels (clamped to MIN_DECIBELS..MAX_DECIBELS); false when
    // no parameter has that name.
    bool SetFloat(std::string_view parameter, float decibels);
    // Reads an exposed parameter; false (and `decibels` untouched) when there is none.
    bool GetFloat(std::string_view parameter, float& decibels) const;
    // Returns an exposed parameter to 0 dB; false when there is none.
    bool ClearFloat(std::string_view parameter);
    // The names of the exposed parameters in the order they were exposed.
    std::vector<std::string> ExposedParameters() const;

private:
    struct Parameter {
        std::string name;
        AudioMixerGroup* group;
    };
    const Parameter* FindParameter(std::string_view name) const;

    std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
    std::vector<Parameter> parameters_;
};

}  // namespace hf
