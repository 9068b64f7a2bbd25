/*
 * Plays sounds through the real mixer and measures what comes out. SDL's disk driver writes the
 * mix to a file, a frame hook passes the audio model to the output on each frame, and level()
 * turns a fresh stretch of that file into a loudness. Most tests change a source, the listener or
 * a setting and compare levels before and after. The last one listens to the whole game in the
 * same way. The driver is chosen through environment variables, which have to be set before an
 * output is opened.
 */
#include "platform/sound/mixer_audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/game_app.h"
#include "platform/scene/scene_loader.h"
#include "platform/sound/clip_synth.h"
#include "platform/sound/sound_cache.h"
#include "support/samples.h"
#include "support/temp_dir.h"
#include "support/test_world.h"

namespace nn::platform {
namespace {

using nn::testing::rms;
using ::testing::HasSubstr;

// Sets an environment variable for a test's life and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv runs, which may invalidate the pointer from
        // getenv.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would put the old value back a second time, possibly while another test relies on its
    // own.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name has to outlive this object. The callers here pass
    // string literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(MixerAudioOutputOpen, WithoutADeviceGivesNullAndOneWarning) {
    // SDL knows no driver of this name, so opening fails even on a machine that has a sound
    // device.
    ScopedEnv driver("SDL_AUDIODRIVER", "nonexistent");
    Log log;
    LogCapture logged(log);
    Settings settings;
    AudioClipLibrary clips;
    clips.add({"click", 0.12f, "click"});
    SynthRecipes recipes;
    EXPECT_EQ(MixerAudioOutput::open(log, settings, clips, recipes), nullptr);
    ASSERT_EQ(logged.lines().size(), 1u);
    EXPECT_EQ(logged.lines()[0].first, LogLevel::Warning);
    EXPECT_THAT(logged.lines()[0].second, HasSubstr("audio: no sound device ("));
    EXPECT_THAT(logged.lines()[0].second, HasSubstr("playing silent"));
}

// The disk driver writes the mixed output to a file as it plays, in real time. A level is read from a
// stretch of the file written a while after a change, once the change has had time to get there.
class CapturedOutput : public ::testing::Test {
protected:
    // Done here and not in a constructor, because a fatal assertion can only return from a void
    // function.
    void SetUp() override {
        // 30 seconds outlast a measurement, which waits at most 5. The clip of 0.05 seconds ends
        // before one is complete, so it has to loop to be heard throughout.
        clips.add({"probe", 30, "probe:tone"});
        clips.add({"music probe", 30, "music:probe"});
        clips.add({"short probe", 0.05f, "probe:tone"});
        out = MixerAudioOutput::open(world.log, world.settings, clips, recipes);
        ASSERT_NE(out, nullptr) << "the disk driver should always open";
        ASSERT_EQ(out->sampleRate(), 44100);
        world.engine().audio().setOutput(out.get());
        // The hook stays registered after the output is gone, both in TearDown and in tests that
        // swap outputs, so it checks the pointer each time.
        world.engine().addFrameHook(FramePhase::Render, [this](Engine& e) {
            if (out) out->frame(e.audio());
        });
    }
    void TearDown() override {
        // The model holds a plain pointer to the output, so it is detached before the output is
        // destroyed.
        world.engine().audio().setOutput(nullptr);
        out.reset();
    }

    SoundSource* source(const std::string& clip, bool loop) {
        SceneObject* o = world.engine().createObject(clip);
        auto* s = o->add<SoundSource>();
        s->clip = ClipRef{clip, clips.find(clip)};
        s->loop = loop;
        return s;
    }

    std::size_t captured() const {
        // Before the driver has created the file, file_size fails and returns the largest possible
        // value. The error code turns that into 0 bytes.
        std::error_code ec;
        auto size = std::filesystem::file_size(file, ec);
        return ec ? 0 : static_cast<std::size_t>(size);
    }

    // The RMS of the output after the last change, running frames meanwhile.
    double level() {
        // The driver writes through a 4096-byte stdio buffer, one mixed buffer of 2048 bytes at a time:
        // whatever was mixed before the change ends within 8192 bytes of what the file holds now.
        constexpr std::size_t kSettle = 8192;
        // 4096 bytes are 2048 samples of 16 bits.
        constexpr std::size_t kWindow = 4096;
        world.frames(1); // the change reaches the mixer
        // A sound played for the first time is made first; once made, the next frame starts it.
        out->waitForSounds();
        world.frames(1);
        // With 20480 bytes in the file, the window starts at 28672 and the wait goes on until the
        // file holds 32768.
        std::size_t from = captured() + kSettle;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (captured() < from + kWindow) {
            // A driver that has stalled must not hang the test. FAIL() cannot be used in a
            // function that returns a value, so the failure is recorded and 0 returned.
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the disk driver stopped writing";
                return 0;
            }
            // Frames go on during the wait, as in a running game. The driver writes in real time,
            // so the sleep only keeps the loop from spinning.
            world.frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::vector<std::int16_t> samples(kWindow / sizeof(std::int16_t));
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from));
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(kWindow));
        // A short read sets the fail bit, so a window that is not full is reported.
        EXPECT_TRUE(in.good());
        return rms(samples.data(), samples.size());
    }

    // The order of these members matters: file needs dir, and diskFile needs file. They are
    // destroyed in reverse, so the folder goes last, after everything that writes into it.
    test::TempDir dir;
    std::filesystem::path file = dir / "mixed.raw";
    ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv diskFile{"SDL_DISKAUDIOFILE", file.string()};
    testing::TestWorld world;
    AudioClipLibrary clips;
    SynthRecipes recipes; // none: every probe plays the steady fallback tone
    std::unique_ptr<MixerAudioOutput> out;
};

// Runs one long chain of changes on three sources and compares each level with the first one. A
// step starts from the state the previous step left, so reordering or removing one changes what
// later steps expect.
TEST_F(CapturedOutput, WhatIsHeardFollowsTheModel) {
    AudioModel& audio = world.engine().audio();
    Settings& settings = world.settings;
    SoundSource* effect = source("probe", true);
    SoundSource* music = source("music probe", true);
    SoundSource* shortLoop = source("short probe", true);
    effect->play();
    // The level at full volume is the yardstick, so the loudness of the tone itself does not
    // matter. The check below keeps the later divisions away from zero.
    double full = level();
    ASSERT_GT(full, 2000) << "a playing source is heard";

    struct Step {
        const char* what;
        std::function<void()> change;
        double expected; // of the first level
    };
    // The expected values show which volumes apply. With master and music at half, the effect is
    // at 0.5 and not 0.25, so the music volume does not touch it. The music step later gives 0.5
    // with the effects volume at a quarter, so that one does not touch music.
    const Step steps[] = {
        {"a quarter of the source's volume", [&] { effect->volume = 0.25f; }, 0.25},
        {"the listener's volume at zero",
         [&] {
             // Back to full, so the silence can only come from the listener's volume.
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
        {"a source that ignores the pause", [&] { effect->ignoreListenerPause = true; }, 1},
        {"resumed, the master and the music volume at half, for an effect",
         [&] {
             effect->ignoreListenerPause = false;
             audio.setListenerPaused(false);
             settings.masterVolume = 0.5f;
             settings.musicVolume = 0.5f;
         },
         0.5},
        {"the effects volume at a quarter",
         [&] {
             // musicVolume stays at 0.5 here, and the music step further down relies on that.
             settings.masterVolume = 1;
             settings.effectsVolume = 0.25f;
         },
         0.25},
        {"stopped", [&] { effect->stop(); }, 0},
        {"music, at the music volume", [&] { music->play(); }, 0.5},
        {"its object destroyed", [&] { world.engine().destroy(&music->object()); }, 0},
        {"a short clip, looping",
         [&] {
             // Full level is expected from the short clip, so the loop may not leave audible gaps,
             // which would lower the RMS.
             settings.effectsVolume = 1;
             shortLoop->play();
         },
         1},
        {"stopped while the output was not told",
         [&] {
             // With no output attached, nobody is told about the stop. The output has to notice on
             // a later frame that the source no longer plays.
             audio.setOutput(nullptr);
             shortLoop->stop();
             audio.setOutput(out.get());
         },
         0},
    };
    for (const Step& step : steps) {
        step.change();
        double ratio = level() / full;
        // Silence gets a tighter limit of its own: a tolerance of 0.05 around zero would let a
        // faint sound through.
        if (step.expected == 0)
            EXPECT_LT(ratio, 0.02) << step.what;
        else
            EXPECT_NEAR(ratio, step.expected, 0.05) << step.what;
    }
    // By now every source is stopped or destroyed, and each has to have given its voice back.
    EXPECT_EQ(out->voiceCount(), 0);
}

TEST_F(CapturedOutput, ASoundStartedWhileThePlayerIsPausedWaitsForTheResume) {
    AudioModel& audio = world.engine().audio();
    audio.setListenerPaused(true);
    SoundSource* effect = source("probe", false);
    effect->play();
    // The sound does not loop, so being heard after the resume shows that the start was held back
    // and not lost.
    EXPECT_LT(level(), 50);
    audio.setListenerPaused(false);
    EXPECT_GT(level(), 2000);
}

TEST_F(CapturedOutput, EffectsAreMadeAheadAndMusicWhenFirstPlayed) {
    // Sounds are made in the background. Once this returns, whatever was going to be made ahead is
    // finished, so a missing music clip was really left out.
    out->waitForSounds();
    EXPECT_TRUE(out->made("probe"));
    EXPECT_TRUE(out->made("short probe"));
    EXPECT_FALSE(out->made("music probe")) << "music nobody plays is not made";
    SoundSource* music = source("music probe", false);
    music->play();
    EXPECT_GT(level(), 2000) << "heard once made";
    EXPECT_TRUE(out->made("music probe"));
}

TEST_F(CapturedOutput, MadeSoundsAreKeptInTheCacheFolderAndReadBack) {
    world.engine().audio().setOutput(nullptr);
    // The first output has to be closed before the next one opens, because a second one is refused
    // while it exists.
    out.reset();
    const std::filesystem::path cache = dir / "cache";
    out = MixerAudioOutput::open(world.log, world.settings, clips, recipes, cache);
    ASSERT_NE(out, nullptr);
    world.engine().audio().setOutput(out.get());
    SoundSource* music = source("music probe", true);
    music->play();
    // level() waits until the sound is made, so the cache is read only after that.
    const double heard = level();
    EXPECT_GT(heard, 2000);
    const AudioClip& clip = *clips.find("music probe");
    SoundCache kept(cache);
    auto samples = kept.read(clip, out->sampleRate());
    ASSERT_TRUE(samples.has_value()) << "the music was kept";
    // Exact equality holds only if the same recipes, clip and sample rate give the same samples
    // each time, and if the cache keeps them without loss.
    EXPECT_EQ(*samples, synthesizeClip(recipes, clip, out->sampleRate()));

    // A second start reads what the first kept: the same sound, at the same level.
    world.engine().audio().setOutput(nullptr);
    out.reset();
    out = MixerAudioOutput::open(world.log, world.settings, clips, recipes, cache);
    ASSERT_NE(out, nullptr);
    world.engine().audio().setOutput(out.get());
    music->stop();
    music->play();
    EXPECT_NEAR(level() / heard, 1, 0.05);
}

TEST_F(CapturedOutput, ASecondOutputIsRefusedWithOneWarning) {
    // The output from SetUp is still open. Clearing the log leaves only what the second attempt
    // says.
    world.logged.clear();
    EXPECT_EQ(MixerAudioOutput::open(world.log, world.settings, clips, recipes), nullptr);
    ASSERT_EQ(world.logged.lines().size(), 1u);
    EXPECT_THAT(world.logged.lines()[0].second, HasSubstr("playing silent"));
}

TEST(GameSound, TheMenuMusicIsHeardOnceTheGameTurnsSoundOn) {
    test::TempDir dir;
    std::filesystem::path file = dir / "mixed.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv diskFile("SDL_DISKAUDIOFILE", file.string());
    app::AppOptions options;
    // The cache lands in this folder, which is how the end of the test can find the kept sounds.
    options.dataDir = dir / "data";
    options.scenesDir = NINENIGHTS_SCENES_DIR;
    app::GameApp game(options);
    std::string error;
    ASSERT_TRUE(game.start(&error)) << error;
    game.enableSound();
    // The music is made when it starts playing, in the background: it is heard a little later.
    std::vector<std::int16_t> samples(2048);
    const std::size_t window = samples.size() * sizeof(std::int16_t);
    std::size_t from = 0;
    double loudest = 0;
    std::error_code ec;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stops at the first window louder than 300 and gives up after 10 seconds.
    while (loudest <= 300 && std::chrono::steady_clock::now() < deadline) {
        game.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The position carries over between passes, so each full window is read once and an
        // unfinished one waits for the next pass.
        for (; from + window <= std::filesystem::file_size(file, ec); from += window) {
            std::ifstream in(file, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(from));
            in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(window));
            if (in.good()) loudest = std::max(loudest, rms(samples.data(), samples.size()));
        }
    }
    EXPECT_GT(loudest, 300) << "no music in " << from << " bytes captured";
    // Kept for the next start, in the run's own folder.
    std::size_t kept = 0;
    // With the error code, a missing folder gives an empty walk instead of an exception, and the
    // count of 0 then fails the check below.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "data" / "cache" / "sounds", ec))
        kept += e.path().extension() == ".pcm";
    EXPECT_GT(kept, 0u);
}

} // namespace
} // namespace nn::platform
