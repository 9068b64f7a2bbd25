#pragma once

// The OpenGL of each target, and what differs between them, said once: desktop OpenGL 3.3 core through
// epoxy, or OpenGL ES 3.0 (WebGL2) in a browser.

#include <string>

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace nn::platform::gl {

#ifdef __EMSCRIPTEN__
inline constexpr bool kEmbedded = true;
// ES has no default precision for floats in fragment shaders, nor for array samplers anywhere.
inline constexpr const char* kShaderPrefix = "#version 300 es\n"
                                             "precision highp float;\n"
                                             "precision highp int;\n"
                                             "precision highp sampler2DArray;\n";
#else
inline constexpr bool kEmbedded = false;
inline constexpr const char* kShaderPrefix = "#version 330 core\n";
#endif

// The context version the window asks for.
inline constexpr int kContextMajor = 3;
inline constexpr int kContextMinor = kEmbedded ? 0 : 3;

// The name of what draws: the driver's renderer string. A browser names only itself there; its debug
// extension, where it has one, tells the real renderer (a software rasteriser, say).
std::string rendererName();

// Whether the current context is one the renderers can draw with; otherwise why not.
bool contextUsable(std::string* reason);

// The window's sRGB writes switched off while this lives (the renderer converts its colours itself),
// then put back as they were. WebGL2 has no such switch: its back buffer is never converted.
class SrgbWritesOff {
public:
    SrgbWritesOff();
    ~SrgbWritesOff();
    SrgbWritesOff(const SrgbWritesOff&) = delete;
    SrgbWritesOff& operator=(const SrgbWritesOff&) = delete;

private:
    [[maybe_unused]] bool wasOn_ = false;
};

} // namespace nn::platform::gl
