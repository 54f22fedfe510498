/*
 * Builds the reusable layers that sound recipes mix together: pitched thuds, filtered noise hits,
 * struck metal and wood, stick-slip friction and a rough voice. The struck sounds fill a list of
 * partials for Modes and add a noise tick for the contact, while friction and voice send a raw
 * source through resonators. The random blocks draw from the caller's Rng and advance it, so
 * adding, dropping or moving a draw changes the random values that follow.
 */
#include <algorithm>
#include <cmath>

#include "tools/soundgen/Recipes.h"

namespace hf::soundgen::recipes {

namespace {
constexpr float SR = static_cast<float>(SAMPLE_RATE);
// Partial ratios of a free plate or bar.
constexpr float CLANK_RATIOS[] = {1.0f, 2.32f, 2.76f, 4.18f, 5.40f, 6.93f, 8.93f, 11.2f};
}  // namespace

// The pitch starts at 1.6 times freq and slides down to it with time constant drop. With freq 100
// and decay 0.1, drop is 0.03 s, so the tone falls from 160 Hz to about 122 Hz after 30 ms. The
// floor of 0.01 keeps the division by drop finite for a decay of zero.
Signal Thump(float freq, float decay, float seconds) {
    float drop = std::max(0.01f, decay * 0.3f);
    Signal tone =
        Sine(seconds, [freq, drop](float t) { return freq * (1.0f + 0.6f * std::exp(-t / drop)); });
    return Mul(tone, EnvAD(seconds, 0.002f, decay));
}

Signal NoiseBurst(Rng& rng, float seconds, FilterType type, float freq, float q, float attack,
                  float decay) {
    Signal n = Filter(WhiteNoise(seconds, rng), type, freq, q);
    return Mul(n, EnvAD(seconds, attack, decay));
}

Signal Clank(Rng& rng, float base, float decay, float seconds, float brightness) {
    // the partials, slightly detuned per strike
    std::vector<Mode> modes;
    for (std::size_t i = 0; i < std::size(CLANK_RATIOS); ++i) {
        float f = base * CLANK_RATIOS[i] * rng.Range(0.985f, 1.015f);
        // Dividing i by brightness slows the roll-off of the upper partials: the last one, i = 7,
        // is weighted 0.10 at brightness 1 but 0.19 at 1.4. Brightness must be above zero.
        float a = std::pow(0.72f, static_cast<float>(i) / brightness) * rng.Range(0.6f, 1.0f);
        float d = decay * std::pow(0.8f, static_cast<float>(i)) * rng.Range(0.8f, 1.2f);
        modes.push_back({f, a, d});
    }
    Signal s = Modes(seconds, modes);
    // the strike itself: a very short bright tick
    MixInto(s, NoiseBurst(rng, 0.01f, FilterType::HighPass, 2500.0f, 0.7f, 0.0005f, 0.008f), 0,
            0.5f);
    return s;
}

Signal Knock(Rng& rng, float base, float decay, float seconds) {
    std::vector<Mode> modes = {
        {base * rng.Range(0.97f, 1.03f), 1.0f, decay},
        {base * 2.1f * rng.Range(0.95f, 1.05f), 0.6f, decay * 0.7f},
        {base * 3.7f * rng.Range(0.95f, 1.05f), 0.35f, decay * 0.5f},
        {base * 5.9f * rng.Range(0.95f, 1.05f), 0.2f, decay * 0.35f},
    };
    Signal s = Modes(seconds, modes);
    MixInto(s, NoiseBurst(rng, 0.03f, FilterType::BandPass, base * 4.0f, 1.2f, 0.0005f, 0.02f), 0,
            0.6f);
    return s;
}

Signal Creak(Rng& rng, float seconds, const std::function<float(float)>& rate,
             const Signal& envelope, float bodyScale, float jitter) {
    Signal pulses(Samples(seconds), 0.0f);
    float next = 0.0f;
    while (next < seconds) {
        std::size_t i = static_cast<std::size_t>(next * SR);
        if (i < pulses.size()) {
            float env = i < envelope.size() ? envelope[i] : 0.0f;
            pulses[i] = env * rng.Range(0.5f, 1.0f);
        }
        // The floor of 5 pulses per second keeps the division finite and the step positive when
        // rate falls to zero or below. Jitter must stay below 1 so that next moves forward and the
        // loop ends.
        float r = std::max(5.0f, rate(next));
        next += (1.0f / r) * rng.Range(1.0f - jitter, 1.0f + jitter);
    }
    // a sharpened click per slip, then the wooden body
    Signal excited = Filter(pulses, FilterType::HighPass, 200.0f, 0.7f);
    Signal body = Resonate(excited, {{310.0f * bodyScale, 9.0f},
                                     {720.0f * bodyScale, 11.0f},
                                     {1340.0f * bodyScale, 12.0f},
                                     {2450.0f * bodyScale, 10.0f}});
    return Filter(body, FilterType::LowPass, 4200.0f, 0.7f);
}

Signal Growl(Rng& rng, float seconds, const std::function<float(float)>& freq, float roughness) {
    Signal voice(Samples(seconds), 0.0f);
    for (float detune : {1.0f, 1.013f, 0.991f, 0.5f}) {
        // slow random pitch jitter makes the throat uneven
        float j1 = rng.Range(3.0f, 7.0f), j2 = rng.Range(11.0f, 17.0f);
        float p1 = rng.Range(0.0f, 6.0f), p2 = rng.Range(0.0f, 6.0f);
        Signal s = Saw(seconds, [&, detune, j1, j2, p1, p2](float t) {
            float jitter = 1.0f + roughness * (0.04f * std::sin(j1 * t * 6.283f + p1) +
                                               0.03f * std::sin(j2 * t * 6.283f + p2));
            return freq(t) * detune * jitter;
        });
        // The saw at half the pitch, an octave down, is mixed louder than the three near-unison
        // ones to give the voice weight. The comparison is exact because 0.5 has an exact float
        // value.
        MixInto(voice, s, 0, detune == 0.5f ? 0.6f : 0.33f);
    }
    // rattle: amplitude noise at a subharmonic rate
    Signal rattle = Filter(WhiteNoise(seconds, rng), FilterType::LowPass, 40.0f, 0.7f);
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] *= 1.0f + roughness * 6.0f * rattle[i];
    Signal formants = Resonate(voice, {{520.0f, 5.0f}, {1050.0f, 6.0f}, {2400.0f, 7.0f}});
    MixInto(formants, Filter(voice, FilterType::LowPass, 400.0f, 0.7f), 0, 0.5f);
    Signal breath = Filter(WhiteNoise(seconds, rng), FilterType::BandPass, 1600.0f, 0.8f);
    MixInto(formants, breath, 0, 0.06f * roughness);
    return Drive(formants, 1.5f + roughness);
}

}  // namespace hf::soundgen::recipes
