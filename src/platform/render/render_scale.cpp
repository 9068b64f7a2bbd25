/*
 * Gathers frame times into a window, takes their 90th percentile and moves the scale one step
 * down, one step up or not at all. After a change a few frames are dropped before the next window
 * fills.
 */
#include "platform/render/render_scale.h"

#include <algorithm>
#include <cmath>

namespace nn::platform {

namespace {
constexpr int kSettleFrames = 5;
}

RenderScaleGovernor::RenderScaleGovernor() : RenderScaleGovernor(Limits{}) {}

RenderScaleGovernor::RenderScaleGovernor(const Limits& limits)
    : limits_(limits), scale_(std::clamp(limits.start, limits.lowest, limits.highest)) {
    times_.reserve(static_cast<std::size_t>(std::max(limits_.window, 1)));
}

void RenderScaleGovernor::frame(double milliseconds) {
    // Written as a negation so that NaN is refused along with zero and negative times.
    if (!(milliseconds > 0)) return;
    if (settling_ > 0) {
        --settling_;
        return;
    }
    times_.push_back(milliseconds);
    if (static_cast<int>(times_.size()) < std::max(limits_.window, 1)) return;
    // Nearest rank, counted from zero: 45 times give ceil(40.5) - 1 = 40, the 41st smallest.
    const auto rank = static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(times_.size()))) - 1;
    std::nth_element(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(rank), times_.end());
    const double p90 = times_[rank];
    times_.clear();
    float next = scale_;
    if (p90 > limits_.targetMs)
        next = scale_ - limits_.step;
    else if (p90 < limits_.targetMs * limits_.headroom)
        next = scale_ + limits_.step;
    next = std::clamp(next, limits_.lowest, limits_.highest);
    if (std::abs(next - scale_) > 1e-6f) {
        scale_ = next;
        settling_ = kSettleFrames;
    }
}

} // namespace nn::platform
