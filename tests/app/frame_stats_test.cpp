/*
 * Checks the frame time summary on three sets of samples: none, an even spread and one spike.
 */
#include "app/frame_stats.h"

#include <gtest/gtest.h>

namespace nn::app {
namespace {

TEST(FrameStats, MeanAndNearestRankPercentile) {
    FrameStats none;
    EXPECT_EQ(none.count(), 0u);
    EXPECT_EQ(none.p99(), 0);
    EXPECT_EQ(none.report(), "0 frames, mean 0.00 ms (0.0 fps), p99 0.00 ms, max 0.00 ms");

    FrameStats hundred;
    // Added slowest first, so p99 cannot rely on arrival order.
    for (int ms = 100; ms >= 1; --ms)
        hundred.add(ms);
    EXPECT_DOUBLE_EQ(hundred.mean(), 50.5);
    EXPECT_EQ(hundred.p99(), 99) << "99 of the 100 took no longer";
    EXPECT_EQ(hundred.max(), 100);

    // The 99th percentile is the 198th of 200 sorted values, 10; the mean is (199 * 10 + 500) /
    // 200 = 12.45.
    FrameStats spike;
    for (int i = 0; i < 199; ++i)
        spike.add(10);
    spike.add(500);
    EXPECT_EQ(spike.p99(), 10) << "one slow frame in 200 stays out of the 99th percentile";
    EXPECT_EQ(spike.report(), "200 frames, mean 12.45 ms (80.3 fps), p99 10.00 ms, max 500.00 ms");
}

} // namespace
} // namespace nn::app
