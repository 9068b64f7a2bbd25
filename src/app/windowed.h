#pragma once

// The game in a window: the scene and the UI drawn each frame, the controls from the keyboard, mouse,
// gamepad and fingers, frames timed by the real clock.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/game_app.h"

namespace nn::platform {
class Engine;
class GlSceneRenderer;
class SdlWindow;
} // namespace nn::platform

namespace nn::app {

struct WindowedOptions {
    int width = 1280;
    int height = 720;
    std::optional<bool> fullscreen;   // unset: the player's setting
    std::filesystem::path screenshot; // write the window to this PNG, then exit
    double screenshotAt = 1.0;        // at this much run time
    bool noInterface = false;         // draw the 3D view alone (pictures of the house)
    std::string screenshotWhen;       // count screenshotAt from when the object at this path shows
    bool stats = false;               // print the start-up and frame-time report at the end
};

// The window's part of the game's frame (GameApp::frame), as the window loop runs it (the window frame
// benchmark runs the same): the controls read, the scene and the interface drawn, the frame shown, or
// at the screenshot's moment the picture written instead.
class WindowedFrame final : public FrameView {
public:
    // The game must be started and the window open, its context current, for as long as this lives.
    WindowedFrame(GameApp& app, platform::SdlWindow& window);
    // The renderers alone, while the game may still be starting on another thread (nothing of it is
    // touched; texture layers are kept in cacheDir's layers/). attach() before anything else.
    WindowedFrame(platform::SdlWindow& window, const std::filesystem::path& cacheDir);
    // The started game: the renderers' lines so far go to its log, and the window's controls to it.
    void attach(GameApp& app);
    ~WindowedFrame() override;
    WindowedFrame(const WindowedFrame&) = delete;
    WindowedFrame& operator=(const WindowedFrame&) = delete;

    // The models of a newly loaded scene (with a progress bar while they are imported); each frame
    // runs it after the engine's, and the start before the first.
    void prepareModels() override;
    // False once the window was asked to close.
    bool poll() override;
    // Into the window's back buffer, where a screenshot reads it.
    void draw() override;
    // Swaps the buffers; or, once the screenshot is due, writes it instead (see shot()).
    void present() override;

    // The picture to take: the back buffer written to file once run time reaches at seconds, counted
    // from when the object at when first shows if one is named. Empty: none.
    struct Screenshot {
        std::filesystem::path file;
        double at = 1.0;
        std::string when;
    };
    Screenshot screenshot;
    // Whether the screenshot was taken (the run ends then), and the fault if it could not be written.
    bool shot() const;
    const std::string& screenshotError() const;

    // What draw() does; all on in the game. The benchmark leaves passes out to see what each costs
    // (without the scene nothing clears the back buffer).
    struct Passes {
        bool scene = true;
        bool ui = true;
        bool filmGrain = true;
        // On a software rasteriser, the render scale follows the measured frame times; off, it stays
        // at the renderer's preferred one (screenshots, so that they come out the same).
        bool adaptiveScale = true;
        float fixedScale = 0;   // above 0 (and without adaptiveScale): this render scale instead
        unsigned sceneSkip = 0; // GlSceneRenderer::Pass bits of scene passes left out
    };
    Passes passes;
    platform::GlSceneRenderer& sceneRenderer();
    // The render scale the next frame is drawn at.
    float renderScale() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What runs instead when no window can be opened.
using HeadlessFallback = std::function<int(const AppOptions&)>;

// Runs until the window closes, the game quits or the options' --seconds/--frames limit; returns the
// exit code. Frames take the measured real time, at most 0.1 s each. Without a display prints why and
// returns fallback(options).
int runWindowed(const AppOptions& options, const WindowedOptions& window, const HeadlessFallback& fallback);

} // namespace nn::app
