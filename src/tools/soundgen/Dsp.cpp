/*
 * Renders, shapes and measures whole mono buffers offline. Sources and envelopes create signals
 * from a length in seconds, filters and effects take a signal and return a new one, and the
 * finishing steps change a signal in place. Filter state lives inside one call, so calls don't
 * influence each other except through the Rng the caller passes in. Times become sample counts
 * through SR, rounded in Samples but truncated where a start, attack or fade is converted
 * directly.
 */
#include "tools/soundgen/Dsp.h"

#include <algorithm>
#include <cmath>

namespace hf::soundgen {

namespace {
constexpr float SR = static_cast<float>(SAMPLE_RATE);
// Delays of the reverb's combs and all-passes (milliseconds, before the room size).
constexpr int COMB_MS[6] = {29, 31, 37, 41, 43, 47};
constexpr int ALLPASS_MS[3] = {5, 7, 11};

float Clamp(float x, float lo, float hi) {
    return std::min(hi, std::max(lo, x));
}

// One low-passed feedback comb of the reverb.
struct Comb {
    std::vector<float> buffer;
    std::size_t index = 0;
    float feedback = 0.8f;
    float damp = 0.2f;
    float store = 0.0f;
    float Process(float x) {
        // Reading the slot before overwriting it makes the delay equal to the buffer length. The
        // buffer must not be empty, because the index wraps modulo its size.
        float out = buffer[index];
        store = out * (1.0f - damp) + store * damp;
        buffer[index] = x + store * feedback;
        index = (index + 1) % buffer.size();
        return out;
    }
};

struct AllPass {
    std::vector<float> buffer;
    std::size_t index = 0;
    float Process(float x) {
        float b = buffer[index];
        // A single impulse comes out as -1 at once, then as 1, 0.5, 0.25 and so on, one buffer
        // length apart.
        float out = -x + b;
        buffer[index] = x + b * 0.5f;
        index = (index + 1) % buffer.size();
        return out;
    }
};
}  // namespace

std::size_t Samples(float seconds) {
    // A length of zero still gives one sample, so callers can index element 0 and use the result
    // as a buffer size. Seconds must not be negative, since the unsigned cast would turn the count
    // into a huge one.
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(seconds * SR)));
}

std::uint64_t Rng::Next() {
    // The state must not be zero, because shifts and xors would keep it there for good. The
    // constructor replaces a zero state, and these steps don't turn a nonzero one into zero.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
}

float Rng::Uniform() {
    // The top 24 bits fit a float exactly, so the largest result is (2^24 - 1) / 2^24. Using more
    // bits could round up to 1 and break the half-open range.
    return static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24);
}

Signal Silence(float seconds) {
    return Signal(Samples(seconds), 0.0f);
}

Signal WhiteNoise(float seconds, Rng& rng) {
    Signal s(Samples(seconds));
    for (float& x : s)
        x = rng.Bipolar();
    return s;
}

Signal BrownNoise(float seconds, Rng& rng) {
    Signal s(Samples(seconds));
    float y = 0.0f;
    for (float& x : s) {
        // The factor 0.998 leaks a little of the sum at each step. Without it the random walk
        // would drift without bound; with it, content below roughly 7 Hz is held back.
        y = (y + rng.Bipolar() * 0.02f) * 0.998f;
        x = y * 4.0f;
    }
    return s;
}

Signal Sine(float seconds, const std::function<float(float)>& freq) {
    Signal s(Samples(seconds));
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<float>(std::sin(phase));
        // Summing phase steps keeps the wave continuous when freq changes. Computing the sine from
        // freq times time would make the phase jump.
        phase += 2.0 * PI * freq(static_cast<float>(i) / SR) / SR;
    }
    return s;
}

Signal Saw(float seconds, const std::function<float(float)>& freq) {
    Signal s(Samples(seconds));
    double phase = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double dt = freq(static_cast<float>(i) / SR) / SR;
        double v = 2.0 * phase - 1.0;
        // polyBLEP smoothing of the reset
        if (phase < dt) {
            // The correction spreads the jump over the samples on either side of it. At phase 0
            // the raw value -1 is corrected by +1, so the saw starts at 0, halfway up the jump. A
            // frequency of zero enters neither branch, which avoids dividing by dt.
            double t = phase / dt;
            v -= t + t - t * t - 1.0;
        } else if (phase > 1.0 - dt) {
            double t = (phase - 1.0) / dt;
            v -= t * t + t + t + 1.0;
        }
        s[i] = static_cast<float>(v);
        phase += dt;
        // One subtraction is enough as long as freq stays below the sample rate, so that dt is
        // under 1.
        if (phase >= 1.0)
            phase -= 1.0;
    }
    return s;
}

Signal Modes(float seconds, const std::vector<Mode>& modes, float startSeconds) {
    Signal s(Samples(seconds), 0.0f);
    std::size_t start = static_cast<std::size_t>(startSeconds * SR);
    for (const Mode& m : modes) {
        // Partials from 0.45 of the sample rate up, about 9922 Hz, are left out, since those
        // beyond half the rate would fold back as false lower tones.
        if (m.frequency >= SR * 0.45f)
            continue;
        double w = 2.0 * PI * m.frequency / SR;
        // The per-sample factor that leaves 0.001 of the amplitude, or -60 dB, after decay
        // seconds. A decay of 0.1 s spans 2205 samples and gives about 0.99687. Decay must be
        // above zero.
        double k = std::exp(std::log(0.001) / (m.decay * SR));
        double a = m.amplitude;
        for (std::size_t i = start; i < s.size(); ++i) {
            s[i] += static_cast<float>(a * std::sin(w * static_cast<double>(i - start)));
            a *= k;
            // An amplitude of 1 gets here after two decay times, at -120 dB, and the rest is
            // inaudible. The test has no absolute value, so amplitudes are expected to be
            // positive.
            if (a < 1e-6)
                break;
        }
    }
    return s;
}

Signal Dust(float seconds, float rate, Rng& rng) {
    Signal s(Samples(seconds), 0.0f);
    float p = rate / SR;
    for (float& x : s) {
        // The second draw happens just for samples that click, so the number of values taken from
        // rng depends on the values themselves. At rate 900 a sample clicks with probability of
        // about 0.041.
        if (rng.Uniform() < p)
            x = rng.Bipolar();
    }
    return s;
}

Signal EnvAD(float seconds, float attack, float decay, float startSeconds) {
    Signal s(Samples(seconds), 0.0f);
    std::size_t start = static_cast<std::size_t>(startSeconds * SR);
    std::size_t a = static_cast<std::size_t>(attack * SR);
    double k = std::exp(std::log(0.001) / (std::max(decay, 0.001f) * SR));
    double level = 1.0;
    for (std::size_t i = start; i < s.size(); ++i) {
        std::size_t j = i - start;
        // The rise starts at exactly 0 and the full level comes at sample a. An attack shorter
        // than one sample gives a = 0, which skips this branch and starts at level 1.
        if (j < a) {
            s[i] = static_cast<float>(j) / static_cast<float>(a);
        } else {
            s[i] = static_cast<float>(level);
            level *= k;
        }
    }
    return s;
}

Signal EnvLine(float seconds, const std::vector<std::pair<float, float>>& points) {
    Signal s(Samples(seconds), 0.0f);
    for (std::size_t i = 0; i < s.size(); ++i) {
        float t = static_cast<float>(i) / SR;
        float v = points.empty() ? 0.0f : points.back().second;
        if (!points.empty() && t <= points.front().first)
            v = points.front().second;
        for (std::size_t p = 1; p < points.size(); ++p) {
            // The first segment whose end is not before t wins, so points must be sorted by time.
            // For {0, 0}, {0.1, 0.6}, {0.3, 0} at t = 0.2, u is 0.5 and v is 0.3. Past the last
            // point its level holds.
            if (t <= points[p].first) {
                float t0 = points[p - 1].first, t1 = points[p].first;
                float u = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0f;
                v = points[p - 1].second + (points[p].second - points[p - 1].second) * u;
                break;
            }
        }
        s[i] = v;
    }
    return s;
}

void Biquad::Set(FilterType t, float frequency, float q, float gainDb) {
    type = t;
    // The upper limit keeps w0 below pi, so sn and alpha stay positive. That makes a0 greater than
    // 1 and keeps the division by it below well defined.
    float f = Clamp(frequency, 10.0f, SR * 0.45f);
    float w0 = 2.0f * PI * f / SR;
    float c = std::cos(w0), sn = std::sin(w0);
    float alpha = sn / (2.0f * std::max(q, 0.05f));
    float a0 = 1, nb0 = 1, nb1 = 0, nb2 = 0, na1 = 0, na2 = 0;
    switch (t) {
        case FilterType::LowPass:
            nb0 = (1 - c) / 2;
            nb1 = 1 - c;
            nb2 = (1 - c) / 2;
            a0 = 1 + alpha;
            na1 = -2 * c;
            na2 = 1 - alpha;
            break;
        case FilterType::HighPass:
            nb0 = (1 + c) / 2;
            nb1 = -(1 + c);
            nb2 = (1 + c) / 2;
            a0 = 1 + alpha;
            na1 = -2 * c;
            na2 = 1 - alpha;
            break;
        case FilterType::BandPass:
            nb0 = alpha;
            nb1 = 0;
            nb2 = -alpha;
            a0 = 1 + alpha;
            na1 = -2 * c;
            na2 = 1 - alpha;
            break;
        case FilterType::Peak: {
            // Dividing by 40 instead of 20 yields the square root of the gain, because amp acts
            // once in the numerator and once in the denominator. A gain of 0 dB gives amp 1 and
            // leaves the signal unchanged.
            float amp = std::pow(10.0f, gainDb / 40.0f);
            nb0 = 1 + alpha * amp;
            nb1 = -2 * c;
            nb2 = 1 - alpha * amp;
            a0 = 1 + alpha / amp;
            na1 = -2 * c;
            na2 = 1 - alpha / amp;
            break;
        }
    }
    b0 = nb0 / a0;
    b1 = nb1 / a0;
    b2 = nb2 / a0;
    a1 = na1 / a0;
    a2 = na2 / a0;
}

float Biquad::Process(float x) {
    float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

Signal Filter(const Signal& in, FilterType type, float frequency, float q, float gainDb) {
    Biquad f;
    f.Set(type, frequency, q, gainDb);
    Signal out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = f.Process(in[i]);
    return out;
}

Signal SweepFilter(const Signal& in, FilterType type, const std::function<float(float)>& freq,
                   float q) {
    Biquad f;
    Signal out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The test holds at i = 0, so the pass-through default coefficients are replaced before
        // the first sample. At this rate 32 samples last about 1.5 ms.
        if (i % 32 == 0) {
            // keep the state, change the coefficients
            Biquad n;
            n.Set(type, freq(static_cast<float>(i) / SR), q);
            f.b0 = n.b0;
            f.b1 = n.b1;
            f.b2 = n.b2;
            f.a1 = n.a1;
            f.a2 = n.a2;
        }
        out[i] = f.Process(in[i]);
    }
    return out;
}

Signal Resonate(const Signal& in, const std::vector<std::pair<float, float>>& freqQ) {
    Signal out(in.size(), 0.0f);
    for (const auto& [f, q] : freqQ) {
        Signal band = Filter(in, FilterType::BandPass, f, q);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] += band[i];
    }
    return out;
}

Signal Mul(const Signal& a, const Signal& b) {
    // The result has the length of the shorter input, so a short envelope also trims the sound.
    Signal out(std::min(a.size(), b.size()));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = a[i] * b[i];
    return out;
}

Signal Scale(Signal a, float gain) {
    for (float& x : a)
        x *= gain;
    return a;
}

void MixInto(Signal& a, const Signal& b, float atSeconds, float gain) {
    // Negative times are clamped to 0 before the unsigned cast. A b of 0.5 s placed at 0.5 s makes
    // a at least 22050 samples long.
    std::size_t at = static_cast<std::size_t>(std::max(0.0f, atSeconds) * SR);
    if (a.size() < at + b.size())
        a.resize(at + b.size(), 0.0f);
    for (std::size_t i = 0; i < b.size(); ++i)
        a[at + i] += b[i] * gain;
}

Signal Drive(Signal a, float drive) {
    // Dividing by tanh(drive) maps an input of 1 back to 1 while lifting quieter samples: with
    // drive 2, 0.5 becomes about 0.79. Drive must not be zero.
    float norm = std::tanh(drive);
    for (float& x : a)
        x = std::tanh(drive * x) / norm;
    return a;
}

Signal Echo(const Signal& in, float delay, float feedback, float mix, float dampHz) {
    std::size_t d = std::max<std::size_t>(1, Samples(delay));
    // Room for six repeats after the input ends; later ones are cut off. With feedback 0.6 and mix
    // 0.5 the sixth is at most about 0.04 of the input.
    Signal out(in.size() + d * 6, 0.0f);
    std::vector<float> line(d, 0.0f);
    Biquad damp;
    damp.Set(FilterType::LowPass, dampHz, 0.707f);
    std::size_t idx = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        float x = i < in.size() ? in[i] : 0.0f;
        float delayed = line[idx];
        // Damping sits inside the feedback path, so the first repeat is undamped and each later
        // one gets duller.
        line[idx] = x + damp.Process(delayed) * feedback;
        idx = (idx + 1) % d;
        out[i] = x + delayed * mix;
    }
    return out;
}

Signal Reverb(const Signal& in, float size, float damping, float mix, float tail, Rng& rng) {
    // Size lengthens the comb delays and raises their feedback together. At size 0.5 the scale is
    // 1.4, so the 29 ms comb becomes about 40.6 ms before its random 3 % spread, and feedback is
    // 0.785. At size 1 feedback is 0.95, still below the point where the tail would stop dying
    // away.
    float scale = 0.6f + size * 1.6f;
    std::vector<Comb> combs;
    for (int ms : COMB_MS) {
        Comb c;
        float len = static_cast<float>(ms) * scale * rng.Range(0.97f, 1.03f);
        c.buffer.assign(Samples(len / 1000.0f), 0.0f);
        c.feedback = 0.62f + 0.33f * size;
        c.damp = damping;
        combs.push_back(std::move(c));
    }
    std::vector<AllPass> aps;
    for (int ms : ALLPASS_MS) {
        AllPass a;
        a.buffer.assign(Samples(static_cast<float>(ms) / 1000.0f), 0.0f);
        aps.push_back(std::move(a));
    }
    Signal out(in.size() + Samples(tail), 0.0f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float x = i < in.size() ? in[i] : 0.0f;
        float wet = 0.0f;
        for (Comb& c : combs)
            wet += c.Process(x * 0.15f);
        for (AllPass& a : aps)
            wet = a.Process(wet);
        out[i] = x * (1.0f - mix) + wet * mix;
    }
    return out;
}

void FadeEdges(Signal& s, float inSeconds, float outSeconds) {
    // Both fades are limited to the signal length. When they overlap, the gains multiply.
    std::size_t a = std::min(s.size(), static_cast<std::size_t>(inSeconds * SR));
    std::size_t b = std::min(s.size(), static_cast<std::size_t>(outSeconds * SR));
    for (std::size_t i = 0; i < a; ++i)
        s[i] *= 0.5f - 0.5f * std::cos(PI * static_cast<float>(i) / static_cast<float>(a));
    for (std::size_t i = 0; i < b; ++i) {
        float g = 0.5f - 0.5f * std::cos(PI * static_cast<float>(i) / static_cast<float>(b));
        s[s.size() - 1 - i] *= g;
    }
}

float Peak(const Signal& s) {
    float p = 0.0f;
    for (float x : s)
        p = std::max(p, std::fabs(x));
    return p;
}

float ActiveRms(const Signal& s) {
    float gate = Peak(s) * 0.00316f;  // -50 dB
    double sum = 0.0;
    std::size_t n = 0;
    // windows of 10 ms count when their own RMS is above the gate
    const std::size_t window = Samples(0.01f);
    for (std::size_t i = 0; i < s.size(); i += window) {
        double w = 0.0;
        std::size_t m = std::min(window, s.size() - i);
        for (std::size_t j = 0; j < m; ++j)
            w += static_cast<double>(s[i + j]) * s[i + j];
        if (std::sqrt(w / static_cast<double>(m)) > gate) {
            sum += w;
            n += m;
        }
    }
    return n > 0 ? static_cast<float>(std::sqrt(sum / static_cast<double>(n))) : 0.0f;
}

void Normalize(Signal& s, float targetRmsDb, float peakDb) {
    float rms = ActiveRms(s);
    // Silence has no level to scale from, and dividing by it would fail, so it is left as it is.
    if (rms <= 0.0f)
        return;
    float gain = std::pow(10.0f, targetRmsDb / 20.0f) / rms;
    float peak = Peak(s) * gain;
    float maxPeak = std::pow(10.0f, peakDb / 20.0f);
    // With rms 0.05 and a target of -20 dB the gain is 2. A peak of 0.6 would reach 1.2, so for a
    // limit of -1 dB, about 0.891, the gain drops to about 1.49 and the loudness target gives way.
    if (peak > maxPeak)
        gain *= maxPeak / peak;
    for (float& x : s)
        x *= gain;
}

Signal MakeLoop(const Signal& render, float loopSeconds, float crossfade) {
    std::size_t n = Samples(loopSeconds);
    std::size_t x = Samples(crossfade);
    // The render must hold at least n samples, and the crossfade must not be longer than the loop.
    Signal out(render.begin(), render.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = 0; i < x && n + i < render.size(); ++i) {
        float u = static_cast<float>(i) / static_cast<float>(x);
        float in = std::sin(0.5f * PI * u);
        float outGain = std::cos(0.5f * PI * u);
        // At i = 0 the head has gain 0 and the tail gain 1, so out[0] is render[n], the sample
        // that followed render[n - 1] in the original render. That is what hides the seam.
        out[i] = render[i] * in + render[n + i] * outGain;
    }
    return out;
}

void RemoveDc(Signal& s) {
    if (s.empty())
        return;
    double mean = 0.0;
    for (float x : s)
        mean += x;
    mean /= static_cast<double>(s.size());
    for (float& x : s)
        x -= static_cast<float>(mean);
}

}  // namespace hf::soundgen
