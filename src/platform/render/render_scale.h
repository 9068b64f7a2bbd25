#pragma once

// The render scale chosen from measured frame times, for a software rasteriser, where the 3D view's
// pixels are much of a frame's cost: down when frames come slower than the target (to the largest
// scale expected to make it, four steps at most), one step up when the frame at the next scale is
// expected to make it, within limits. Each decision waits for a
// window of frames drawn at the scale before, so the picture does not pump. A window is judged by its
// typical frame: the mean with its slowest tenth left out, so the frames a busy machine holds up now
// and then cost no sharpness, while frames slow on the whole still step down.
//
// What a scale would cost comes from what the frames cost at the scales tried: a part that does not
// depend on the scale (the interface, the full-window finish, the game) and a part that grows with the
// 3D view's pixels, fitted to the latest windows at two scales. With one scale measured (or the other
// too long ago to tell) half of it is taken to grow with the pixels.

#include <array>
#include <cstdint>
#include <vector>

namespace nn::platform {

class RenderScaleGovernor {
public:
    struct Limits {
        float start = 0.5f;
        float lowest = 0.25f;
        float highest = 0.75f;
        float step = 0.05f;
        double targetMs = 1000.0 / 60.0; // a typical frame slower than this: down
        double headroom = 0.9;           // a step up when the next scale is expected within this share
        int window = 45;                 // frames measured for each decision
        int memory = 8;                  // decisions for which a window at another scale still counts
    };
    RenderScaleGovernor();
    explicit RenderScaleGovernor(const Limits& limits);

    // One frame's wall time, from the start of the frame before.
    void frame(double milliseconds);
    float scale() const { return scale_; }
    // The typical frame time expected at a scale, from the windows measured; 0 before any.
    double expectedMs(float scale) const;

private:
    struct Measured {
        float scale = 0;
        double typicalMs = 0;
        std::int64_t decision = -1; // when it was measured; -1: never
    };
    Limits limits_;
    float scale_;
    int settling_ = 0; // frames left out after a change: they mix the old scale and the new
    std::vector<double> times_;
    std::int64_t decisions_ = 0;
    Measured latest_, other_; // the last window, and the last one at another scale
};

} // namespace nn::platform
