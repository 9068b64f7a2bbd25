/*
 * Reads the framebuffer back into memory and saves it as a PNG. The writer calls the reader, makes
 * the pixels opaque, encodes the image wholly in memory, then writes a temporary file and renames
 * it over the target. A failure on the way returns false with a message and leaves the target as
 * it was.
 */
#include "platform/render/gl_screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/render/gl_api.h"
#include <sys/stat.h>
#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if __has_include(<stb_image_write.h>)
#include <stb_image_write.h>
#else
#include <stb/stb_image_write.h>
#endif
#pragma GCC diagnostic pop

namespace nn::platform {
namespace {

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// stb may hand over one image in several pieces, so the bytes are appended; context is the output
// vector.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// write may take fewer bytes than asked: if 60 of 100 go out, data moves on by 60 and 40 are left
// for the next round. On false, errno still holds the reason.
bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool readFramebufferRgba(int width, int height, std::vector<std::uint8_t>& pixels, std::string* error) {
    if (width <= 0 || height <= 0) {
        setError(error,
                 "no pixels to read in a " + std::to_string(width) + "x" + std::to_string(height) + " image");
        return false;
    }
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    pixels.resize(row * static_cast<std::size_t>(height));
    // Errors left by earlier calls would be taken for a failure of glReadPixels, so the queue is
    // emptied first.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // The buffer has no room for padding: under an alignment of 8, a 3 pixel row of 12 bytes would
    // take 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (GLenum err = glGetError(); err != GL_NO_ERROR) {
        setError(error, "glReadPixels failed with OpenGL error " + std::to_string(err));
        return false;
    }
    // GL's first row is the bottom one.
    std::vector<std::uint8_t> swap(row);
    // With 5 rows, 0 swaps with 4 and 1 with 3; the middle row stays.
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = pixels.data() + static_cast<std::size_t>(y) * row;
        std::uint8_t* b = pixels.data() + static_cast<std::size_t>(height - 1 - y) * row;
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
    return true;
}

bool writeFramebufferPng(const std::filesystem::path& file, int width, int height, std::string* error) {
    std::vector<std::uint8_t> pixels;
    if (!readFramebufferRgba(width, height, pixels, error)) return false;
    // The alpha of a window's framebuffer means nothing on screen; keep the PNG opaque.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(appendBytes, &png, width, height, 4, pixels.data(), width * 4)) {
        setError(error, "could not encode the PNG");
        return false;
    }

    // A bare name such as shot.png has no parent path. The temporary file shares the target's
    // folder because a rename cannot cross file systems.
    std::filesystem::path dir = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    std::string pattern = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        setError(error, "cannot write " + pattern + ": " + std::strerror(errno));
        return false;
    }
    // mkstemp makes the file private; a screenshot is an ordinary file.
    ::fchmod(fd, 0644);
    bool written = writeAll(fd, png.data(), png.size());
    // The later close and unlink may change errno, so the reason for a failed write is kept now.
    int savedErrno = errno;
    // Some write errors show only at close, so a failed close counts as a failed write.
    if (::close(fd) != 0 && written) {
        written = false;
        savedErrno = errno;
    }
    if (!written) {
        ::unlink(pattern.c_str());
        setError(error, "cannot write " + pattern + ": " + std::strerror(savedErrno));
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(pattern, file, ec);
    if (ec) {
        ::unlink(pattern.c_str());
        setError(error, "cannot replace " + file.string() + ": " + ec.message());
        return false;
    }
    return true;
}

} // namespace nn::platform
