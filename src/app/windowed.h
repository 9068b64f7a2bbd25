#pragma once

// The game in a window: the scene and the UI drawn each frame, the controls from the keyboard, mouse,
// gamepad and fingers, frames timed by the real clock.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "app/game_app.h"

namespace nn::platform {
class Engine;
}

namespace nn::app {

// The game's own pause: what losing the window's focus presses, when it can be pressed.
inline constexpr std::string_view kPauseButtonPath = "Canvas/PauseButton";

// Losing the window's focus pauses the game the way its pause button does, when that button can be
// pressed now; nothing resumes by itself. True when it pressed it.
bool pauseForFocusLoss(platform::Engine& engine);

struct WindowedOptions {
    int width = 1280;
    int height = 720;
    std::optional<bool> fullscreen;   // unset: the player's setting
    std::filesystem::path screenshot; // write the window to this PNG, then exit
    double screenshotAt = 1.0;        // at this much run time
    bool noInterface = false;         // draw the 3D view alone (pictures of the house)
    std::string screenshotWhen;       // count screenshotAt from when the object at this path shows
};

// What runs instead when no window can be opened.
using HeadlessFallback = std::function<int(const AppOptions&)>;

// Runs until the window closes, the game quits or the options' --seconds/--frames limit; returns the
// exit code. Frames take the measured real time, at most 0.1 s each. Without a display prints why and
// returns fallback(options).
int runWindowed(const AppOptions& options, const WindowedOptions& window, const HeadlessFallback& fallback);

} // namespace nn::app
