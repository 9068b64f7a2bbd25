#include "platform/sound/speech.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sound/clip_synth.h"
#include "support/samples.h"
#include "support/temp_dir.h"

namespace nn::platform {
namespace {

constexpr int kSpeechRate = 16000;
const AudioClip kDiary{"diary", 6, "speech:The horse was rocking again when I came in."};

double level(const std::vector<std::int16_t>& s, double from, double to) {
    auto a = static_cast<std::size_t>(from * kSpeechRate), b = static_cast<std::size_t>(to * kSpeechRate);
    return nn::testing::rms(s.data() + a, b - a);
}

// A recorded voice lasts its clip's length and is heard through its words, with only the tape's hiss
// before and after them, whether the machine's synthesiser speaks them or they are murmured without one.
TEST(RecordedVoice, FillsItsClipWithOrWithoutASpeechSynthesiser) {
    SynthRecipes none;
    std::vector<std::int16_t> spoken = synthesizeClip(none, kDiary, kSpeechRate);
    std::vector<std::int16_t> murmured;
    {
        platform::test::TempDir empty;
        std::optional<std::string> path;
        if (const char* p = std::getenv("PATH")) path = p;
        ::setenv("PATH", empty.path().c_str(), 1);
        EXPECT_TRUE(speak("Nobody is there.", kSpeechRate).empty()) << "no synthesiser on the path";
        murmured = synthesizeClip(none, kDiary, kSpeechRate);
        if (path) ::setenv("PATH", path->c_str(), 1);
    }
    for (const auto* s : {&spoken, &murmured}) {
        ASSERT_EQ(s->size(), static_cast<std::size_t>(6 * kSpeechRate));
        const double words = level(*s, 0.5, 3.0);
        EXPECT_GT(words, 1000) << "heard";
        // Only the tape's hiss before and after the words.
        EXPECT_LT(level(*s, 0, 0.3), words / 3) << "a breath before the words";
        EXPECT_LT(level(*s, 5.5, 6.0), words / 3) << "and the tape running on after them";
        EXPECT_LE(nn::testing::peak(*s), 32767 * 0.76);
    }
    EXPECT_EQ(synthesizeClip(none, kDiary, kSpeechRate), spoken) << "the same every time";
}

} // namespace
} // namespace nn::platform
