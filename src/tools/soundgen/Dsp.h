// Small offline synthesis kit of the sound generator: noise, oscillators, filters, envelopes,
// resonators, echo and reverb on mono float buffers. Everything is deterministic: randomness
// comes only from an explicitly seeded Rng.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace hf::soundgen {

// A mono buffer of samples, nominally -1..1.
using Signal = std::vector<float>;

// Sample rate of every generated sound (Hz).
inline constexpr int SAMPLE_RATE = 22050;
inline constexpr float PI = 3.14159265358979f;

// Samples in `seconds` at SAMPLE_RATE (at least 1).
std::size_t Samples(float seconds);

// A seeded pseudo-random generator (xorshift64*); the same seed gives the same sequence.
class Rng {
public:
    explicit Rng(std::uint64_t seed)
        : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {
        if (state_ == 0)
            state_ = 1;
    }
    std::uint64_t Next();
    // Uniform in [0, 1).
    float Uniform();
    // Uniform in [lo, hi).
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }
    // Uniform in [-1, 1).
    float Bipolar() { return Range(-1.0f, 1.0f); }

private:
    std::uint64_t state_;
};

// ---- sources ----
Signal Silence(float seconds);
Signal WhiteNoise(float seconds, Rng& rng);
// Brown (integrated, -6 dB/octave) noise, normalised to about unit peak.
Signal BrownNoise(float seconds, Rng& rng);
// Sine whose frequency (Hz) follows freq(t) (t in seconds), starting at phase 0.
Signal Sine(float seconds, const std::function<float(float)>& freq);
// Band-limited-ish sawtooth (polyBLEP) following freq(t).
Signal Saw(float seconds, const std::function<float(float)>& freq);
// A sum of exponentially decaying partials (modal synthesis of struck objects).
struct Mode {
    float frequency;  // Hz
    float amplitude;
    float decay;  // seconds to fall by 60 dB
};
Signal Modes(float seconds, const std::vector<Mode>& modes, float startSeconds = 0.0f);
// Sparse random clicks: `rate` per second on average, each a one-sample impulse of random
// amplitude (stick-slip friction, grit, rain).
Signal Dust(float seconds, float rate, Rng& rng);

// ---- envelopes ----
// Exponential attack-decay: rises linearly over attack, then falls 60 dB over decay.
Signal EnvAD(float seconds, float attack, float decay, float startSeconds = 0.0f);
// Piecewise-linear envelope through (time, level) points.
Signal EnvLine(float seconds, const std::vector<std::pair<float, float>>& points);

// ---- filters (RBJ biquads; the coefficient functions can change per sample) ----
enum class FilterType { LowPass, HighPass, BandPass, Peak };
struct Biquad {
    FilterType type = FilterType::LowPass;
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void Set(FilterType t, float frequency, float q, float gainDb = 0.0f);
    float Process(float x);
};
// Filters the whole signal with a fixed filter.
Signal Filter(const Signal& in, FilterType type, float frequency, float q = 0.707f,
              float gainDb = 0.0f);
// Filters with a cut-off that follows freq(t) (updated every 32 samples).
Signal SweepFilter(const Signal& in, FilterType type, const std::function<float(float)>& freq,
                   float q = 0.707f);
// A bank of parallel band-pass resonators (body of wood, duct, voice formants).
Signal Resonate(const Signal& in, const std::vector<std::pair<float, float>>& freqQ);

// ---- combinators ----
Signal Mul(const Signal& a, const Signal& b);
Signal Scale(Signal a, float gain);
// Adds b (times gain) into a starting at `atSeconds`, growing a when needed.
void MixInto(Signal& a, const Signal& b, float atSeconds = 0.0f, float gain = 1.0f);
// Soft saturation tanh(drive × x) / tanh(drive).
Signal Drive(Signal a, float drive);
// A feedback echo (delay in seconds, feedback 0..1, damping low-pass of the repeats in Hz).
Signal Echo(const Signal& in, float delay, float feedback, float mix, float dampHz = 4000.0f);
// A small Schroeder-Moorer reverb: 6 damped combs and 3 all-passes. size 0..1 scales the room,
// mix is the wet share, tail seconds of room added at the end.
Signal Reverb(const Signal& in, float size, float damping, float mix, float tail, Rng& rng);
// Fades the first and last `seconds` to zero (cosine) so a one-shot starts and ends at rest.
void FadeEdges(Signal& s, float inSeconds, float outSeconds);

// ---- measurement and finishing ----
float Peak(const Signal& s);
// RMS of the samples louder than -50 dB below the peak (the sounding part).
float ActiveRms(const Signal& s);
// Scales to `targetRmsDb` (dBFS) and then down further when the peak would exceed `peakDb`.
void Normalize(Signal& s, float targetRmsDb, float peakDb);
// Makes a loop of `loopSeconds` from a render at least `crossfade` longer: the tail after the
// loop end is crossfaded (equal power) over the head, so the last sample runs on into the first.
Signal MakeLoop(const Signal& render, float loopSeconds, float crossfade);
// Removes the mean (DC offset).
void RemoveDc(Signal& s);

}  // namespace hf::soundgen
