/*
 * Builds whole-track effects and small instruments from the header's oscillators, filters and
 * envelopes. The instruments add their sound through event or modes, which cut it at the track's
 * end or wrap it round in a looping track, so they may overlap. reverb, highPass and saturate
 * rework the whole track, so they affect just what was added before them. Filter and noise state
 * lives within a call; calls share nothing but the track.
 */
#include "platform/sound/synth_kit.h"

namespace nn::platform::synth {

namespace {

// A delay line feeding back on itself through a low-pass: each echo returns one buffer length
// later, weaker by feedback and duller by damping. Feedback must stay below 1 or the tail never
// dies.
class Comb {
public:
    Comb(std::size_t length, float feedback, float damping)
        : buf_(std::max<std::size_t>(length, 1), 0.0f), feedback_(feedback), damping_(damping) {}
    float operator()(float x) {
        float y = buf_[i_];
        store_ = y * (1 - damping_) + store_ * damping_;
        buf_[i_] = x + store_ * feedback_;
        if (++i_ == buf_.size()) i_ = 0;
        return y;
    }

private:
    std::vector<float> buf_;
    std::size_t i_ = 0;
    float feedback_, damping_, store_ = 0;
};

// Thickens the echoes: after one buffer length an impulse repeats at half strength each time
// round. The slot is read before it is overwritten, which makes the delay.
class AllPass {
public:
    explicit AllPass(std::size_t length) : buf_(std::max<std::size_t>(length, 1), 0.0f) {}
    float operator()(float x) {
        float b = buf_[i_];
        buf_[i_] = x + b * 0.5f;
        if (++i_ == buf_.size()) i_ = 0;
        return b - x;
    }

private:
    std::vector<float> buf_;
    std::size_t i_ = 0;
};

} // namespace

void reverb(Track& t, float wet, float size) {
    // The delay lengths below are in samples at 44100 Hz; at 22050 Hz 1116 becomes 558, so the
    // room keeps its size.
    float scale = t.rate() / 44100;
    auto len = [&](int samples) { return static_cast<std::size_t>(static_cast<float>(samples) * scale); };
    // Size 0 gives 0.7 and size 1 gives 0.96, a much longer tail.
    float feedback = 0.7f + 0.26f * size;
    std::array<Comb, 4> combs{Comb(len(1116), feedback, 0.3f), Comb(len(1188), feedback, 0.3f),
                              Comb(len(1277), feedback, 0.3f), Comb(len(1356), feedback, 0.3f)};
    std::array<AllPass, 2> allPasses{AllPass(len(556)), AllPass(len(441))};
    auto process = [&](float x) {
        float in = x * 0.25f;
        float y = combs[0](in) + combs[1](in) + combs[2](in) + combs[3](in);
        return allPasses[1](allPasses[0](y));
    };
    std::size_t n = t.size();
    if (t.loops()) {
        // Up to four seconds of the end fill the delay lines; the output is dropped and the track
        // is not yet changed.
        std::size_t warm = std::min(n, static_cast<std::size_t>(4 * t.rate()));
        for (std::size_t i = n - warm; i < n; ++i)
            process(t.s[i]);
    }
    for (std::size_t i = 0; i < n; ++i)
        t.s[i] += wet * process(t.s[i]);
}

void highPass(Track& t, float hz) {
    HighPass hp(hz, t.rate());
    for (float& v : t.s)
        v = hp(v);
}

// Scaled by the peak so that the loudest sample keeps its level while quieter ones are lifted.
// With drive 2 and peak 0.5, a sample of 0.25 becomes about 0.395. Drive must not be 0, as its
// tanh is a divisor.
void saturate(Track& t, float drive) {
    float norm = 1 / std::tanh(drive);
    float peak = 0;
    for (float v : t.s)
        peak = std::max(peak, std::abs(v));
    // A silent or empty track would divide by zero below.
    if (peak <= 0) return;
    for (float& v : t.s)
        v = std::tanh(drive * v / peak) * norm * peak;
}

void breath(Track& t, std::uint32_t seed, double start, double length, float fromHz, float toHz, float q,
            float level, float attack, float release) {
    float rate = t.rate();
    Noise noise(seed);
    Resonator mouth, upper;
    auto len = static_cast<float>(length);
    int retune = 0;
    event(t, start, length, [&](float s) {
        // Tuning costs a tangent, so the glide moves once in 32 samples; the counter starts at 0
        // so the first sample is already tuned.
        if (--retune <= 0) {
            float hz = fromHz + (toHz - fromHz) * (s / len);
            mouth.tune(hz, q, rate);
            upper.tune(hz * 2.3f, q * 1.5f, rate);
            retune = 32;
        }
        float x = noise.white();
        return (mouth.band(x) + 0.45f * upper.band(x)) * level * swell(s, attack, release, len);
    });
}

void tap(Track& t, std::uint32_t seed, double at, float hz, float q, float tau, float level) {
    Noise noise(seed);
    Resonator r(hz, q, t.rate());
    // After eight time constants the burst is down to about 0.0003 of its start, so the cut is not
    // heard.
    event(t, at, tau * 8, [&](float s) { return r.band(noise.white()) * level * std::exp(-s / tau); });
}

void woodKnock(Track& t, double at, float level, float tune, std::uint32_t seed) {
    static constexpr std::array<Mode, 4> kWood{
        {{180, 0.05f, 1}, {415, 0.04f, 0.7f}, {760, 0.03f, 0.45f}, {1450, 0.015f, 0.3f}}};
    // Tune shifts these modes but not the 2500 Hz tap that adds the contact noise.
    modes(t, at, level, tune, kWood, 0.4f);
    tap(t, seed, at, 2500, 1.2f, 0.004f, level * 1.2f);
}

void bell(Track& t, double at, double length, float hz, float level, float ring) {
    // Higher partials die sooner, and the top two lie off whole multiples of hz, which sounds
    // metallic. With ring 1 the lowest falls to about 37% in 1.2 seconds.
    std::array<Mode, 5> partials{{{hz, 1.2f * ring, 1},
                                  {hz * 2.0f, 0.6f * ring, 0.5f},
                                  {hz * 3.0f, 0.4f * ring, 0.25f},
                                  {hz * 4.16f, 0.25f * ring, 0.2f},
                                  {hz * 5.43f, 0.15f * ring, 0.1f}}};
    modes(t, at, level, 1, partials, static_cast<float>(length));
}

void padChord(Track& t, double at, double length, const std::vector<float>& notes, float cutoff, float level,
              float attack, float release) {
    float rate = t.rate();
    auto len = static_cast<float>(length);
    // Two saws a note, 0.3% either side: 440 Hz gives 438.68 and 441.32, which beat about 2.6
    // times a second. The sum is not divided by the number of notes, so bigger chords are louder.
    std::vector<Saw> saws(notes.size() * 2);
    LowPass lp1(cutoff, rate), lp2(cutoff, rate);
    event(t, at, length, [&](float s) {
        float x = 0;
        for (std::size_t i = 0; i < notes.size(); ++i)
            x += saws[2 * i].next(notes[i] * 0.997f, rate) + saws[2 * i + 1].next(notes[i] * 1.003f, rate);
        return level * lp2(lp1(x)) * swell(s, attack, release, len);
    });
}

} // namespace nn::platform::synth
