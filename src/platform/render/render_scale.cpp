#include "platform/render/render_scale.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace nn::platform {

namespace {
constexpr int kSettleFrames = 5;
constexpr float kMostStepsDown = 4;
} // namespace

RenderScaleGovernor::RenderScaleGovernor() : RenderScaleGovernor(Limits{}) {}

RenderScaleGovernor::RenderScaleGovernor(const Limits& limits)
    : limits_(limits), scale_(std::clamp(limits.start, limits.lowest, limits.highest)) {
    times_.reserve(static_cast<std::size_t>(std::max(limits_.window, 1)));
}

double RenderScaleGovernor::expectedMs(float scale) const {
    if (latest_.decision < 0) return 0;
    const double s2 = static_cast<double>(scale) * scale;
    const double l2 = static_cast<double>(latest_.scale) * latest_.scale;
    if (other_.decision >= 0 && decisions_ - other_.decision <= limits_.memory) {
        // t = fixed + perPixel * s^2 through both windows.
        const double o2 = static_cast<double>(other_.scale) * other_.scale;
        const double perPixel = (latest_.typicalMs - other_.typicalMs) / (l2 - o2);
        if (perPixel > 0) return std::max(latest_.typicalMs + perPixel * (s2 - l2), 0.0);
    }
    // Half of it fixed, until a second scale tells.
    return latest_.typicalMs * (0.5 + 0.5 * s2 / l2);
}

void RenderScaleGovernor::frame(double milliseconds) {
    if (!(milliseconds > 0)) return;
    if (settling_ > 0) {
        --settling_;
        return;
    }
    times_.push_back(milliseconds);
    if (static_cast<int>(times_.size()) < std::max(limits_.window, 1)) return;
    const auto kept = static_cast<std::ptrdiff_t>(std::ceil(0.9 * static_cast<double>(times_.size())));
    std::nth_element(times_.begin(), times_.begin() + (kept - 1), times_.end());
    const double typicalMs =
        std::accumulate(times_.begin(), times_.begin() + kept, 0.0) / static_cast<double>(kept);
    times_.clear();
    ++decisions_;
    if (latest_.decision >= 0 && std::abs(latest_.scale - scale_) > 1e-6f) other_ = latest_;
    latest_ = {scale_, typicalMs, decisions_};
    float next = scale_;
    if (typicalMs > limits_.targetMs) {
        // Down at once to the largest scale expected to make it, a few steps at most: frames that
        // grow slow when a costly room comes into view should not stay slow for a window per step.
        next = scale_ - limits_.step;
        while (next - limits_.step > limits_.lowest - 1e-6f &&
               next - limits_.step > scale_ - kMostStepsDown * limits_.step - 1e-6f &&
               expectedMs(next) > limits_.targetMs)
            next -= limits_.step;
    } else if (expectedMs(scale_ + limits_.step) < limits_.targetMs * limits_.headroom)
        next = scale_ + limits_.step;
    next = std::clamp(next, limits_.lowest, limits_.highest);
    if (std::abs(next - scale_) > 1e-6f) {
        scale_ = next;
        settling_ = kSettleFrames;
    }
}

} // namespace nn::platform
