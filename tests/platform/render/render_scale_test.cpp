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
        {"on target: stays", 15, 400, 0.5f},
        {"a little too slow: a step", 17.5, 45, 0.45f},
        {"far too slow: four steps at once", 25, 45, 0.3f},
        {"too slow for long", 25, 800, 0.25f},
        {"headroom: up to the highest", 8, 800, 0.75f},
        {"half a window is no decision", 25, 20, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderScaleGovernor g;
        EXPECT_NEAR(after(g, c.ms, c.frames), c.expected, 1e-4f);
    }
}

// A busy machine holds a frame up now and then: that costs no sharpness, frames slow on the whole do.
TEST(RenderScaleGovernor, HeldUpFramesChangeNothingFramesSlowOnTheWholeDo) {
    RenderScaleGovernor g;
    for (int i = 0; i < 45; ++i)
        g.frame(i == 10 ? 80 : 14);
    EXPECT_NEAR(g.scale(), 0.5f, 1e-4f) << "a hitch";
    for (int i = 0; i < 45; ++i)
        g.frame(i % 8 == 0 ? 60 : 14);
    EXPECT_NEAR(g.scale(), 0.5f, 1e-4f) << "one frame in eight held up four times over";
    for (int i = 0; i < 45; ++i)
        g.frame(i % 2 == 0 ? 21 : 14);
    EXPECT_NEAR(g.scale(), 0.45f, 1e-4f) << "every other frame over the target: 17.5 ms typical";
    g.frame(0);
    g.frame(-1);
    EXPECT_NEAR(g.scale(), 0.45f, 1e-4f) << "no time is no frame";
}

// Frames that cost a fixed part and a part by the 3D view's pixels, as on a software rasteriser: the
// scale climbs while the next step is expected to keep the target, and then stays, without stepping up
// into frames that are too slow and back.
TEST(RenderScaleGovernor, SettlesAtTheLargestScaleThatKeepsTheTarget) {
    struct Case {
        const char* what;
        double fixedMs, perPixelMs; // the frame at scale s: fixed + perPixel * s^2
        int heldUpEvery;            // every n-th frame takes twice as long (a busy machine); 0: none
        float expected;
    };
    const Case cases[] = {
        {"cheap pixels, costly rest", 8, 20, 0, 0.55f}, // 14.05 ms there; 0.6 would be 15.2
        {"costly pixels", 2, 60, 0, 0.45f},             // 14.15 ms; 0.5 would be 17
        {"too slow at any scale", 17, 10, 0, 0.25f},
        // Night 1 on two loaded rasteriser threads: 12.1 ms at 35%, 14.7 ms at 50%, 1 in 7 held up.
        {"as measured, on a busy machine", 9.6, 20.4, 7, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderScaleGovernor g;
        int changes = 0;
        float last = g.scale();
        for (int i = 0; i < 3000; ++i) {
            const double s = g.scale();
            const double ms = c.fixedMs + c.perPixelMs * s * s;
            g.frame(c.heldUpEvery > 0 && i % c.heldUpEvery == 0 ? 2 * ms : ms);
            if (i > 1000 && g.scale() != last) ++changes;
            last = g.scale();
        }
        EXPECT_NEAR(g.scale(), c.expected, 1e-4f);
        EXPECT_EQ(changes, 0) << "settled";
        if (c.heldUpEvery == 0) {
            EXPECT_NEAR(g.expectedMs(c.expected), c.fixedMs + c.perPixelMs * c.expected * c.expected, 0.05);
        }
    }
}

// A costly room comes into view at the highest scale: the frames are back on target within two
// windows (one step a window would take four) and stay there.
TEST(RenderScaleGovernor, ComesDownAtOnceWhenTheViewGrowsCostly) {
    RenderScaleGovernor g;
    auto frames = [&](double fixedMs, double perPixelMs, int n) {
        for (int i = 0; i < n; ++i) {
            const double s = g.scale();
            g.frame(fixedMs + perPixelMs * s * s);
        }
    };
    frames(4, 10, 600);
    ASSERT_NEAR(g.scale(), 0.75f, 1e-4f);
    frames(4, 40, 100);
    EXPECT_LE(g.scale(), 0.55f + 1e-4f);
    frames(4, 40, 1000);
    EXPECT_NEAR(g.scale(), 0.55f, 1e-4f) << "4 + 40 * 0.55^2 = 16.1 ms; 0.6 would be 18.4";
}

} // namespace
} // namespace nn::platform
