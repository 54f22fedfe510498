/*
 * Sums running shakes into one camera offset. ShakeOnce adds an instance with random phases, and
 * Advance, driven by Update, ages them, drops finished ones and rebuilds the offset from zero. A
 * new shake therefore shows only after the next Advance.
 */
#include "engine/render/CameraShaker.h"

#include <cmath>

#include "engine/core/Time.h"

namespace hf {

namespace {
// Xorshift step on the caller's state, which must not be zero or it stays zero. The low 24 bits
// over 2^24 give a value in [0, 1) that a float holds exactly.
float NextRandom(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s & 0xFFFFFF) / static_cast<float>(0x1000000);
}
}  // namespace

void CameraShaker::ShakeOnce(float magnitude, float roughness, float fadeIn, float fadeOut) {
    Instance in{magnitude, roughness, std::max(0.0f, fadeIn), std::max(0.0f, fadeOut), 0, {}};
    for (float& p : in.phase)
        p = NextRandom(seed) * 2.0f * PI;
    shakes.push_back(in);
}

bool CameraShaker::Shake(float strength, Vec2 source, float maxDistanceFromSource) {
    const Vec2 cam = transform().position().XY();
    if ((cam - source).SqrLength() >= maxDistanceFromSource * maxDistanceFromSource)
        return false;
    ShakeOnce(strength, 2.0f, 0.1f, 1.0f);
    return true;
}

void CameraShaker::Advance(float dt) {
    offset = {};
    for (auto it = shakes.begin(); it != shakes.end();) {
        Instance& s = *it;
        s.age += dt;
        float fade;
        if (s.age < s.fadeIn) {
            fade = s.fadeIn > 0 ? s.age / s.fadeIn : 1.0f;
        } else {
            const float out = s.age - s.fadeIn;
            // With fadeIn 0.1 and fadeOut 1, the strength is 0.5 at age 0.05, about 0.5 again at
            // 0.6, and the shake is erased from age 1.1.
            if (out >= s.fadeOut) {
                it = shakes.erase(it);
                continue;
            }
            fade = s.fadeOut > 0 ? 1.0f - out / s.fadeOut : 0.0f;
        }
        // Two incommensurate sines per axis give a smooth, non-repeating wobble in [-1, 1].
        const float w = 2.0f * PI * s.roughness * s.age;
        const float nx = 0.6f * std::sin(w + s.phase[0]) + 0.4f * std::sin(w * 1.73f + s.phase[1]);
        const float ny =
            0.6f * std::sin(w * 1.13f + s.phase[2]) + 0.4f * std::sin(w * 2.31f + s.phase[3]);
        // The weights 0.6 and 0.4 bound each axis: magnitude 2 at influence 0.15 moves it by at
        // most 0.3 units.
        offset += Vec2{nx, ny} * (s.magnitude * fade * positionInfluence);
        ++it;
    }
}

void CameraShaker::Update() {
    Advance(Time::Main().deltaTime);
}

}  // namespace hf
