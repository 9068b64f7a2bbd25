#pragma once

// Reading back what was drawn: the current framebuffer of the current OpenGL context, as RGBA8 with
// the top row first. Call before the buffers are swapped.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nn::platform {

// The width x height pixels from the bottom-left corner of the current read framebuffer, top row first.
bool readFramebufferRgba(int width, int height, std::vector<std::uint8_t>& pixels, std::string* error);

// Writes those pixels to file as a PNG. The image goes to a temporary file next to it first, then
// replaces file at once, so a reader never sees half an image. False with a message on failure.
bool writeFramebufferPng(const std::filesystem::path& file, int width, int height, std::string* error);

} // namespace nn::platform
