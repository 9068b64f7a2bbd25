// The game's whole windowed frame at 1280x720, as its window loop runs it: the controls read, the
// engine's frame, the scene with every full-window pass, the interface, and the frame presented. With
// a display (DISPLAY set, Xvfb say) it presents through X, as a player's window does; without one
// through SDL's offscreen driver, which skips the copy to the screen. Run it alone
// (--benchmark_filter=BM_WindowedFrame) under X: the render benchmarks pick the offscreen driver for
// the whole process. Set LP_NUM_THREADS to pin Mesa's rasteriser threads.
//
// 120 warm-up frames run first (the driver compiles its shader variants on first use), then 600 timed
// frames of the first level, each at 1/60 s of game time (NINENIGHTS_BENCH_WARMUP and
// NINENIGHTS_BENCH_FRAMES change the two, for a run under callgrind, say, with LP_NUM_THREADS=0 so the
// rasteriser's instructions count in the frame's own thread). Counters: frame_ms the mean wall time
// of a frame, p99_ms its 99th percentile, fps, cpu_ms the CPU time of a frame summed over the
// process's threads (the rasteriser's too, the steadier figure where others share the cores), and
// scale_pct the render scale at the end. as_played lets the render scale follow the frame times as the
// game does; scale_35, scale_50 and scale_100 hold one; the breakdown holds 50% and leaves one pass
// out to show what it costs: no_depth_50 (the walls' depth first), no_lit_50 (the lit shapes),
// no_outline_50, no_particles_50 (particles and transparent shapes), no_bloom_50, no_finish_50 (bloom,
// brightness, vignette, grain and the filter up to the window), no_grain_50, no_ui_50 (the
// interface), present_only (nothing drawn, the frame presented).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <time.h>
#include <unistd.h>

#include "app/game_app.h"
#include "app/windowed.h"
#include "platform/render/gl_scene_renderer.h"
#include "platform/render/sdl_window.h"
#include "platform/services/settings.h"

namespace nn::app {
namespace {

int framesFromEnvironment(const char* name, int otherwise) {
    const char* v = std::getenv(name);
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : otherwise;
}

const int kWarmUpFrames = framesFromEnvironment("NINENIGHTS_BENCH_WARMUP", 120);
const int kTimedFrames = framesFromEnvironment("NINENIGHTS_BENCH_FRAMES", 600);

// Every thread of the process, the rasteriser's included: steadier than wall time on a busy machine,
// where other processes take turns on the same cores.
double processCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct Variant {
    float scale = 0; // 0: as played, the render scale following the frame times
    bool grain = true;
    bool ui = true;
    bool scene = true;
    unsigned skip = 0; // scene passes left out
};

[[gnu::noinline]] void oneFrame(GameApp& app, WindowedFrame& frame) {
    app.frame(1.0 / 60.0, &frame);
}

// Apart, so that callgrind can count the timed frames alone: --toggle-collect='*timedFrame*'.
[[gnu::noinline]] void timedFrame(GameApp& app, WindowedFrame& frame) {
    oneFrame(app, frame);
}

void BM_WindowedFrame(benchmark::State& state, Variant variant) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "nn-window-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path dir = pattern;
    std::ofstream(dir / "settings.json") << R"({"vsync": false, "fullscreen": false})";
    {
        platform::Settings settings;
        settings.vsync = false;
        settings.fullscreen = false;
        platform::WindowOptions size;
        size.width = 1280;
        size.height = 720;
        size.fullscreen = false;
        platform::SdlWindow window;
        std::string error;
        if (!window.open(settings, size, &error)) {
            error.insert(0, "no window: ");
            state.SkipWithError(error.c_str());
        } else {
            AppOptions options;
            const char* scene = std::getenv("NINENIGHTS_BENCH_SCENE");
            options.scene = scene && *scene ? scene : "3";
            options.level = 0;
            options.dataDir = dir;
            GameApp app(options);
            if (!app.start(&error)) {
                state.SkipWithError(error.c_str());
            } else {
                WindowedFrame frame(app, window);
                frame.passes.filmGrain = variant.grain;
                frame.passes.ui = variant.ui;
                frame.passes.scene = variant.scene;
                frame.passes.adaptiveScale = variant.scale <= 0;
                frame.passes.fixedScale = variant.scale;
                frame.passes.sceneSkip = variant.skip;
                frame.prepareModels();
                for (int i = 0; i < kWarmUpFrames; ++i)
                    oneFrame(app, frame);
                // The frames run at a fixed step, so this picture comes out the same run after run:
                // what a change to the renderer does to it shows pixel for pixel.
                if (const char* picture = std::getenv("NINENIGHTS_BENCH_PICTURE"); picture && *picture) {
                    frame.screenshot = {picture, 0, {}};
                    app.frame(1.0 / 60.0, &frame);
                    if (!frame.screenshotError().empty())
                        state.SkipWithError(frame.screenshotError().c_str());
                    frame.screenshot = {};
                }
                std::vector<double> ms;
                ms.reserve(kTimedFrames);
                const double cpuStart = processCpuMs();
                for (auto _ : state) {
                    auto start = std::chrono::steady_clock::now();
                    timedFrame(app, frame);
                    ms.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                            .count());
                }
                const double cpuMs = processCpuMs() - cpuStart;
                if (!ms.empty()) {
                    double total = 0;
                    for (double m : ms)
                        total += m;
                    const double mean = total / static_cast<double>(ms.size());
                    const auto rank =
                        static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(ms.size()))) - 1;
                    std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(rank), ms.end());
                    state.counters["frame_ms"] = mean;
                    state.counters["p99_ms"] = ms[rank];
                    state.counters["fps"] = 1000.0 / mean;
                    state.counters["cpu_ms"] = cpuMs / static_cast<double>(ms.size());
                    state.counters["scale_pct"] = 100.0 * frame.renderScale();
                }
                const char* driver = SDL_GetCurrentVideoDriver();
                state.SetLabel(driver ? driver : "?");
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

using Pass = platform::GlSceneRenderer::Pass;
// The breakdown keeps a fixed 50%, each variant leaving one pass out.
constexpr float kBreakdownScale = 0.5f;

#define NN_WINDOW_BENCH(name, ...)                                                                           \
    BENCHMARK_CAPTURE(BM_WindowedFrame, name, Variant{__VA_ARGS__})                                          \
        ->Iterations(kTimedFrames)                                                                           \
        ->UseRealTime()                                                                                      \
        ->Unit(benchmark::kMillisecond)

NN_WINDOW_BENCH(as_played, 0);
NN_WINDOW_BENCH(scale_35, 0.35f);
NN_WINDOW_BENCH(scale_50, 0.5f);
NN_WINDOW_BENCH(scale_100, 1.0f);
NN_WINDOW_BENCH(no_depth_50, kBreakdownScale, true, true, true, Pass::kDepthPass);
NN_WINDOW_BENCH(no_lit_50, kBreakdownScale, true, true, true, Pass::kOpaquePass);
NN_WINDOW_BENCH(no_outline_50, kBreakdownScale, true, true, true, Pass::kOutlinePass);
NN_WINDOW_BENCH(no_particles_50, kBreakdownScale, true, true, true, Pass::kParticlePass);
NN_WINDOW_BENCH(no_bloom_50, kBreakdownScale, true, true, true, Pass::kBloomPass);
NN_WINDOW_BENCH(no_finish_50, kBreakdownScale, true, true, true, Pass::kFinishPass);
NN_WINDOW_BENCH(no_grain_50, kBreakdownScale, false);
NN_WINDOW_BENCH(no_ui_50, kBreakdownScale, true, false);
NN_WINDOW_BENCH(present_only, kBreakdownScale, true, false, false);

} // namespace
} // namespace nn::app
