#include "app/windowed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/frame_stats.h"
#include "app/scene_models.h"
#include "flow/level_attempt.h"
#include "frontend/menu_helpers.h"
#include "platform/core/engine.h"
#include "platform/core/services.h"
#include "platform/core/ui.h"
#include "platform/render/gl_progress.h"
#include "platform/render/gl_scene_renderer.h"
#include "platform/render/gl_screenshot.h"
#include "platform/render/gl_ui_renderer.h"
#include "platform/render/render_scale.h"
#include "platform/render/sdl_window.h"
#include "platform/services/build_target.h"
#include "platform/services/device.h"
#include "platform/services/log.h"
#include "platform/services/paths.h"
#include "platform/services/settings.h"

namespace nn::app {

using namespace nn::platform;

namespace {

// A longer stall, such as a slow scene load, makes the game fall behind the clock rather than take
// one huge step: a frame of 0.5 s advances it by 0.1 s.
constexpr double kMaxFrameSeconds = 0.1;

// The window opens before the game starts so that a missing display falls back cleanly; it needs the
// player's window settings, read here quietly (the game reads them again and reports any fault).
Settings windowSettings(const AppOptions& options) {
    // A log of its own, so nothing read here reaches the game's log. If no game paths are found,
    // the default settings apply.
    Log quiet;
    auto paths = resolveGamePaths(options.dataDir, nullptr);
    return paths ? loadSettings(paths->configDir, quiet) : Settings{};
}

// VmRSS of this process, or -1.
long residentMegabytes() {
    // The number starts after the six characters of "VmRSS:" and is in kB, so "VmRSS: 204800 kB"
    // gives 200. Where /proc does not exist the stream fails to open, the loop never runs and the
    // result is -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10) / 1024;
    return -1;
}

} // namespace

struct WindowedFrame::Impl {
    explicit Impl(SdlWindow& w) : window(w), scene(log), ui(log) {
        log.addSink([this](LogLevel level, std::string_view line) {
            if (app)
                app->log().write(level, line);
            else
                early.emplace_back(level, line);
        });
    }
    GameApp* app = nullptr;
    SdlWindow& window;
    // The renderers' lines, into the game's log once it is attached; kept until then.
    Log log;
    std::vector<std::pair<LogLevel, std::string>> early;
    GlSceneRenderer scene;
    GlUiRenderer ui;
    bool sceneReady = false, uiReady = false;
    UiInteraction interaction;
    // The models of each newly loaded scene, made ready before its first frame is drawn.
    std::optional<SceneModels> models;
    WindowSize size;
    RenderScaleGovernor governor;
    std::optional<std::chrono::steady_clock::time_point> lastPresent;
    std::optional<double> shownAt; // when the screenshot's cue first showed
    bool shot = false;
    std::string shotError;
};

WindowedFrame::WindowedFrame(SdlWindow& window, const std::filesystem::path& cacheDir)
    : impl_(std::make_unique<Impl>(window)) {
    Impl& m = *impl_;
    // The page keeps its files in the browser's storage, written back whole: megabytes of layers there
    // would cost more than making them.
    if (!kInBrowser && !cacheDir.empty()) m.scene.setLayerCache(cacheDir / "layers");
    m.sceneReady = m.scene.init();
    m.uiReady = m.ui.init();
}

WindowedFrame::WindowedFrame(GameApp& app, SdlWindow& window) : WindowedFrame(window, app.cacheDir()) {
    attach(app);
}

void WindowedFrame::attach(GameApp& app) {
    Impl& m = *impl_;
    if (m.app) return;
    m.app = &app;
    for (const auto& [level, line] : std::exchange(m.early, {}))
        app.log().write(level, line);
    if (!m.sceneReady) app.log().error("window: the scene cannot be drawn; only the interface shows");
    if (!m.uiReady) app.log().error("window: the interface cannot be drawn");
    m.scene.setModels(&app.models());
    m.models.emplace(app.models(), app.log(), [&m](float fraction) {
        WindowSize now = m.window.size();
        drawProgressBar(now.width, now.height, fraction);
        m.window.swap();
    });
    SdlWindow& window = m.window;
    window.setUi(&m.interaction);
    Engine& engine = app.engine();
    if (auto* desktop = dynamic_cast<DesktopDevice*>(&engine.services().device))
        window.attachRumble(*desktop);
    // Another window taking the focus is the phone's background: the game holds still, and pauses where
    // it may.
    window.onFocusLost = [&engine] { game::setApplicationFocus(engine, false); };
    window.onFocusGained = [&engine] { game::setApplicationFocus(engine, true); };
    window.onFullscreenKey = [&engine] {
        platform::Services& s = engine.services();
        game::setFullscreen(s, !s.settings.fullscreen);
    };
}

WindowedFrame::~WindowedFrame() {
    // The device goes with the game, before the window.
    impl_->window.detachRumble();
    impl_->window.onFocusLost = nullptr;
    impl_->window.onFocusGained = nullptr;
    impl_->window.onFullscreenKey = nullptr;
    impl_->window.setUi(nullptr);
}

bool WindowedFrame::poll() {
    return impl_->window.pollEvents(impl_->app->engine());
}

void WindowedFrame::prepareModels() {
    impl_->models->prepare(impl_->app->engine());
}

void WindowedFrame::draw() {
    Impl& m = *impl_;
    Engine& engine = m.app->engine();
    m.size = m.window.size();
    if (passes.scene) {
        GlSceneRenderer::Options look;
        look.brightness = engine.services().settings.brightness;
        look.playerFieldOfView = engine.services().settings.fieldOfView;
        look.time = static_cast<float>(m.app->runTime());
        look.renderScale = renderScale();
        look.filmGrain = passes.filmGrain;
        look.skipPasses = passes.sceneSkip;
        m.scene.draw(engine, m.size.width, m.size.height, look);
    }
    if (passes.ui) m.ui.draw(engine, m.size.width, m.size.height, &m.interaction);
}

void WindowedFrame::present() {
    Impl& m = *impl_;
    if (!screenshot.file.empty()) {
        GameApp& app = *m.app;
        if (!screenshot.when.empty() && !m.shownAt) {
            SceneObject* cue = app.engine().findByPath(screenshot.when);
            if (cue && cue->activeInHierarchy()) m.shownAt = app.runTime();
        }
        const double due = screenshot.at + (screenshot.when.empty() ? 0 : m.shownAt.value_or(1e300));
        if (app.runTime() >= due - 1e-9) {
            m.shot = true;
            WindowSize size = m.window.size();
            if (!writeFramebufferPng(screenshot.file, size.width, size.height, &m.shotError) &&
                m.shotError.empty())
                m.shotError = "the screenshot could not be written to " + screenshot.file.string();
            return;
        }
    }
    m.window.swap();
    auto now = std::chrono::steady_clock::now();
    if (m.lastPresent)
        m.governor.frame(std::chrono::duration<double, std::milli>(now - *m.lastPresent).count());
    m.lastPresent = now;
}

bool WindowedFrame::shot() const {
    return impl_->shot;
}

const std::string& WindowedFrame::screenshotError() const {
    return impl_->shotError;
}

float WindowedFrame::renderScale() const {
    const Impl& m = *impl_;
    if (!passes.adaptiveScale && passes.fixedScale > 0) return passes.fixedScale;
    if (!passes.adaptiveScale || !m.scene.softwareRasterizer()) return m.scene.preferredRenderScale();
    return m.governor.scale();
}

GlSceneRenderer& WindowedFrame::sceneRenderer() {
    return impl_->scene;
}

int runWindowed(const AppOptions& options, const WindowedOptions& windowOptions,
                const HeadlessFallback& fallback) {
    using Clock = std::chrono::steady_clock;
    const auto wallStart = Clock::now();
    auto since = [](Clock::time_point from) {
        return std::chrono::duration<double>(Clock::now() - from).count();
    };
    SdlWindow window;
    std::string error;
    auto noWindow = [&] {
        std::cerr << "ninenights: " << printableLines(error) << "\n";
        if (!windowOptions.screenshot.empty()) {
            std::cerr << "ninenights: --screenshot needs a window\n";
            return 1;
        }
        return fallback(options);
    };
    if (!window.findDisplay(&error)) return noWindow();
    WindowOptions wo;
    wo.width = windowOptions.width;
    wo.height = windowOptions.height;
    wo.fullscreen = windowOptions.fullscreen;
    const Settings look = windowSettings(options);

    // The game sets itself up (its files, its first scene) while the window opens: most of the window's
    // time is the graphics driver's own start-up, which waits on nothing of the game's.
    auto owned = std::make_unique<GameApp>(options);
    bool started = false;
    std::string startError;
    // A fault thrown there is thrown again here, once the thread is done, as if it had happened here.
    std::exception_ptr startFault;
    auto start = [&] {
        try {
            started = owned->start(&startError);
            if (started) readCachedModels(owned->engine(), owned->models(), owned->log());
        } catch (...) {
            startFault = std::current_exception();
        }
    };
    std::thread starting;
    // Joined however this function is left (std::jthread is missing from the browser's library).
    struct Joined {
        std::thread& thread;
        ~Joined() {
            if (thread.joinable()) thread.join();
        }
    } joined{starting};
    try {
        starting = std::thread(start);
    } catch (const std::system_error&) {
        start();
    }
    const bool opened = window.open(look, wo, &error);
    const double windowAt = since(wallStart);
    // The renderers' set-up (shaders, texture layers) touches nothing of the game's either.
    std::unique_ptr<WindowedFrame> framePtr;
    if (opened) framePtr = std::make_unique<WindowedFrame>(window, owned->cacheDir());
    const double renderersAt = since(wallStart);
    if (starting.joinable()) starting.join();
    if (startFault) std::rethrow_exception(startFault);
    // The game set its crash handler up on the thread that just ended; this one runs the frames.
    takeCrashStack();
    if (!opened) {
        // A display without a usable context: rare, and the game started for nothing goes first.
        owned.reset();
        return noWindow();
    }
    if (!started) {
        std::cerr << "ninenights: " << printableLines(startError) << "\n";
        return 1;
    }
    const double gameAt = since(wallStart);
    GameApp& app = *owned;
    WindowedFrame& frame = *framePtr;
    frame.attach(app);
    app.enableSound();
    const double soundAt = since(wallStart);

    frame.passes.ui = !windowOptions.noInterface;
    frame.passes.adaptiveScale = windowOptions.screenshot.empty();
    frame.screenshot = {windowOptions.screenshot, windowOptions.screenshotAt, windowOptions.screenshotWhen};
    frame.prepareModels();
    const double modelsAt = since(wallStart);

    // Frame times leave out the first frames, which compile the driver's shader variants.
    constexpr long long kWarmUpFrames = 30;
    FrameStats frameTimes;
    double firstFrameAt = 0;
    int exitCode = 0;
    long long frames = 0;
    auto last = Clock::now();
    for (;;) {
        if (options.frames && frames >= *options.frames) break;
        if (!options.frames && options.seconds && app.runTime() >= *options.seconds - 1e-9) break;
        if (app.engine().services().device.quitRequested()) break;

        auto now = Clock::now();
        double dt = frames == 0 ? 1.0 / 60.0 : std::chrono::duration<double>(now - last).count();
        last = now;
        if (!app.frame(std::clamp(dt, 0.0, kMaxFrameSeconds), &frame)) break;
        if (frames > kWarmUpFrames) frameTimes.add(dt * 1000.0);
        ++frames;
        if (frame.shot()) {
            if (!frame.screenshotError().empty()) {
                std::cerr << "ninenights: " << printableLines(frame.screenshotError()) << "\n";
                exitCode = 1;
            }
            break;
        }
        if (frames == 1) firstFrameAt = since(wallStart);
    }
    const bool shot = frame.shot();
    if (!windowOptions.screenshot.empty() && !shot) {
        std::cerr << "ninenights: the run ended at " << app.runTime() << " s, before the screenshot at "
                  << windowOptions.screenshotAt << " s\n";
        exitCode = 1;
    }
    double wall = since(wallStart);
    if (!options.dumpState.empty() && !app.writeState(options.dumpState, &error)) {
        std::cerr << "ninenights: " << printableLines(error) << "\n";
        return 1;
    }
    std::cout << app.summary(wall) << "\n";
    if (std::string failed = app.pressFailure(); !failed.empty()) {
        std::cerr << "ninenights: --press " << printableLines(failed) << "\n";
        exitCode = 3;
    }
    if (windowOptions.stats) {
        auto ms = [](double seconds) { return static_cast<int>(std::lround(seconds * 1000.0)); };
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "start-up: first frame shown at %.3f s (window %d ms, renderers %d ms, game %d ms "
                      "more, sound %d ms, models %d ms, first frame %d ms)",
                      firstFrameAt, ms(windowAt), ms(renderersAt - windowAt), ms(gameAt - renderersAt),
                      ms(soundAt - gameAt), ms(modelsAt - soundAt), ms(firstFrameAt - modelsAt));
        std::cout << buf << "\n";
        std::cout << "frame times after " << kWarmUpFrames << " warm-up frames: " << frameTimes.report()
                  << ", render scale at the end " << std::lround(100 * frame.renderScale()) << "%\n";
        const GlSceneRenderer::Stats& drawn = frame.sceneRenderer().stats();
        std::cout << "last frame: " << drawn.drawCalls << " draw calls, " << drawn.instances << " instances ("
                  << drawn.culled << " culled), " << drawn.lights << " lights (" << drawn.lightSlots
                  << " light slots); resident memory " << residentMegabytes() << " MB\n";
    }
    return exitCode;
}

} // namespace nn::app
