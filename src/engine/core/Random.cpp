/*
 * Draws every random number from one Mersenne Twister engine, created on first use with a seed
 * from std::random_device, so each draw shifts what later calls return.
 */
#include "engine/core/Random.h"

#include <cmath>
#include <random>

namespace hf {

namespace {
std::mt19937& Engine() {
    static std::mt19937 engine(std::random_device{}());
    return engine;
}
}  // namespace

void Random::InitState(std::uint32_t seed) {
    Engine().seed(seed);
}

float Random::Value() {
    // 24 random bits mapped onto [0, 1] inclusive.
    return static_cast<float>(Engine()() >> 8) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max) {
    return min + (max - min) * Value();
}

// The upper bound is excluded: Range(0, 3) yields 0, 1 or 2. An empty range returns without a
// draw, leaving the sequence where it was.
int Random::Range(int min, int max) {
    if (max <= min)
        return min;
    std::uniform_int_distribution<int> d(min, max - 1);
    return d(Engine());
}

Vec2 Random::InsideUnitCircle() {
    // Radius sqrt(u) makes the points uniform over the area.
    float r = std::sqrt(Value());
    float a = Range(0.0f, 2.0f * PI);
    return {r * std::cos(a), r * std::sin(a)};
}

Vec2 Random::OnUnitCircle() {
    float a = Range(0.0f, 2.0f * PI);
    return {std::cos(a), std::sin(a)};
}

}  // namespace hf
