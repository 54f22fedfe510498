#pragma once
// The arithmetic of the mixer: decibels, distance attenuation and stereo panning.
#include "engine/core/Math.h"

namespace hf {

// The quietest level the mixer knows; at or below it a group is silent.
inline constexpr float MIN_DECIBELS = -80.0f;
// The loudest boost a mixer parameter may apply.
inline constexpr float MAX_DECIBELS = 20.0f;

// Linear gain of a level in decibels (0 dB = 1); MIN_DECIBELS and below give exactly 0.
float DecibelsToLinear(float decibels);
// Decibels of a linear gain; 0 and below give MIN_DECIBELS.
float LinearToDecibels(float gain);

// How loudness falls off between a 3D source's minimum and maximum distance.
enum class RolloffMode {
    // Straight line from full volume at the minimum distance to silence at the maximum.
    Linear,
    // Inverse-distance (min/d) curve, shifted so that it reaches silence at the maximum.
    Logarithmic,
};

// Gain 0..1 of a source `distance` units from the listener: 1 up to minDistance, 0 from
// maxDistance on (maxDistance <= minDistance: a hard edge at minDistance).
float DistanceAttenuation(float distance, float minDistance, float maxDistance, RolloffMode mode);

// Stereo position -1 (left) .. 1 (right) of a source seen from the listener on the 2D plane:
// the sideways share of the direction to it. Within minDistance the pan shrinks towards the
// centre, so a sound at the listener's own position is centred.
float StereoPan(Vec2 listener, Vec2 source, float minDistance);

// Left and right channel gains 0..1 for a pan -1..1 (balance law: the centre is full on both).
struct StereoGains {
    float left = 1.0f;
    float right = 1.0f;
};
StereoGains PanToGains(float pan);

// The gain and pan of one playing sound, from its settings and the listener.
struct VoiceMix {
    float gain = 1.0f;
    float pan = 0.0f;
};
struct VoiceSpatial {
    // 0 = a 2D sound (no attenuation, centred), 1 = fully positioned in the world.
    float spatialBlend = 0.0f;
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    RolloffMode rolloff = RolloffMode::Linear;
};
// volume (0..1) × attenuation blended by spatialBlend × groupGain; pan scaled by spatialBlend.
VoiceMix ComputeVoiceMix(float volume, float groupGain, const VoiceSpatial& spatial, Vec3 listener,
                         Vec3 source);

}  // namespace hf
