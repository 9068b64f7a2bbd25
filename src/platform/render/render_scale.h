#pragma once

// The render scale chosen from measured frame times, for a software rasteriser, where the 3D view's
// pixels are most of a frame's cost: one step down when frames come slower than the target, one step
// up while they leave headroom, within limits. Each decision waits for a window of frames drawn at the
// scale before, so the picture does not pump.

#include <vector>

namespace nn::platform {

class RenderScaleGovernor {
public:
    struct Limits {
        float start = 0.35f;
        float lowest = 0.25f;
        float highest = 0.5f;
        float step = 0.05f;
        double targetMs = 1000.0 / 60.0; // slower than this at the 90th percentile: a step down
        double headroom = 0.7;           // faster than this share of the target: a step up
        int window = 45;                 // frames measured for each decision
    };
    RenderScaleGovernor();
    explicit RenderScaleGovernor(const Limits& limits);

    // One frame's wall time, from the start of the frame before.
    void frame(double milliseconds);
    float scale() const { return scale_; }

private:
    Limits limits_;
    float scale_;
    int settling_ = 0; // frames left out after a change: they mix the old scale and the new
    std::vector<double> times_;
};

} // namespace nn::platform
