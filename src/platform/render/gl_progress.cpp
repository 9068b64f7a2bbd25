/*
 * Draws a progress bar with nothing but scissored clears, painting border, trough and filled part
 * over each other in that order.
 */
#include "platform/render/gl_progress.h"

#include <algorithm>

#include "platform/render/gl_api.h"

namespace nn::platform {

void drawProgressBar(int width, int height, float fraction) {
    // Cleared rectangles need no shader, so this works before any renderer is ready.
    auto fill = [](int x, int y, int w, int h, float r, float g, float b) {
        // glScissor rejects negative sizes.
        glScissor(x, y, std::max(w, 0), std::max(h, 0));
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.01f, 0.01f, 0.015f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // At 1280x720 the bar is 512 by 8 pixels at (384, 144), and a fraction of 0.5 fills 256; the
    // minimum of 4 keeps it visible in low windows.
    int w = width * 2 / 5, h = std::max(height / 90, 4);
    int x = (width - w) / 2, y = height / 5;
    fill(x - 2, y - 2, w + 4, h + 4, 0.35f, 0.33f, 0.3f);
    fill(x, y, w, h, 0.03f, 0.03f, 0.035f);
    fill(x, y, static_cast<int>(static_cast<float>(w) * std::clamp(fraction, 0.0f, 1.0f)), h, 0.75f, 0.62f,
         0.4f);
    glDisable(GL_SCISSOR_TEST);
}

} // namespace nn::platform
