/*
 * Reduces raw samples to loudness figures on their own integer scale; both give 0 for no samples.
 */
#pragma once

// Measures of 16-bit sound samples for the audio tests.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace nn::testing {

inline double rms(const std::int16_t* s, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// Returned as int because a sample of -32768 gives 32768, one above the 16-bit maximum.
inline int peak(const std::vector<std::int16_t>& s) {
    int p = 0;
    for (std::int16_t v : s)
        p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

} // namespace nn::testing
