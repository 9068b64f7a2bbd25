/*
 * Runs a small engine world and measures the track that SoundCapture mixes from its audio model. A
 * hook in the Render phase extends the track every frame, so a test changes sources or settings,
 * advances the world and then looks at the newest samples or the whole track. Levels are compared
 * as ratios to a reference, which keeps the tests free of the fallback tone's exact loudness. The
 * last test checks the same track written out as a file.
 */
#include "platform/sound/sound_capture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/audio.h"
#include "support/engine_world.h"
#include "support/samples.h"
#include "support/temp_dir.h"

namespace nn::platform {
namespace {

using nn::testing::rms;

constexpr int kRate = 8000;

// The capture of a small world, mixed once a frame as a headless run mixes it.
class Capture : public ::testing::Test {
protected:
    // Clips are registered before any source looks them up by name. The hook mixes up to the
    // engine's real time, so advancing the world is all a test needs to lengthen the track.
    void SetUp() override {
        clips.add({"probe", 30, "probe:tone"});
        clips.add({"music probe", 30, "music:probe"});
        clips.add({"blip", 0.2f, "probe:tone"});
        world.engine().addFrameHook(FramePhase::Render,
                                    [this](Engine& e) { capture.mixUntil(e.audio(), e.time().realTime); });
    }
    // The source is returned without being started, so the caller decides when its sound begins.
    SoundSource* source(const std::string& clip, bool loop) {
        SceneObject* o = world.engine().createObject(clip);
        auto* s = o->add<SoundSource>();
        s->clip = ClipRef{clip, clips.find(clip)};
        s->loop = loop;
        return s;
    }
    // The level of the last tenth of a second, after a few frames.
    double level() {
        // Twelve frames at 60 a second make 0.2 s, so the last 0.1 s, 800 samples at 8000 Hz, lies
        // wholly after the caller's change.
        world.frames(12);
        std::vector<std::int16_t> s = capture.samples();
        const std::size_t n = kRate / 10;
        return s.size() < n ? 0 : rms(s.data() + s.size() - n, n);
    }

    nn::testing::EngineWorld world;
    AudioClipLibrary clips;
    SynthRecipes recipes; // none: every probe plays the steady fallback tone
    // Must stay below world and recipes: members are built in declaration order and this one is
    // built from both.
    SoundCapture capture{world.settings, recipes, kRate, SoundCache({})};
};

TEST_F(Capture, WhatIsMixedFollowsTheModelAsTheDeviceWould) {
    AudioModel& audio = world.engine().audio();
    Settings& settings = world.settings;
    SoundSource* effect = source("probe", true);
    SoundSource* music = source("music probe", true);
    effect->play();
    // The reference for every ratio below: one effect with all volumes untouched. The check that
    // follows also keeps the division away from zero.
    const double full = level();
    ASSERT_GT(full, 1000) << "a playing source is mixed in";

    struct Step {
        const char* what;
        std::function<void()> change;
        double expected; // of the first level
    };
    // The steps run in order on shared state, and each starts from what the earlier ones left. The
    // ignoring source, for example, is heard at 1 while the listener's volume is still 0.
    const Step steps[] = {
        {"a quarter of the source's volume", [&] { effect->volume = 0.25f; }, 0.25},
        {"the listener's volume at zero",
         [&] {
             effect->volume = 1;
             audio.setListenerVolume(0);
         },
         0},
        {"a source that ignores the listener's volume", [&] { effect->ignoreListenerVolume = true; }, 1},
        {"the listener paused",
         [&] {
             effect->ignoreListenerVolume = false;
             audio.setListenerVolume(1);
             audio.setListenerPaused(true);
         },
         0},
        {"resumed, the master and the music volume at half, for an effect",
         [&] {
             // The effect was never restarted, so it must have outlived the pause. It expects 0.5
             // from the master alone; if the music volume applied too it would be 0.25. Music
             // takes both, 0.5 * 0.5 = 0.25, and the two together give 0.75 because the equal
             // tones add in step; unrelated ones would measure about 0.56.
             audio.setListenerPaused(false);
             settings.masterVolume = 0.5f;
             settings.musicVolume = 0.5f;
         },
         0.5},
        {"stopped", [&] { effect->stop(); }, 0},
        {"music, at the master and the music volume", [&] { music->play(); }, 0.25},
        {"music and the effect together", [&] { effect->play(); }, 0.75},
    };
    for (const Step& step : steps) {
        step.change();
        double ratio = level() / full;
        if (step.expected == 0)
            EXPECT_LT(ratio, 0.02) << step.what;
        else
            EXPECT_NEAR(ratio, step.expected, 0.05) << step.what;
    }
}

TEST_F(Capture, AOneShotLastsItsLengthFromWhenItStartedAndTheTrackKeepsTheRunsTime) {
    world.frames(30); // half a second of silence first
    source("blip", false)->play();
    world.tick(1);
    std::vector<std::int16_t> s = capture.samples();
    const double seconds = static_cast<double>(s.size()) / kRate;
    EXPECT_NEAR(seconds, world.engine().time().realTime, 1.0 / 60);
    // Zero in first means nothing loud found yet, which works because the track opens with
    // silence. Only the outermost loud samples count, so the tone's own zero crossings do not
    // shorten it. The blip should span about samples 4000 to 5600.
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) > 50) {
            if (!first) first = i;
            last = i;
        }
    }
    EXPECT_NEAR(static_cast<double>(first) / kRate, 0.5, 0.03);
    EXPECT_NEAR(static_cast<double>(last - first) / kRate, 0.2, 0.03);
}

TEST_F(Capture, IsWrittenAsAMonoWaveFile) {
    source("probe", true)->play();
    world.tick(0.5);
    platform::test::TempDir dir;
    std::string error;
    ASSERT_TRUE(capture.writeWav(dir.path() / "mix.wav", &error)) << error;
    std::ifstream in(dir.path() / "mix.wav", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A 44-byte header, then two bytes a sample. This is an ASSERT because the lines below index
    // into bytes.
    ASSERT_EQ(bytes.size(), 44 + capture.samples().size() * 2);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    EXPECT_EQ(std::string(bytes.data() + 8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes[22], 1) << "mono";
    EXPECT_FALSE(capture.writeWav(dir.path() / "no such folder" / "mix.wav", &error));
    EXPECT_NE(error.find("no such folder"), std::string::npos) << error;
}

} // namespace
} // namespace nn::platform
