#pragma once

// Clips made in code: a clip's synth tag names a recipe that renders its samples with the synthesis kit
// (synth_kit.h). The engine holds no recipes of its own; the game registers its sounds at start-up.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/audio.h"
#include "platform/core/named_library.h"

namespace nn::platform {

namespace synth {
class Track;
}

struct SynthRecipe {
    void (*render)(synth::Track&) = nullptr;
    float peak = 0.6f;  // of full scale, after normalising
    bool loops = false; // made to loop: its end joins its start seamlessly
};

// By synth tag.
using SynthRecipes = NamedLibrary<SynthRecipe>;

// Mono signed 16-bit samples at sampleRate, exactly round(duration × sampleRate) of them (durations are
// capped at ten minutes; none, negative or not a number give no samples). The same clip always gives
// the same samples. An unknown tag gives a soft steady tone, which loops cleanly.
std::vector<std::int16_t> synthesizeClip(const SynthRecipes& recipes, const AudioClip& clip, int sampleRate);

// Whether a tag names a sound made for looping; unknown tags are not.
bool isLoopingSynth(const SynthRecipes& recipes, std::string_view synth);

} // namespace nn::platform
