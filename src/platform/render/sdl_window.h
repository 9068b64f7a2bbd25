#pragma once

// The desktop window: SDL2 with an OpenGL 3.3 core context, and its events turned into the controls.
//
// Keyboard and mouse: W/A/S/D move (the arrow keys too while the look is captured; with a panel up
// they move the focus), E or the left button Interact, left Shift or the right button Examine, X Close,
// Escape Back. Gamepad: left stick moves, right stick looks, A Interact, X Examine, B Close, Start or
// Back Back; with a panel up the d-pad and left stick move the focus and A presses.
//
// The look is captured (InputState::lookCaptured) while no panel with buttons is up, as
// panelWithButtonsUp() decides: the window sets the flag when a panel comes or goes, and in between
// follows whatever the game sets (showing the cursor over a journal, say). While the look is captured
// the mouse is held in relative mode and drives it, unless the player let it go with Escape or the
// window lost focus; a click on the open view takes it again. Where relative mode is unavailable (the
// offscreen driver) plain motion deltas drive the look. A free cursor clicks buttons and drags the on-screen
// controls; fingers always do, and a finger on the open view drags the look.
//
// Look units: LookX positive turns right, LookY positive looks up, in degrees at sensitivity 1.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/types.h"
#include "platform/render/gl_ui_renderer.h"

namespace nn::platform {

class DesktopDevice;
struct Settings;

struct WindowOptions {
    std::string title = "Nine Nights";
    int width = 1280;
    int height = 720;
    std::optional<bool> fullscreen; // unset: Settings::fullscreen
};

struct WindowSize {
    int width = 0;
    int height = 0;
};

class SdlWindow {
public:
    SdlWindow();
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Whether there is a display to open a window on (SDL's silent offscreen fallback counts as none
    // unless SDL_VIDEODRIVER asks for it): quick, where open() takes the driver's whole start-up.
    // False with a message.
    bool findDisplay(std::string* error);
    // Opens the window and makes its GL context current; vsync and the frame cap follow the settings.
    // False with a message when there is no display (as findDisplay) or no OpenGL 3.3 core context.
    bool open(const Settings& settings, const WindowOptions& options, std::string* error);
    bool isOpen() const;

    // Handles the pending events: fills engine.input() (call it before the frame runs, or from the
    // Input hook), presses UI buttons through the attached interaction, applies the settings' look
    // sensitivity, vsync and frame cap. False once the window was asked to close.
    bool pollEvents(Engine& engine);
    // Presents the frame, waiting out Settings::frameCap if one is set.
    void swap();
    // Drawable size in pixels.
    WindowSize size() const;
    void setTitle(const std::string& title);

    // The UI that pointer presses and focus keys go to; may be null.
    void setUi(UiInteraction* ui) { ui_ = ui; }
    // Routes the game's vibration to the first gamepad (nothing without one). Detach (or destroy the
    // window) before the device goes.
    void attachRumble(DesktopDevice& device);
    void detachRumble();
    void rumble();

    // Called when the window loses focus, after the held controls are let go, and when it regains it.
    std::function<void()> onFocusLost;
    std::function<void()> onFocusGained;
    // F11: the owner of the settings switches Settings::fullscreen; the window only follows the setting.
    std::function<void()> onFullscreenKey;

    // Whether the mouse drives the look now (relative mode, or plain deltas where that is missing).
    bool mouseLook() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    UiInteraction* ui_ = nullptr;
};

} // namespace nn::platform
