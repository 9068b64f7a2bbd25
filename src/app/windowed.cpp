#include "app/windowed.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>

#include "app/scene_models.h"

#include "platform/core/engine.h"
#include "platform/core/services.h"
#include "platform/core/ui.h"
#include "platform/render/gl_progress.h"
#include "platform/render/gl_scene_renderer.h"
#include "platform/render/gl_screenshot.h"
#include "platform/render/gl_ui_renderer.h"
#include "platform/render/sdl_window.h"
#include "platform/services/device.h"
#include "platform/services/log.h"
#include "platform/services/paths.h"
#include "platform/services/settings.h"

namespace nn::app {

using namespace nn::platform;

namespace {

constexpr double kMaxFrameSeconds = 0.1;

// The window opens before the game starts so that a missing display falls back cleanly; it needs the
// player's window settings, read here quietly (the game reads them again and reports any fault).
Settings windowSettings(const AppOptions& options) {
    Log quiet;
    auto paths = resolveGamePaths(options.dataDir, nullptr);
    return paths ? loadSettings(paths->configDir, quiet) : Settings{};
}

} // namespace

bool pauseForFocusLoss(Engine& engine) {
    SceneObject* o = engine.findByPath(kPauseButtonPath);
    auto* button = o ? o->get<Button>() : nullptr;
    return button && button->canPress() && button->press();
}

int runWindowed(const AppOptions& options, const WindowedOptions& windowOptions,
                const HeadlessFallback& fallback) {
    auto wallStart = std::chrono::steady_clock::now();
    SdlWindow window;
    std::string error;
    WindowOptions wo;
    wo.width = windowOptions.width;
    wo.height = windowOptions.height;
    wo.fullscreen = windowOptions.fullscreen;
    if (!window.open(windowSettings(options), wo, &error)) {
        std::cerr << "ninenights: " << printableLines(error) << "\n";
        if (!windowOptions.screenshot.empty()) {
            std::cerr << "ninenights: --screenshot needs a window\n";
            return 1;
        }
        return fallback(options);
    }

    GameApp app(options);
    if (!app.start(&error)) {
        std::cerr << "ninenights: " << printableLines(error) << "\n";
        return 1;
    }
    Engine& engine = app.engine();
    app.enableSound();

    GlSceneRenderer scene(app.log());
    if (!scene.init()) app.log().error("window: the scene cannot be drawn; only the interface shows");
    GlUiRenderer ui(app.log());
    if (!ui.init()) app.log().error("window: the interface cannot be drawn");
    UiInteraction interaction;
    window.setUi(&interaction);
    if (auto* desktop = dynamic_cast<DesktopDevice*>(&engine.services().device))
        window.attachRumble(*desktop);
    // The device goes with the game, before the window.
    struct RumbleDetach {
        SdlWindow& window;
        ~RumbleDetach() { window.detachRumble(); }
    } rumbleDetach{window};
    window.onFocusLost = [&engine] { pauseForFocusLoss(engine); };
    SceneModels models(app.models(), app.log(), [&window](float fraction) {
        WindowSize size = window.size();
        drawProgressBar(size.width, size.height, fraction);
        window.swap();
    });
    models.prepare(engine);

    int exitCode = 0;
    bool shot = false;
    std::optional<double> shownAt;
    long long frames = 0;
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        if (options.frames && frames >= *options.frames) break;
        if (!options.frames && options.seconds && app.runTime() >= *options.seconds - 1e-9) break;
        if (engine.services().device.quitRequested()) break;
        if (!window.pollEvents(engine)) break;

        auto now = std::chrono::steady_clock::now();
        double dt = frames == 0 ? 1.0 / 60.0 : std::chrono::duration<double>(now - last).count();
        last = now;
        engine.runFrame(static_cast<float>(std::clamp(dt, 0.0, kMaxFrameSeconds)));
        ++frames;
        models.prepare(engine);

        WindowSize size = window.size();
        GlSceneRenderer::Options look;
        look.brightness = engine.services().settings.brightness;
        look.time = static_cast<float>(app.runTime());
        look.renderScale = scene.preferredRenderScale();
        scene.draw(engine, size.width, size.height, look);
        if (!windowOptions.noInterface) ui.draw(engine, size.width, size.height, &interaction);
        if (!windowOptions.screenshotWhen.empty() && !shownAt) {
            SceneObject* cue = engine.findByPath(windowOptions.screenshotWhen);
            if (cue && cue->activeInHierarchy()) shownAt = app.runTime();
        }
        double shotTime =
            windowOptions.screenshotAt + (windowOptions.screenshotWhen.empty() ? 0 : shownAt.value_or(1e300));
        if (!windowOptions.screenshot.empty() && app.runTime() >= shotTime - 1e-9) {
            shot = true;
            if (!writeFramebufferPng(windowOptions.screenshot, size.width, size.height, &error)) {
                std::cerr << "ninenights: " << printableLines(error) << "\n";
                exitCode = 1;
            }
            break;
        }
        window.swap();
    }
    if (!windowOptions.screenshot.empty() && !shot) {
        std::cerr << "ninenights: the run ended at " << app.runTime() << " s, before the screenshot at "
                  << windowOptions.screenshotAt << " s\n";
        exitCode = 1;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (!options.dumpState.empty() && !app.writeState(options.dumpState, &error)) {
        std::cerr << "ninenights: " << printableLines(error) << "\n";
        return 1;
    }
    std::cout << app.summary(wall) << "\n";
    return exitCode;
}

} // namespace nn::app
