#pragma once

// Spoken words for clips made in code: the machine's speech synthesiser (espeak-ng, when it is there)
// says the text into a file of its own, read back at the asked rate.

#include <string_view>
#include <vector>

namespace nn::platform {

// Samples in -1..1 at sampleRate; empty when there is no synthesiser or it fails.
std::vector<float> speak(std::string_view text, int sampleRate);

} // namespace nn::platform
