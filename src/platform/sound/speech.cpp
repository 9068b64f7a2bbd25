/*
 * Turns text into float samples by running espeak-ng as a child process that writes a WAV file
 * into the temporary directory, then parsing and resampling that file. speak creates the file,
 * waits for the child, has readWave walk the chunks, and removes the file again. A failed step
 * yields an empty vector, with no reason given. Under Emscripten the result is empty too, as no
 * process is started there.
 */
#include "platform/sound/speech.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace nn::platform {

namespace {

// Goes through unsigned char because plain char may be signed, and a byte above 127 would then
// smear ones over the higher bytes. Bytes 44 AC 00 00 give 0xAC44, which is 44100.
std::uint32_t le32(const char* p) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}

std::uint16_t le16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                             << 8);
}

// 16-bit PCM, mono or the first channel, resampled to rate.
std::vector<float> readWave(const std::filesystem::path& file, int rate) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return {};
    int channels = 0, sourceRate = 0, bits = 0;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = le32(bytes.data() + at + 4);
        const std::size_t body = at + 8;
        // A chunk that claims more than the file holds is cut at the file's end.
        const std::size_t end = std::min(bytes.size(), body + static_cast<std::size_t>(size));
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16) {
            channels = le16(bytes.data() + body + 2);
            sourceRate = static_cast<int>(le32(bytes.data() + body + 4));
            bits = le16(bytes.data() + body + 14);
        } else if (bytes.compare(at, 4, "data") == 0) {
            // The format chunk must come first: without it channels is still 0 and the result is
            // empty.
            if (channels < 1 || bits != 16 || sourceRate <= 0) return {};
            // A frame is one 2-byte sample per channel; the division drops a partial last frame.
            const std::size_t frames = (end - body) / (2 * static_cast<std::size_t>(channels));
            auto sample = [&](std::size_t i) {
                return static_cast<float>(
                           static_cast<std::int16_t>(le16(bytes.data() + body + i * 2 * channels))) /
                       32768.0f;
            };
            // Source frames per output sample: from 22050 to 44100 the step is 0.5, so 100 frames
            // make 200 samples.
            const double step = static_cast<double>(sourceRate) / rate;
            const auto n = static_cast<std::size_t>(static_cast<double>(frames) / step);
            std::vector<float> out(n);
            for (std::size_t i = 0; i < n; ++i) {
                const double x = static_cast<double>(i) * step;
                const auto a = static_cast<std::size_t>(x);
                // The last frame has no successor and blends with itself. With no frames n is 0,
                // so frames - 1 is never reached.
                const std::size_t b = std::min(a + 1, frames - 1);
                const auto f = static_cast<float>(x - static_cast<double>(a));
                out[i] = sample(a) * (1 - f) + sample(b) * f;
            }
            return out;
        }
        // Chunks are padded to even length: a body of 5 bytes at 20 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    return {};
}

} // namespace

std::vector<float> speak(std::string_view text, int sampleRate) {
#ifdef __EMSCRIPTEN__
    (void)text;
    (void)sampleRate;
    return {};
#else
    if (text.empty() || sampleRate <= 0) return {};
    std::string pattern = (std::filesystem::temp_directory_path() / "nn-speech-XXXXXX").string();
    // mkstemp fills in the X's in place and creates the file, so runs at the same time get
    // separate files.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    const std::filesystem::path file = pattern;

    // With its streams on /dev/null the child cannot wait for input or print into the program's
    // output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A slow, low British voice; the words follow "--" so that no text reads as an option.
    std::string program = "espeak-ng", voice = "en-gb", speed = "128", pitch = "28", words(text);
    std::string v = "-v", s = "-s", p = "-p", w = "-w", path = file.string(), end = "--";
    char* arguments[] = {program.data(), v.data(), voice.data(), s.data(),   speed.data(), p.data(),
                         pitch.data(),   w.data(), path.data(),  end.data(), words.data(), nullptr};
    pid_t child = -1;
    // Searches PATH without a shell, so quotes and spaces in the words need no escaping. An error
    // is returned, not left in errno.
    const int failure = posix_spawnp(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    std::vector<float> out;
    if (failure == 0) {
        int status = 0;
        // A signal can interrupt the wait; stopping there would read a half-written file.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) out = readWave(file, sampleRate);
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return out;
#endif
}

} // namespace nn::platform
