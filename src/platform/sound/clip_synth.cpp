#include "platform/sound/clip_synth.h"

#include <algorithm>
#include <cmath>

#include "platform/sound/speech.h"
#include "platform/sound/synth_kit.h"

namespace nn::platform {

using synth::sine;
using synth::Track;

namespace {

constexpr double kMaxSeconds = 600;

// Anything else: whole cycles of a soft tone over the clip, so it starts and ends at zero and loops
// without a click.
void neutralTone(Track& t) {
    double n = static_cast<double>(t.size());
    double cycles = std::max(1.0, std::round(440.0 * n / t.rate()));
    for (std::size_t i = 0; i < t.size(); ++i) {
        double p = cycles * static_cast<double>(i) / n;
        t.s[i] = sine(p) + 0.15f * sine(2 * p);
    }
}

// To 16 bits at the recipe's peak. A one-shot gets short fades so a cut-off tail never clicks.
std::vector<std::int16_t> finish(Track& t, float peak) {
    std::size_t n = t.size();
    if (!t.loops()) {
        std::size_t in = std::min(n / 2, static_cast<std::size_t>(t.rate() * 0.0005f));
        std::size_t out = std::min(n / 4, static_cast<std::size_t>(t.rate() * 0.02f));
        for (std::size_t i = 0; i < in; ++i)
            t.s[i] *= static_cast<float>(i) / static_cast<float>(in);
        for (std::size_t i = 0; i < out; ++i)
            t.s[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
    }
    float max = 0;
    for (float v : t.s)
        max = std::max(max, std::abs(v));
    float gain = max > 0 ? peak * 32767 / max : 0;
    std::vector<std::int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(std::nearbyint(t.s[i] * gain), -32767.0f, 32767.0f));
    return out;
}

// A recorded voice, as from an old tape: the words said by the machine's speech synthesiser, narrowed
// to a small speaker's band, with hiss and the odd crackle. Without a synthesiser, a murmur of
// syllables as long as the words would take: the captions carry them.
void recordedVoice(Track& t, std::string_view words) {
    const float rate = t.rate();
    std::vector<float> voice = speak(words, static_cast<int>(rate));
    const std::size_t lead = t.sampleAt(0.35);
    if (!voice.empty()) {
        for (std::size_t i = 0; i < voice.size() && lead + i < t.size(); ++i)
            t.s[lead + i] = voice[i];
    } else {
        synth::Noise rng(0x5EEC);
        double at = 0.35;
        const double end =
            std::min<double>(t.seconds() - 0.3, 0.35 + 0.065 * static_cast<double>(words.size()));
        while (at < end) {
            const float length = rng.range(0.12f, 0.26f);
            const float hz = rng.range(105, 150);
            synth::Phasor phase;
            synth::Resonator mouth(rng.range(500, 900), 3, rate);
            synth::event(t, at, length, [&](float x) {
                const double ph = phase.next(hz * (1 - 0.1f * x / length), rate);
                const float buzz = static_cast<float>(2 * (ph - std::floor(ph)) - 1);
                return mouth.band(buzz) * synth::swell(x, 0.02f, 0.06f, length);
            });
            at += length + (rng.uniform() < 0.2f ? rng.range(0.2f, 0.4f) : rng.range(0.02f, 0.06f));
        }
    }
    synth::highPass(t, 280);
    synth::LowPass low1(3200, rate), low2(3200, rate);
    synth::Noise hiss(0x7A9E);
    for (float& v : t.s) {
        float crackle = hiss.uniform() < 0.0004f ? hiss.white() * 0.5f : 0;
        v = low2(low1(v)) + 0.012f * hiss.white() + crackle * 0.3f;
    }
}

} // namespace

bool isLoopingSynth(const SynthRecipes& recipes, std::string_view synth) {
    const SynthRecipe* r = recipes.find(synth);
    return r && r->loops;
}

std::vector<std::int16_t> synthesizeClip(const SynthRecipes& recipes, const AudioClip& clip, int sampleRate) {
    double seconds = clip.duration;
    if (!(seconds > 0) || sampleRate <= 0) return {};
    seconds = std::min(seconds, kMaxSeconds);
    auto n = static_cast<std::size_t>(std::lround(seconds * sampleRate));
    if (clip.synth.starts_with("speech:")) {
        Track voice(n, sampleRate, false);
        if (n == 0) return {};
        recordedVoice(voice, std::string_view(clip.synth).substr(7));
        return finish(voice, 0.75f);
    }
    const SynthRecipe* recipe = recipes.find(clip.synth);
    // The fallback tone is whole cycles: it needs no fades and loops cleanly whatever the clip is for.
    Track t(n, sampleRate, !recipe || recipe->loops);
    if (n == 0) return {};
    if (recipe && recipe->render) {
        recipe->render(t);
        return finish(t, recipe->peak);
    }
    neutralTone(t);
    return finish(t, 0.3f);
}

} // namespace nn::platform
