#pragma once

// The synthesis kit: oscillators, filters, envelopes, reverb and a few instruments (a voice, breath,
// struck modes, a bell, a pad) that sound recipes build their clips from. Every piece is deterministic:
// noise comes from fixed seeds, so a recipe always gives the same samples.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nn::platform::synth {

constexpr float kPi = 3.14159265358979f;
constexpr float kTau = 2 * kPi;

// xorshift32 with fixed seeds: every run makes the same sounds.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1) {}
    float uniform() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
    }
    float white() { return uniform() * 2 - 1; }
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

private:
    std::uint32_t state_;
};

// A table sine of a phase in cycles: the music alone needs tens of millions of them.
inline float sine(double cycles) {
    constexpr int kSize = 4096;
    static const std::array<float, kSize + 1> table = [] {
        std::array<float, kSize + 1> t{};
        for (int i = 0; i <= kSize; ++i)
            t[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(2.0 * M_PI * i / kSize));
        return t;
    }();
    // Truncation instead of std::floor, which is a library call on plain x86-64.
    double whole = cycles - static_cast<double>(static_cast<long long>(cycles));
    if (whole < 0) whole += 1;
    float x = static_cast<float>(whole) * kSize;
    auto i = std::min(static_cast<std::size_t>(x), static_cast<std::size_t>(kSize - 1));
    float frac = x - static_cast<float>(i);
    return table[i] + (table[i + 1] - table[i]) * frac;
}

inline float smooth(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

// A struck sound: a short linear rise, then an exponential fall.
inline float hit(float t, float attack, float tau) {
    if (t < 0) return 0;
    return t < attack ? t / attack : std::exp(-(t - attack) / tau);
}

// Rises over attack, falls over release, silent outside 0..length: a note, a gust, a breath.
inline float swell(float t, float attack, float release, float length) {
    if (t < 0 || t >= length) return 0;
    float a = t < attack ? smooth(t / attack) : 1;
    float r = length - t < release ? smooth((length - t) / release) : 1;
    return a * r;
}

inline float bump(float t, float centre, float width) {
    float x = (t - centre) / width;
    return std::exp(-x * x);
}

inline float semitones(float base, float steps) {
    return base * std::exp2(steps / 12);
}

class Phasor {
public:
    // The phase in cycles (0..1) at this sample, then a step at hz.
    float next(float hz, float rate) {
        float p = phase_;
        phase_ += hz / rate;
        if (phase_ >= 1) phase_ -= std::floor(phase_);
        return p;
    }

private:
    float phase_ = 0;
};

// Removes most of a naive sawtooth's aliasing at its jump.
inline float polyBlep(float p, float dt) {
    if (p < dt) {
        p /= dt;
        return p + p - p * p - 1;
    }
    if (p > 1 - dt) {
        p = (p - 1) / dt;
        return p * p + p + p + 1;
    }
    return 0;
}

class Saw {
public:
    float next(float hz, float rate) {
        float p = phase_.next(hz, rate);
        return 2 * p - 1 - polyBlep(p, hz / rate);
    }

private:
    Phasor phase_;
};

class LowPass {
public:
    LowPass() = default;
    LowPass(float hz, float rate) { setCutoff(hz, rate); }
    void setCutoff(float hz, float rate) { a_ = 1 - std::exp(-kTau * hz / rate); }
    float operator()(float x) { return y_ += a_ * (x - y_); }

private:
    float a_ = 1;
    float y_ = 0;
};

class HighPass {
public:
    HighPass() = default;
    HighPass(float hz, float rate) : lp_(hz, rate) {}
    float operator()(float x) { return x - lp_(x); }

private:
    LowPass lp_;
};

// A state-variable filter (trapezoidal): a resonance for formants, wood and air.
class Resonator {
public:
    Resonator() = default;
    Resonator(float hz, float q, float rate) { tune(hz, q, rate); }
    void tune(float hz, float q, float rate) {
        float g = std::tan(kPi * std::min(hz, 0.45f * rate) / rate);
        k_ = 1 / q;
        a1_ = 1 / (1 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
    // Band-pass whose gain is exactly 1 at the centre frequency.
    float band(float x) {
        step(x);
        return k_ * v1_;
    }
    float low(float x) {
        step(x);
        return v2_;
    }

private:
    void step(float x) {
        float v3 = x - ic2_;
        v1_ = a1_ * ic1_ + a2_ * v3;
        v2_ = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2 * v1_ - ic1_;
        ic2_ = 2 * v2_ - ic2_;
    }
    float k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0;
    float ic1_ = 0, ic2_ = 0, v1_ = 0, v2_ = 0;
};

// Smooth random wandering within -1..1: new targets hz times a second, eased between.
class Drift {
public:
    Drift(std::uint32_t seed, float hz, float rate)
        : noise_(seed), step_(hz / rate), from_(noise_.white()), to_(noise_.white()) {}
    float next() {
        float v = from_ + (to_ - from_) * smooth(at_);
        at_ += step_;
        if (at_ >= 1) {
            at_ -= 1;
            from_ = to_;
            to_ = noise_.white();
        }
        return v;
    }

private:
    Noise noise_;
    float step_;
    float from_, to_;
    float at_ = 0;
};

// The samples being made. A looping sound carries whatever runs past its end over to its start.
class Track {
public:
    Track(std::size_t length, int rate, bool loops)
        : s(length, 0.0f), rate_(static_cast<float>(rate)), loops_(loops) {}

    float rate() const { return rate_; }
    std::size_t size() const { return s.size(); }
    bool loops() const { return loops_; }
    float seconds() const { return static_cast<float>(s.size()) / rate_; }
    std::size_t sampleAt(double t) const {
        return t <= 0 ? 0 : static_cast<std::size_t>(std::lround(t * rate_));
    }

    std::vector<float> s;

private:
    float rate_;
    bool loops_;
};

// Adds fn(seconds since start) for length seconds from start.
template <class Fn>
void event(Track& t, double start, double length, Fn&& fn) {
    std::size_t n = t.size();
    if (n == 0 || length <= 0) return;
    std::size_t first = t.sampleAt(start);
    auto count = static_cast<std::size_t>(length * t.rate());
    if (t.loops()) {
        first %= n;
        count = std::min(count, n);
    } else {
        if (first >= n) return;
        count = std::min(count, n - first);
    }
    float inv = 1 / t.rate();
    std::size_t i = first;
    for (std::size_t k = 0; k < count; ++k) {
        t.s[i] += fn(static_cast<float>(k) * inv);
        if (++i == n) i = 0;
    }
}

// Adds fn(seconds) over the whole clip, one call per sample in order. For a looping sound it runs a
// little past the end and blends that into the start, so the end flows into the start.
template <class Fn>
void layer(Track& t, Fn&& fn) {
    std::size_t n = t.size();
    std::size_t fade = t.loops() ? std::min(n / 4, static_cast<std::size_t>(t.rate())) : 0;
    double inv = 1.0 / t.rate();
    for (std::size_t i = 0; i < n + fade; ++i) {
        float v = fn(static_cast<float>(static_cast<double>(i) * inv));
        if (i < fade) {
            t.s[i] += v * sine(0.25 * static_cast<double>(i) / static_cast<double>(fade));
        } else if (i < n) {
            t.s[i] += v;
        } else {
            std::size_t j = i - n;
            t.s[j] += v * sine(0.25 + 0.25 * static_cast<double>(j) / static_cast<double>(fade));
        }
    }
}

// Voices: a buzzing throat shaped by three formant resonances.
struct Vowel {
    float f1, f2, f3;
    float q = 6;
};

inline constexpr auto kSteady = [](float) { return 1.0f; };

// pitch(t) is the fundamental in Hz, level(t) the loudness, open(t) how far the mouth is open (it
// scales the formants); breath is the share of noise in the throat.
template <class Pitch, class Level, class Open>
void voice(Track& t, std::uint32_t seed, double start, double length, Vowel v, float breath, Pitch&& pitch,
           Level&& level, Open&& open) {
    float rate = t.rate();
    Noise noise(seed);
    Saw throat;
    LowPass tilt(2600, rate);
    Resonator r1, r2, r3;
    int retune = 0;
    event(t, start, length, [&](float s) {
        if (--retune <= 0) {
            float o = open(s);
            r1.tune(v.f1 * o, v.q, rate);
            r2.tune(v.f2 * (0.6f + 0.4f * o), v.q * 1.2f, rate);
            r3.tune(v.f3, v.q * 1.5f, rate);
            retune = 32;
        }
        float src = tilt(throat.next(pitch(s), rate)) * (1 - breath) + noise.white() * breath;
        return (r1.band(src) + 0.6f * r2.band(src) + 0.25f * r3.band(src) + 0.05f * src) * level(s);
    });
}

// Struck and rung things.
struct Mode {
    float hz, tau, gain;
};

// Damped sine modes struck at once. Each is a phasor turned and shrunk a little every sample, which
// costs a few multiplications instead of a sine and an exponential.
template <std::size_t N>
void modes(Track& t, double at, float level, float tune, const std::array<Mode, N>& ms, float length) {
    struct Rotor {
        float re = 0, im = 0, turnRe = 1, turnIm = 0;
    };
    double rate = t.rate();
    std::array<Rotor, N> rotors{};
    for (std::size_t k = 0; k < N; ++k) {
        double hz = ms[k].hz * tune;
        double shrink = std::exp(-1 / (ms[k].tau * rate));
        rotors[k].re = hz < 0.45 * rate ? ms[k].gain * level : 0;
        rotors[k].turnRe = static_cast<float>(shrink * std::cos(2 * M_PI * hz / rate));
        rotors[k].turnIm = static_cast<float>(shrink * std::sin(2 * M_PI * hz / rate));
    }
    event(t, at, length, [&](float s) {
        float sum = 0;
        for (Rotor& r : rotors) {
            sum += r.im;
            float re = r.re * r.turnRe - r.im * r.turnIm;
            r.im = r.re * r.turnIm + r.im * r.turnRe;
            r.re = re;
        }
        return sum * std::min(1.0f, s * 4000);
    });
}

// A room (size near 0) or a hall (near 1): damped combs into all-passes. A looping sound is first run
// through its last seconds so the tail of its end rings on into its start.
void reverb(Track& t, float wet, float size);

void highPass(Track& t, float hz);

void saturate(Track& t, float drive);

// Air through a mouth or a nose: noise through a wide resonance gliding from one pitch to another.
void breath(Track& t, std::uint32_t seed, double start, double length, float fromHz, float toHz, float q,
            float level, float attack, float release);

// A short noise burst through a resonance: a knuckle's tap, a heel's scuff, a strike.
void tap(Track& t, std::uint32_t seed, double at, float hz, float q, float tau, float level);

void woodKnock(Track& t, double at, float level, float tune, std::uint32_t seed);

void bell(Track& t, double at, double length, float hz, float level, float ring);

// A sustained chord of two slightly detuned saws per note under a gentle low-pass.
void padChord(Track& t, double at, double length, const std::vector<float>& notes, float cutoff, float level,
              float attack, float release);

} // namespace nn::platform::synth
