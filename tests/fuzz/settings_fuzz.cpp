// libFuzzer target: settings.json from bytes. Whatever is read must save and read back the same, quietly.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace {

namespace fs = std::filesystem;

// Made once per process and reused for every input. mkdtemp writes the unique name into the string
// itself, so the pattern has to be a writable buffer.
const fs::path& folder() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "nn-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        fs::create_directories(fs::path(pattern) / "saved");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder(), ec);
        });
        return fs::path(pattern);
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = folder();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    std::ofstream(dir / "settings.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<long>(size));
    nn::platform::Log log;
    const nn::platform::Settings read = nn::platform::loadSettings(dir, log);

    // Capture starts after the first load, which may complain about a malformed input. From here
    // on a single line counts as a failure, as saved settings must read back equal and without
    // complaint.
    nn::platform::LogCapture capture(log);
    if (!nn::platform::saveSettings(dir / "saved", read, log)) std::abort();
    const nn::platform::Settings again = nn::platform::loadSettings(dir / "saved", log);
    if (!(again == read) || !capture.lines().empty()) std::abort();
    return 0;
}
