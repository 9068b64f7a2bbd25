#pragma once

// Plays the audio model through SDL2_mixer. The model stays the truth: once a frame the output makes the
// mixer's channels match what the model says plays, how loud, and whether it is paused.

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/core/audio.h"
#include "platform/sound/clip_synth.h"

namespace nn::platform {

class Log;
struct Settings;

class MixerAudioOutput final : public AudioOutput {
public:
    // Opens the sound device (SDL_AUDIODRIVER picks the driver). The clips' samples are made with the
    // recipes on a thread of the output's own: the library's effects at once, music and any other clip
    // when a source first plays it (it then starts a little late: part-way in, if it is a one-shot).
    // With a cache folder, made sounds are kept there and read back by the next start. Null, after one
    // warning line, when no device can be opened or another output already has it. The log, the
    // settings and the recipes must outlive the output; its volumes follow the settings as they change.
    static std::unique_ptr<MixerAudioOutput> open(Log& log, const Settings& settings,
                                                  const AudioClipLibrary& clips, const SynthRecipes& recipes,
                                                  const std::filesystem::path& cacheFolder = {});
    // Halts every sound and closes the device; take it off the model first.
    ~MixerAudioOutput() override;
    MixerAudioOutput(const MixerAudioOutput&) = delete;
    MixerAudioOutput& operator=(const MixerAudioOutput&) = delete;

    // Stops are carried out at once; starts wait for frame(), which sees the listener's state.
    void started(const SoundSource& source) override;
    void stopped(const SoundSource& source) override;
    void frame(const AudioModel& model) override;

    int sampleRate() const;
    // Mixer channels following a source now.
    int voiceCount() const;
    // Blocks until every sound asked for so far is made.
    void waitForSounds();
    // Whether the library clip of that name has its samples yet.
    bool made(std::string_view clip) const;

private:
    struct Impl;
    explicit MixerAudioOutput(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace nn::platform
