#pragma once

#include "platform/sound/clip_synth.h"

namespace nn::game {

// Every sound of the game, made in code from its clip's synth tag ("baby:cry", "music:gameplay",
// "door"...), so the game ships no audio files.
void registerSoundRecipes(platform::SynthRecipes& recipes);

} // namespace nn::game
