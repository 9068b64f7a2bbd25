#pragma once

// Frame times of a windowed run: how many, the mean and the 99th percentile, for the --stats report.

#include <string>
#include <vector>

namespace nn::app {

class FrameStats {
public:
    // Room for about ten minutes at 60 frames a second before the list grows.
    FrameStats();
    void add(double milliseconds);
    std::size_t count() const { return ms_.size(); }
    double mean() const;
    // Nearest rank: 99 frames in 100 took no longer. 0 without frames.
    double p99() const;
    double max() const;
    // "N frames, mean X ms (F fps), p99 Y ms, max Z ms"
    std::string report() const;

private:
    std::vector<double> ms_;
};

} // namespace nn::app
