// The engine's random generator (one per process, main thread), seedable for reproducibility.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"

namespace hf {

// The engine's random generator (static functions only).
class Random final {
public:
    Random() = delete;
    // Reseeds the generator; the same seed gives the same sequence.
    static void InitState(std::uint32_t seed);
    // Uniform float in [min, max] (min and max may be swapped).
    static float Range(float min, float max);
    // Uniform int in [min, max) (returns min when max <= min).
    static int Range(int min, int max);
    // Uniform float in [0, 1].
    static float Value();
    // Uniform point inside the unit circle.
    static Vec2 InsideUnitCircle();
    // Uniform point on the unit circle.
    static Vec2 OnUnitCircle();
};

}  // namespace hf
