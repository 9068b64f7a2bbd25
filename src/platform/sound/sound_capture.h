#pragma once

// What a run would have sounded like, without a sound device: the audio model's playing sources mixed
// into one mono track, each from its clip's made samples at the place and the volume the model gives it,
// with the settings' volumes, summed and clipped as the mixer sums and clips them. A headless run keeps
// it as a WAV file, to be listened to or measured.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/audio.h"
#include "platform/sound/clip_synth.h"
#include "platform/sound/sound_cache.h"

namespace nn::platform {

struct Settings;

class SoundCapture {
public:
    // The settings and the recipes must outlive the capture. Made sounds are read from and kept in the
    // cache, as the sound device's are.
    SoundCapture(const Settings& settings, const SynthRecipes& recipes, int sampleRate, SoundCache cache);

    // Mixes what plays now from the end of the track so far up to the run time `until` (seconds): once a
    // frame, after the model has advanced, so that each source's playback time is the end of its span.
    void mixUntil(const AudioModel& model, double until);

    int sampleRate() const { return rate_; }
    // The mix so far, clipped to 16 bits.
    std::vector<std::int16_t> samples() const;
    // 16-bit mono PCM; false with a reason when the file cannot be written.
    bool writeWav(const std::filesystem::path& file, std::string* error) const;

private:
    const std::vector<std::int16_t>& samplesOf(const AudioClip& clip);

    const Settings& settings_;
    const SynthRecipes& recipes_;
    int rate_;
    SoundCache cache_;
    std::map<std::string, std::vector<std::int16_t>> made_; // by synth tag and duration
    std::vector<float> mix_;                                // in units of full scale
};

} // namespace nn::platform
