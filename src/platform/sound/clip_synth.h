#pragma once

// Every sound of the game is made in code from its clip's synth tag, so the game ships no audio files.

#include <cstdint>
#include <vector>

#include "platform/core/audio.h"

namespace nn::platform {

// Mono signed 16-bit samples at sampleRate, exactly round(duration × sampleRate) of them (durations are
// capped at ten minutes; none, negative or not a number give no samples). The same clip always gives
// the same samples. Sounds that the game loops (music, crying, laughing, breathing, water, footsteps)
// join seamlessly end to start. An unknown tag gives a soft steady tone, which loops cleanly too.
std::vector<std::int16_t> synthesizeClip(const AudioClip& clip, int sampleRate);

// Whether a tag names a sound made for looping; unknown tags are not.
bool isLoopingSynth(std::string_view synth);

} // namespace nn::platform
