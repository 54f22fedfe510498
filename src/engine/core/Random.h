// The engine's random generator (one per process, main thread), seedable for reproducibility.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"

namespace hf {

namespace Random {
// Reseeds the generator; the same seed gives the same sequence.
void InitState(std::uint32_t seed);
// Uniform float in [min, max] (min and max may be swapped).
float Range(float min, float max);
// Uniform int in [min, max) (returns min when max <= min).
int Range(int min, int max);
// Uniform float in [0, 1].
float Value();
// Uniform point inside the unit circle.
Vec2 InsideUnitCircle();
// Uniform point on the unit circle.
Vec2 OnUnitCircle();
}  // namespace Random

}  // namespace hf
