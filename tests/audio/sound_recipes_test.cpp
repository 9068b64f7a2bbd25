/*
 * Synthesizes sounds from the registered recipes and checks the 16-bit samples for length,
 * loudness, smooth looping and repeatability. Two tests run over every clip listed in the game's
 * scene library, read from a directory fixed at build time; the other two use made-up clips for
 * edge cases and the fallback tone. All of them share one recipe table, filled on first use.
 */
#include "audio/sound_recipes.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/scene/scene_loader.h"
#include "platform/sound/clip_synth.h"
#include "support/samples.h"

namespace nn::game {
namespace {

using platform::AudioClip;
using platform::SceneLibrary;
using platform::SynthRecipes;
using testing::peak;
using testing::rms;

const SynthRecipes& recipes() {
    static const SynthRecipes all = [] {
        SynthRecipes r;
        registerSoundRecipes(r);
        return r;
    }();
    return all;
}

// Clips are copied out because the library is local and ends with this function. A failed open is
// reported with EXPECT, since ASSERT cannot be used in a function that returns a value; the list
// then comes back empty.
std::vector<AudioClip> gameClips() {
    std::string error;
    auto library = SceneLibrary::open(NINENIGHTS_SCENES_DIR, &error);
    EXPECT_TRUE(library.has_value()) << error;
    std::vector<AudioClip> clips;
    if (library)
        for (const auto& [name, clip] : library->clips().all())
            clips.push_back(clip);
    return clips;
}

TEST(ClipSynth, EveryGameClipHasItsLengthIsHeardAndDoesNotClip) {
    constexpr int kRate = 44100;
    std::vector<AudioClip> clips = gameClips();
    ASSERT_FALSE(clips.empty());
    for (const AudioClip& clip : clips) {
        SCOPED_TRACE(clip.name + " (" + clip.synth + ")");
        std::vector<std::int16_t> s = synthesizeClip(recipes(), clip, kRate);
        ASSERT_EQ(s.size(), static_cast<std::size_t>(std::lround(clip.duration * kRate)));
        EXPECT_GT(rms(s.data(), s.size()), 300) << "silent";
        EXPECT_LT(peak(s), 32767) << "clips";
        if (isLoopingSynth(recipes(), clip.synth)) {
            // Across the loop point the sound must bend no more sharply than it does anywhere inside:
            // a click is a jump that a smooth sound never makes from one sample to the next.
            auto bend = [&](std::size_t i) {
                std::size_t n = s.size();
                return static_cast<double>(s[(i + 2) % n]) - 2.0 * s[(i + 1) % n] + s[i % n];
            };
            double sum = 0;
            for (std::size_t i = 0; i + 2 < s.size(); ++i)
                sum += bend(i) * bend(i);
            double typical = std::sqrt(sum / static_cast<double>(s.size() - 2));
            // Only the last two positions wrap: n-2 reads samples n-2, n-1 and 0, and n-1 reads
            // n-1, 0 and 1. The added 50 keeps the limit from shrinking to almost nothing for very
            // smooth clips.
            for (std::size_t i = s.size() - 2; i < s.size(); ++i)
                EXPECT_LE(std::abs(bend(i)), 6 * typical + 50) << "clicks where it loops";
        }
    }
}

TEST(ClipSynth, EachGameClipIsTheSameEveryTimeAndItsOwnSound) {
    // A low rate keeps this quick; the sounds are made the same way at any rate.
    constexpr int kRate = 11025;
    for (const AudioClip& clip : gameClips()) {
        SCOPED_TRACE(clip.name + " (" + clip.synth + ")");
        std::vector<std::int16_t> once = synthesizeClip(recipes(), clip, kRate);
        EXPECT_EQ(once, synthesizeClip(recipes(), clip, kRate));
        // Name and duration stay the same, so a difference can only come from the tag.
        EXPECT_NE(once, synthesizeClip(recipes(), {clip.name, clip.duration, "no such sound"}, kRate))
            << "the tag falls through to the fallback tone";
    }
}

TEST(ClipSynth, LengthFollowsDurationAndRate) {
    struct Case {
        float duration;
        int rate;
        const char* synth;
        std::size_t samples;
    };
    // Expected counts are duration times rate, rounded: 0.0001 s at 44100 is 4.41, so 4 samples. A
    // zero, negative or NaN duration, or a zero rate, gives an empty result.
    const Case cases[] = {
        {0.12f, 44100, "click", 5292},
        {1.0f / 3, 48000, "knock", 16000},
        {2.5f, 22050, "baby:cry", 55125},
        {0.0001f, 44100, "thunder", 4},
        {0, 44100, "click", 0},
        {-1, 44100, "click", 0},
        {std::numeric_limits<float>::quiet_NaN(), 44100, "click", 0},
        {1, 0, "click", 0},
        {1e9f, 100, "whatever", 60000}, // capped at ten minutes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.synth) + " " + std::to_string(c.duration) + " s at " +
                     std::to_string(c.rate));
        EXPECT_EQ(synthesizeClip(recipes(), {"x", c.duration, c.synth}, c.rate).size(), c.samples);
    }
}

TEST(ClipSynth, AnUnknownTagGivesASoftSteadyTone) {
    std::vector<std::int16_t> s = synthesizeClip(recipes(), {"x", 1, "not:a:sound"}, 44100);
    ASSERT_EQ(s.size(), 44100u);
    // 16384 is half of full scale.
    EXPECT_LT(peak(s), 16384);
    double first = rms(s.data(), s.size() / 2);
    double second = rms(s.data() + s.size() / 2, s.size() / 2);
    EXPECT_GT(first, 1000);
    // Comparing the loudness of the two halves catches a tone that fades or swells by more than
    // about two percent.
    EXPECT_NEAR(first / second, 1, 0.02);
}

} // namespace
} // namespace nn::game
