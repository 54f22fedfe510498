/*
 * Turns levels, distance and direction into the gain and pan of a voice. ComputeVoiceMix ties the
 * pieces together: it measures the distance, asks DistanceAttenuation and StereoPan, and blends
 * their answers with the plain 2D result. Nothing here keeps state, so the functions can be called
 * in any order.
 */
#include "engine/audio/AudioMath.h"

#include <algorithm>
#include <cmath>

namespace hf {

float DecibelsToLinear(float decibels) {
    if (!(decibels > MIN_DECIBELS))
        return 0.0f;  // also catches NaN
    // Twenty decibels are a factor of ten, so -20 gives 0.1 and 20 gives 10.
    return std::pow(10.0f, Clamp(decibels, MIN_DECIBELS, MAX_DECIBELS) / 20.0f);
}

float LinearToDecibels(float gain) {
    if (!(gain > 0.0f))
        return MIN_DECIBELS;
    return Clamp(20.0f * std::log10(gain), MIN_DECIBELS, MAX_DECIBELS);
}

float DistanceAttenuation(float distance, float minDistance, float maxDistance, RolloffMode mode) {
    if (minDistance < 0.0f)
        minDistance = 0.0f;
    if (!(distance > minDistance))
        return 1.0f;
    if (!(distance < maxDistance) || maxDistance <= minDistance)
        return 0.0f;
    switch (mode) {
        case RolloffMode::Linear:
            return 1.0f - (distance - minDistance) / (maxDistance - minDistance);
        case RolloffMode::Logarithmic: {
            if (minDistance <= 0.0f) {
                // A zero minimum distance makes min/d zero everywhere: fall back to linear.
                return 1.0f - distance / maxDistance;
            }
            float atMax = minDistance / maxDistance;
            // With distances 1 to 10, a source at 2 gets (0.5 - 0.1) / 0.9, about 0.44; the linear
            // curve gives 0.89 there.
            return Clamp01((minDistance / distance - atMax) / (1.0f - atMax));
        }
    }
    return 0.0f;
}

float StereoPan(Vec2 listener, Vec2 source, float minDistance) {
    Vec2 d = source - listener;
    float dist = d.Length();
    if (dist <= 1e-6f)
        return 0.0f;
    // An offset of (3, 4) with minDistance 1 pans 3 / 5 = 0.6; (0.5, 0) pans 0.5 because the
    // divisor stays at 1.
    return Clamp(d.x / std::max(dist, minDistance), -1.0f, 1.0f);
}

StereoGains PanToGains(float pan) {
    pan = Clamp(pan, -1.0f, 1.0f);
    return {pan > 0.0f ? 1.0f - pan : 1.0f, pan < 0.0f ? 1.0f + pan : 1.0f};
}

VoiceMix ComputeVoiceMix(float volume, float groupGain, const VoiceSpatial& spatial, Vec3 listener,
                         Vec3 source) {
    float blend = Clamp01(spatial.spatialBlend);
    VoiceMix mix;
    float attenuation = 1.0f;
    float pan = 0.0f;
    if (blend > 0.0f) {
        // The world is a plane: distances are measured on x and y only.
        float dist = Distance(listener.XY(), source.XY());
        attenuation =
            DistanceAttenuation(dist, spatial.minDistance, spatial.maxDistance, spatial.rolloff);
        pan = StereoPan(listener.XY(), source.XY(), spatial.minDistance);
    }
    // A boosted group can lift the result above 1, as only the volume is clamped here.
    mix.gain = Clamp01(volume) * Lerp(1.0f, attenuation, blend) * std::max(0.0f, groupGain);
    mix.pan = pan * blend;
    return mix;
}

}  // namespace hf
