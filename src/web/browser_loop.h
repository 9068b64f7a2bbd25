#pragma once

// The game in a web page: the page's animation frames drive the same window frames the desktop loop
// runs, returning to the browser after each one.

#include "app/game_app.h"
#include "app/windowed.h"

namespace nn::web {

// Opens the canvas's window, starts the game and hands the frames to the browser; returns at once with
// 0, or non-zero when the game cannot start. The game then lives until the page closes.
int runInBrowser(const app::AppOptions& options, const app::WindowedOptions& window);

} // namespace nn::web
