// Recipes of the looping ambiences: drones, room tone, wind, creaks, distant metal and hum.
// Each renders AMBIENT_RENDER seconds; the table crossfades the tail into a 10 s loop.
#include <cmath>

#include "tools/soundgen/Recipes.h"

namespace hf::soundgen::recipes {

namespace {

constexpr float AMBIENT_RENDER = 12.5f;

// A slow detuned drone on `root`, its partials breathing at their own slow rates.
Signal Drone(Rng& rng, float seconds, float root, const std::vector<float>& ratios, float cutoff) {
    Signal s = Silence(seconds);
    for (float r : ratios) {
        for (float detune : {0.997f, 1.003f}) {
            float f = root * r * detune;
            Signal tone = Saw(seconds, [f](float) { return f; });
            float rate = rng.Range(0.05f, 0.16f), phase = rng.Range(0.0f, 6.28f);
            Signal lfo = Sine(seconds, [rate](float) { return rate; });
            for (std::size_t i = 0; i < tone.size(); ++i) {
                float t = static_cast<float>(i) / static_cast<float>(SAMPLE_RATE);
                tone[i] *= 0.55f + 0.45f * std::sin(phase + 2.0f * PI * rate * t);
            }
            MixInto(s, Filter(tone, FilterType::LowPass, cutoff, 0.9f), 0, 0.18f / r);
        }
    }
    return s;
}

// Wind against walls and windows: brown noise through a slowly wandering band-pass.
Signal Wind(Rng& rng, float seconds, float centre, float spread) {
    float r1 = rng.Range(0.05f, 0.09f), r2 = rng.Range(0.13f, 0.21f);
    float p1 = rng.Range(0.0f, 6.28f), p2 = rng.Range(0.0f, 6.28f);
    auto sweep = [=](float t) {
        return centre * (1.0f + spread * (0.6f * std::sin(2.0f * PI * r1 * t + p1) +
                                          0.4f * std::sin(2.0f * PI * r2 * t + p2)));
    };
    Signal noise = Scale(WhiteNoise(seconds, rng), 0.5f);
    MixInto(noise, BrownNoise(seconds, rng), 0, 0.6f);
    Signal w = SweepFilter(noise, FilterType::BandPass, sweep, 2.2f);
    Signal gust = Sine(seconds, [r1](float) { return r1 * 1.7f; });
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] *= 0.5f + 0.5f * (0.5f + 0.5f * gust[i]);
    return w;
}

// The low hush of an empty building.
Signal RoomTone(Rng& rng, float seconds, float cutoff) {
    Signal hush = Filter(BrownNoise(seconds, rng), FilterType::HighPass, 45.0f, 0.7f);
    return Filter(hush, FilterType::LowPass, cutoff, 0.7f);
}

// `count` creaks of boards or beams scattered over the render, quiet and far.
void ScatterCreaks(Signal& s, Rng& rng, int count, float gain, float body) {
    float seconds = static_cast<float>(s.size()) / static_cast<float>(SAMPLE_RATE);
    for (int i = 0; i < count; ++i) {
        float len = rng.Range(0.4f, 1.3f);
        float at = rng.Range(0.2f, seconds - len - 0.2f);
        float base = rng.Range(18.0f, 45.0f);
        float bend = rng.Range(-20.0f, 60.0f);
        Signal env = EnvLine(len, {{0, 0}, {len * 0.3f, 1.0f}, {len, 0}});
        Signal c = Creak(
            rng, len, [=](float t) { return base + bend * t / len; }, env,
            body * rng.Range(0.8f, 1.2f));
        MixInto(s, Filter(c, FilterType::LowPass, 2500.0f), at, gain * rng.Range(0.5f, 1.0f));
    }
}

// Distant metal: a pipe or a chain struck somewhere deep in the house.
void ScatterMetal(Signal& s, Rng& rng, int count, float gain) {
    float seconds = static_cast<float>(s.size()) / static_cast<float>(SAMPLE_RATE);
    for (int i = 0; i < count; ++i) {
        float at = rng.Range(0.3f, seconds - 3.0f);
        Signal c = Clank(rng, rng.Range(90.0f, 240.0f), rng.Range(1.5f, 2.5f), 2.8f, 0.7f);
        MixInto(s, Filter(c, FilterType::LowPass, 1800.0f), at, gain * rng.Range(0.5f, 1.0f));
    }
}

// Finishes a bed: a big dark room around it, cut to the render length.
Signal Space(const Signal& s, Rng& rng, float size, float mix) {
    // nothing below hearing eats the headroom
    Signal dry =
        Filter(Filter(s, FilterType::HighPass, 32.0f, 0.7f), FilterType::HighPass, 32.0f, 0.7f);
    Signal wet = Reverb(dry, size, 0.55f, mix, 0.0f, rng);
    wet.resize(Samples(AMBIENT_RENDER));
    return wet;
}

}  // namespace

Signal AmbientMainMenu(Rng& rng, int /*v*/) {
    const float len = AMBIENT_RENDER;
    Signal s = Drone(rng, len, 36.7f, {1.0f, 1.5f, 2.0f, 2.12f, 3.0f}, 420.0f);
    MixInto(s, Wind(rng, len, 380.0f, 0.5f), 0, 0.35f);
    // a slow distant heartbeat under everything
    const float period = 60.0f / 54.0f;
    for (float at = 0.4f; at < len - 0.4f; at += period) {
        MixInto(s, Filter(Thump(44.0f, 0.14f, 0.35f), FilterType::LowPass, 160.0f), at, 0.5f);
        MixInto(s, Filter(Thump(40.0f, 0.12f, 0.35f), FilterType::LowPass, 160.0f), at + 0.26f,
                0.35f);
    }
    // far-off bells of metal, drowned in the room
    ScatterMetal(s, rng, 3, 0.25f);
    return Space(s, rng, 0.95f, 0.45f);
}

Signal AmbientGame(Rng& rng, int /*v*/) {
    const float len = AMBIENT_RENDER;
    Signal s = RoomTone(rng, len, 180.0f);
    MixInto(s, Drone(rng, len, 41.2f, {1.0f, 1.498f, 2.0f}, 260.0f), 0, 0.6f);
    ScatterCreaks(s, rng, 5, 0.35f, 0.8f);
    ScatterMetal(s, rng, 2, 0.15f);
    return Space(s, rng, 0.8f, 0.3f);
}

Signal AmbientEditor(Rng& rng, int /*v*/) {
    const float len = AMBIENT_RENDER;
    // quieter and airier: the house seen from above while it is being drawn
    Signal s = Drone(rng, len, 55.0f, {1.0f, 1.5f, 2.0f, 3.0f}, 700.0f);
    s = Scale(s, 0.6f);
    MixInto(s, Wind(rng, len, 700.0f, 0.4f), 0, 0.25f);
    return Space(s, rng, 0.9f, 0.5f);
}

Signal AmbientGround(Rng& rng, int /*v*/) {
    const float len = AMBIENT_RENDER;
    Signal s = RoomTone(rng, len, 220.0f);
    MixInto(s, Wind(rng, len, 320.0f, 0.45f), 0, 1.0f);
    MixInto(s, Drone(rng, len, 38.9f, {1.0f, 1.335f, 2.0f}, 220.0f), 0, 0.45f);
    // the floor above settling
    ScatterCreaks(s, rng, 6, 0.4f, 0.7f);
    ScatterMetal(s, rng, 1, 0.12f);
    return Space(s, rng, 0.75f, 0.3f);
}

Signal AmbientUpstairs(Rng& rng, int /*v*/) {
    const float len = AMBIENT_RENDER;
    Signal s = RoomTone(rng, len, 300.0f);
    // closer to the roof: more wind, rain ticking on the tiles, beams groaning
    MixInto(s, Wind(rng, len, 520.0f, 0.55f), 0, 1.6f);
    Signal rain = Filter(Dust(len, 180.0f, rng), FilterType::BandPass, 2600.0f, 0.6f);
    MixInto(s, Filter(rain, FilterType::LowPass, 5000.0f), 0, 2.0f);
    MixInto(s, Drone(rng, len, 46.2f, {1.0f, 1.189f, 1.5f}, 240.0f), 0, 0.35f);
    ScatterCreaks(s, rng, 7, 0.45f, 0.6f);
    return Space(s, rng, 0.7f, 0.28f);
}

Signal AmbientBasement(Rng& rng, int /*v*/) {
    const float len = AMBIENT_RENDER;
    Signal s = RoomTone(rng, len, 120.0f);
    s = Scale(s, 1.5f);
    MixInto(s, Drone(rng, len, 30.9f, {1.0f, 1.06f, 1.5f, 2.0f}, 200.0f), 0, 0.7f);
    // water dripping into a puddle, somewhere in the dark
    for (int i = 0; i < 9; ++i) {
        float at = rng.Range(0.2f, len - 1.0f);
        float f = rng.Range(700.0f, 1100.0f);
        Signal drip = Sine(0.12f, [f](float t) { return f * (1.0f + 2.0f * t); });
        MixInto(s, Mul(drip, EnvAD(0.12f, 0.002f, 0.08f)), at, 0.12f);
    }
    // pipes knocking
    ScatterMetal(s, rng, 3, 0.3f);
    ScatterCreaks(s, rng, 2, 0.25f, 0.5f);
    return Space(s, rng, 0.95f, 0.4f);
}

Signal AmbientStorage(Rng& rng, int /*v*/) {
    const float len = AMBIENT_RENDER;
    Signal s = RoomTone(rng, len, 160.0f);
    // mains hum and the buzz of a failing tube, with a little flutter
    Signal mains = Saw(len, [](float) { return 50.0f; });
    MixInto(s, Filter(mains, FilterType::LowPass, 300.0f, 1.2f), 0, 0.35f);
    Signal buzz =
        Filter(Saw(len, [](float) { return 100.0f; }), FilterType::BandPass, 1800.0f, 2.0f);
    Signal flutter = Filter(Dust(len, 6.0f, rng), FilterType::LowPass, 8.0f, 0.7f);
    for (std::size_t i = 0; i < buzz.size(); ++i)
        buzz[i] *= 0.5f + 20.0f * std::fabs(flutter[i]);
    MixInto(s, buzz, 0, 0.12f);
    // a machine throbbing behind the wall
    Signal throb = Filter(Saw(len, [](float) { return 24.5f; }), FilterType::LowPass, 90.0f, 2.0f);
    MixInto(s, throb, 0, 0.4f);
    ScatterMetal(s, rng, 2, 0.15f);
    return Space(s, rng, 0.6f, 0.25f);
}

}  // namespace hf::soundgen::recipes
