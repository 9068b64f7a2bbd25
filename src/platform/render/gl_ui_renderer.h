#pragma once

// The OpenGL pass that draws the laid-out user interface over the scene (see ui_layout.h for the
// layout, ui_pointer.h for presses and focus).

#include <memory>
#include <string>

#include "platform/ui/layout.h"
#include "platform/ui/pointer.h"

namespace nn::platform {

class Log;

class GlUiRenderer {
public:
    explicit GlUiRenderer(Log& log);
    ~GlUiRenderer();
    GlUiRenderer(const GlUiRenderer&) = delete;
    GlUiRenderer& operator=(const GlUiRenderer&) = delete;

    // Needs the window's GL context current. False when the shaders cannot be built; a missing font
    // only leaves the labels out, with a warning.
    bool init(const std::string& fontPath = "");
    // Draws over whatever is in the default framebuffer; interaction gives the hover, pressed and
    // focus looks and the stick's knob. Leaves the default framebuffer bound, viewport 0,0,width,height,
    // depth test, culling and blending off, program, vertex array and texture 0.
    void draw(Engine& engine, int width, int height, const UiInteraction* interaction = nullptr);

    struct Stats {
        int quads = 0;
        int labels = 0;
        int cachedTexts = 0;
    };
    const Stats& stats() const { return stats_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Stats stats_;
};

} // namespace nn::platform
