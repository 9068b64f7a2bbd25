#include "web/browser_loop.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/frame_stats.h"
#include "flow/level_attempt.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/services.h"
#include "platform/render/gl_scene_renderer.h"
#include "platform/render/sdl_window.h"
#include "platform/services/device.h"
#include "platform/services/log.h"
#include "platform/services/paths.h"
#include "platform/services/settings.h"
#include "platform/ui/layout.h"

// The page's side (page_library.js).
extern "C" {
void nn_page_started(const char* phases);
void nn_page_report(const char* report);
}

namespace nn::web {

using namespace nn::platform;
using Clock = std::chrono::steady_clock;

namespace {

constexpr long long kWarmUpFrames = 30;
// As on the desktop: a longer gap (a stall, a tab brought back) counts as this much game time.
constexpr double kMaxFrameSeconds = 0.1;

struct BrowserRun {
    app::AppOptions options;
    app::WindowedOptions windowOptions;
    Clock::time_point wallStart = Clock::now();
    SdlWindow window;
    std::unique_ptr<app::GameApp> app;
    std::unique_ptr<app::WindowedFrame> frame;
    Clock::time_point last;
    long long frames = 0;
    app::FrameStats frameTimes;
    nlohmann::json phases; // the start-up's, in milliseconds
    bool suspended = false;
    bool reported = false;

    double since(Clock::time_point from) const {
        return std::chrono::duration<double>(Clock::now() - from).count();
    }
    void step();
};

BrowserRun* run = nullptr;

void BrowserRun::step() {
    if (suspended) return;
    auto now = Clock::now();
    double dt = frames == 0 ? 1.0 / 60.0 : std::chrono::duration<double>(now - last).count();
    last = now;
    if (app->engine().services().device.quitRequested() ||
        !app->frame(std::clamp(dt, 0.0, kMaxFrameSeconds), frame.get())) {
        // A page cannot close itself: the game stops, and the page says so.
        emscripten_cancel_main_loop();
        nn_page_report("{\"ended\":true}");
        return;
    }
    if (frames > kWarmUpFrames) frameTimes.add(dt * 1000.0);
    ++frames;
    if (frames == 1) {
        phases["firstFrame"] = std::lround((since(wallStart) - phases["modelsAt"].get<double>()) * 1000);
        phases["firstFrameAt"] = std::lround(since(wallStart) * 1000);
        nn_page_started(phases.dump().c_str());
    }
    // The benchmark: the frame times once the run time asked for has passed.
    if (!reported && options.seconds && app->runTime() >= *options.seconds) {
        reported = true;
        nlohmann::json r;
        r["frames"] = frameTimes.count();
        r["meanMs"] = frameTimes.mean();
        r["fps"] = frameTimes.mean() > 0 ? 1000.0 / frameTimes.mean() : 0.0;
        r["p99Ms"] = frameTimes.p99();
        r["maxMs"] = frameTimes.max();
        r["renderScale"] = frame->renderScale();
        const WindowSize size = window.size();
        r["width"] = size.width;
        r["height"] = size.height;
        const GlSceneRenderer::Stats& drawn = frame->sceneRenderer().stats();
        r["drawCalls"] = drawn.drawCalls;
        std::cout << "frame times after " << kWarmUpFrames << " warm-up frames: " << frameTimes.report()
                  << ", render scale " << std::lround(100 * frame->renderScale()) << "%\n";
        nn_page_report(r.dump().c_str());
    }
}

void stepFrame(void*) {
    run->step();
}

} // namespace

int runInBrowser(const app::AppOptions& options, const app::WindowedOptions& windowOptions) {
    auto r = std::make_unique<BrowserRun>();
    r->options = options;
    r->windowOptions = windowOptions;
    std::string error;
    WindowOptions wo;
    wo.width = windowOptions.width;
    wo.height = windowOptions.height;
    wo.fullscreen = false; // only a tap may ask for the full screen: the page does that
    Settings settings;
    {
        Log quiet;
        if (auto paths = resolveGamePaths(options.dataDir, nullptr))
            settings = loadSettings(paths->configDir, quiet);
    }
    if (!r->window.open(settings, wo, &error)) {
        std::cerr << "ninenights: " << app::printableLines(error) << "\n";
        return 1;
    }
    const double windowAt = r->since(r->wallStart);
    r->app = std::make_unique<app::GameApp>(options);
    if (!r->app->start(&error)) {
        std::cerr << "ninenights: " << app::printableLines(error) << "\n";
        return 1;
    }
    const double gameAt = r->since(r->wallStart);
    r->app->enableSound();
    const double soundAt = r->since(r->wallStart);
    r->frame = std::make_unique<app::WindowedFrame>(*r->app, r->window);
    const double renderersAt = r->since(r->wallStart);
    r->frame->prepareModels();
    const double modelsAt = r->since(r->wallStart);
    auto ms = [](double seconds) { return static_cast<int>(std::lround(seconds * 1000.0)); };
    nlohmann::json& phases = r->phases;
    phases["window"] = ms(windowAt);
    phases["game"] = ms(gameAt - windowAt);
    phases["sound"] = ms(soundAt - gameAt);
    phases["renderers"] = ms(renderersAt - soundAt);
    phases["models"] = ms(modelsAt - renderersAt);
    phases["modelsAt"] = modelsAt;
    phases["software"] = r->frame->sceneRenderer().softwareRasterizer();
    r->last = Clock::now();
    run = r.release();
    // The browser's own pace (its animation frames). This unwinds to the page at once, never returning.
    emscripten_set_main_loop_arg(stepFrame, nullptr, 0, 1);
    return 0;
}

} // namespace nn::web

// The page's calls.
extern "C" {

// Everything of the game as JSON (the --dump-state document): valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* nn_web_state() {
    static std::string text;
    if (!nn::web::run || !nn::web::run->app) return "null";
    text = nn::web::run->app->state().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return text.c_str();
}

// Where the interface element at path is in the window, in pixels from the top left:
// {"x","y","width","height"}, or null when a press at its middle would not reach it (hidden, covered,
// or no such element).
EMSCRIPTEN_KEEPALIVE const char* nn_web_ui_box(const char* path) {
    static std::string text;
    text = "null";
    auto* r = nn::web::run;
    if (!r || !r->app || !path) return text.c_str();
    const nn::platform::WindowSize size = r->window.size();
    const auto nodes = nn::platform::layoutUi(
        r->app->engine(), {static_cast<float>(size.width), static_cast<float>(size.height)});
    const std::size_t first = nn::platform::uiFirstUncovered(
        nodes, {static_cast<float>(size.width), static_cast<float>(size.height)});
    for (std::size_t i = first; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        if (!node.object || node.object->path() != path) continue;
        // Only what a press at its middle would reach: not a button under another panel.
        const nn::platform::Vec2 middle = node.box.center();
        nn::platform::SceneObject* target = nn::platform::uiTargetOf(node.object);
        for (std::size_t k = nodes.size(); k-- > first;) {
            nn::platform::SceneObject* o = nodes[k].object;
            if (!o || !nodes[k].box.contains(middle)) continue;
            nn::platform::SceneObject* hit = nn::platform::uiTargetOf(o);
            if (!hit && !nn::platform::uiBlocksPointer(*o)) continue;
            if (hit != target && o != node.object) return text.c_str();
            break;
        }
        const nn::platform::Vec2 extent = node.box.size();
        nlohmann::json box = {{"x", node.box.min.x},
                              {"y", static_cast<float>(size.height) - node.box.max.y},
                              {"width", extent.x},
                              {"height", extent.y}};
        text = box.dump();
        break;
    }
    return text.c_str();
}

// A hidden page freezes the game as a lost focus does: its pause pressed where it can be, and no
// frame runs until the page shows again, which then takes up the clock from there.
EMSCRIPTEN_KEEPALIVE void nn_web_suspend(int hidden) {
    auto* r = nn::web::run;
    if (!r || !r->app) return;
    const bool hide = hidden != 0;
    if (hide == r->suspended) return;
    nn::game::setApplicationFocus(r->app->engine(), !hide);
    r->suspended = hide;
    if (!hide) r->last = nn::web::Clock::now();
}

} // extern "C"
