/*
 * Feeds a render scale governor runs of made-up frame times and checks the scale it settles on:
 * from 0.35 in steps of 0.05, held between 0.25 and 0.5.
 */
#include "platform/render/render_scale.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nn::platform {
namespace {

// Frames of one length, window by window (each change lets a few frames settle first).
float after(RenderScaleGovernor& g, double ms, int frames) {
    for (int i = 0; i < frames; ++i)
        g.frame(ms);
    return g.scale();
}

TEST(RenderScaleGovernor, StepsDownWhenSlowUpWithHeadroomAndStaysWithin) {
    struct Case {
        const char* what;
        double ms;
        int frames;
        float expected;
    };
    const Case cases[] = {
        {"on target: stays", 15, 400, 0.35f},
        {"too slow: a step per window, down to the lowest", 25, 45, 0.30f},
        {"too slow for long", 25, 400, 0.25f},
        {"headroom: up to the highest", 8, 400, 0.5f},
        {"half a window is no decision", 25, 20, 0.35f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderScaleGovernor g;
        // Each case has its own governor, so no scale or half-filled window carries over.
        EXPECT_NEAR(after(g, c.ms, c.frames), c.expected, 1e-4f);
    }
}

TEST(RenderScaleGovernor, OneSlowFrameInAWindowChangesNothingButATenthDoes) {
    RenderScaleGovernor g;
    for (int i = 0; i < 45; ++i)
        g.frame(i == 10 ? 80 : 14);
    EXPECT_NEAR(g.scale(), 0.35f, 1e-4f) << "a hitch";
    // Frames 0, 9, 18, 27 and 36 are slow: 5 of 45, about 11%, enough for one step, where 1 in 45
    // above was not.
    for (int i = 0; i < 45; ++i)
        g.frame(i % 9 == 0 ? 30 : 14);
    EXPECT_NEAR(g.scale(), 0.30f, 1e-4f) << "one frame in nine over the target";
    g.frame(0);
    g.frame(-1);
    EXPECT_NEAR(g.scale(), 0.30f, 1e-4f) << "no time is no frame";
}

} // namespace
} // namespace nn::platform
