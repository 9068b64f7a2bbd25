/*
 * Stores one number per frame and works out each figure only when asked, so add stays cheap during
 * the run and report costs a pass or more over the list for each figure.
 */
#include "app/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace nn::app {

FrameStats::FrameStats() {
    ms_.reserve(36000);
}

void FrameStats::add(double milliseconds) {
    ms_.push_back(milliseconds);
}

double FrameStats::mean() const {
    if (ms_.empty()) return 0;
    return std::accumulate(ms_.begin(), ms_.end(), 0.0) / static_cast<double>(ms_.size());
}

double FrameStats::p99() const {
    if (ms_.empty()) return 0;
    std::vector<double> sorted = ms_;
    // Ranks count from one and indexes from zero: 150 frames give ceil(148.5) = 149, so index 148,
    // and a single frame gives index 0.
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size()))) - 1;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
    return sorted[rank];
}

double FrameStats::max() const {
    return ms_.empty() ? 0 : *std::max_element(ms_.begin(), ms_.end());
}

std::string FrameStats::report() const {
    char buf[160];
    const double m = mean();
    std::snprintf(buf, sizeof buf, "%zu frames, mean %.2f ms (%.1f fps), p99 %.2f ms, max %.2f ms", count(),
                  m, m > 0 ? 1000.0 / m : 0.0, p99(), max());
    return buf;
}

} // namespace nn::app
