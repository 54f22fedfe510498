#pragma once
// Camera shake: smooth random offsets that fade in and out, added to the camera's centre.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace hf {

// Put on the camera's object. Each shake is an instance with a magnitude (strength), roughness
// (how fast it moves, in oscillations per second), fade-in and fade-out times in seconds.
class CameraShaker : public Component {
public:
    // World units of offset per unit of magnitude at full strength.
    float positionInfluence = 0.15f;

    // Starts one shake: rises over fadeIn seconds, then fades out over fadeOut seconds.
    void ShakeOnce(float magnitude, float roughness, float fadeIn, float fadeOut);
    // Shakes with roughness 2, fade-in 0.1 s and fade-out 1 s when the camera is closer than
    // maxDistanceFromSource to source (strictly: at exactly that distance nothing happens).
    // Returns true when a shake was started.
    bool Shake(float strength, Vec2 source, float maxDistanceFromSource);
    // Advances every shake by dt seconds (called by Update with the frame time).
    void Advance(float dt);
    // The current offset of the camera centre in world units.
    Vec2 CurrentOffset() const { return offset; }
    // Number of shakes still running.
    std::size_t ActiveShakes() const { return shakes.size(); }

    void Update() override;

private:
    struct Instance {
        float magnitude, roughness, fadeIn, fadeOut;
        // Seconds since start.
        float age = 0;
        // Random phases of the noise, one pair per axis.
        float phase[4];
    };
    std::vector<Instance> shakes;
    Vec2 offset;
    std::uint32_t seed = 0x9E3779B9u;
};

}  // namespace hf
