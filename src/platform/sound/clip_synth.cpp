#include "platform/sound/clip_synth.h"

#include <algorithm>
#include <cmath>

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
