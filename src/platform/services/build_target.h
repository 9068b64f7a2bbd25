#pragma once

// Which build this is: the desktop program, or the same code in a web browser.

namespace nn::platform {

#ifdef __EMSCRIPTEN__
inline constexpr bool kInBrowser = true;
#else
inline constexpr bool kInBrowser = false;
#endif

} // namespace nn::platform
