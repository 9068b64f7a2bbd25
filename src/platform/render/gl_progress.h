#pragma once

// A plain progress bar over a dark screen, for work done before the first frame can be drawn.

namespace nn::platform {

// Into the bound framebuffer (width x height); fraction 0..1. Leaves scissoring off.
void drawProgressBar(int width, int height, float fraction);

} // namespace nn::platform
