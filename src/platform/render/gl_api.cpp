/*
 * Wraps the few calls whose form differs between desktop OpenGL and WebGL2, choosing at compile
 * time so that callers need no platform checks.
 */
#include "platform/render/gl_api.h"

#include <cstdlib>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The extra byte is for the terminator, and the text comes from _malloc, so the caller must free
// it.
EM_JS(char*, nnWebGlRenderer, (), {
    var gl = GLctx;
    var info = gl.getExtension("WEBGL_debug_renderer_info");
    var name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || "");
    var size = lengthBytesUTF8(name) + 1;
    var text = _malloc(size);
    stringToUTF8(name, text, size);
    return text;
});
#endif

namespace nn::platform::gl {

std::string rendererName() {
#ifdef __EMSCRIPTEN__
    char* text = nnWebGlRenderer();
    std::string name = text;
    free(text);
    return name;
#else
    // glGetString gives null when no context is current.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "";
#endif
}

bool contextUsable(std::string* reason) {
#ifdef __EMSCRIPTEN__
    // The page asks for WebGL2 alone, which is OpenGL ES 3.0.
    (void)reason;
    return true;
#else
    // epoxy gives the version as major * 10 + minor, so 3.3 is 33 and 3.2 (32) is refused.
    if (epoxy_is_desktop_gl() && epoxy_gl_version() >= 33) return true;
    if (reason) *reason = "needs OpenGL 3.3, the context has " + std::to_string(epoxy_gl_version());
    return false;
#endif
}

SrgbWritesOff::SrgbWritesOff() {
#ifndef __EMSCRIPTEN__
    wasOn_ = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_FRAMEBUFFER_SRGB);
#endif
}

SrgbWritesOff::~SrgbWritesOff() {
#ifndef __EMSCRIPTEN__
    if (wasOn_) glEnable(GL_FRAMEBUFFER_SRGB);
#endif
}

} // namespace nn::platform::gl
