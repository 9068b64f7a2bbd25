// libFuzzer target: a scenes folder from bytes, loaded as the game loads it.
//
// The input is sections separated by NUL bytes (which JSON text never holds): the scene (written where the
// build order's first entry points), build.json, clips.json, then templates, each as its name, a newline
// and its JSON. A missing build order or clip list gets a small one. Every refusal must be a message of the
// loader's own (never a library's text, never a second line); anything else is a crash for the fuzzer to
// keep.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "platform/scene/scene_loader.h"
#include "support/test_world.h"

namespace {

namespace fs = std::filesystem;

const char* const defaultBuild = R"({"layers": ["Default", "UI", "Player", "Interactable", "Trigger"],
    "clips": "clips.json", "scenes": [{"name": "Fuzzed", "file": "scene.json"}]})";
const char* const defaultClips = R"({"click": {"duration": 0.1}, "music": {"duration": 2, "synth": "tick"}})";

const fs::path& folder() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "nn-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder(), ec);
        });
        return fs::path(pattern);
    }();
    return dir;
}

void write(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<long>(text.size()));
}

// A refusal is one line; and a library exception that the loader only caught as a last resort means a
// structure it did not check.
void check(const std::string& message, const std::string& sceneFile) {
    if (message.find('\n') != std::string::npos ||
        message.starts_with(sceneFile + ": cannot be read as a scene (")) {
        std::fprintf(stderr, "not a refusal of the loader's own: %s\n", message.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> parts;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (;;) {
        std::size_t nul = rest.find('\0');
        parts.push_back(rest.substr(0, nul));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    const fs::path& dir = folder();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        fs::remove_all(entry.path(), ec);
    fs::create_directories(dir / "templates");
    write(dir / "build.json", parts.size() > 1 && !parts[1].empty() ? parts[1] : defaultBuild);
    write(dir / "clips.json", parts.size() > 2 && !parts[2].empty() ? parts[2] : defaultClips);
    for (std::size_t i = 3; i < parts.size(); ++i) {
        std::size_t newline = parts[i].find('\n');
        std::string name(parts[i].substr(0, newline));
        if (newline == std::string_view::npos || name.empty() || name.size() > 100 ||
            name.find_first_of("/\\") != std::string::npos || name[0] == '.')
            continue;
        write(dir / "templates" / (name + ".json"), parts[i].substr(newline + 1));
    }

    std::string error;
    auto library = nn::platform::SceneLibrary::open(dir, &error);
    if (!library) {
        check(error, "");
        return 0;
    }
    if (library->build().empty()) return 0;
    // The scene goes where the build order's first entry says: always a file inside the folder.
    const fs::path sceneFile = library->build()[0].file;
    fs::create_directories(sceneFile.parent_path(), ec);
    fs::remove_all(sceneFile, ec);
    write(sceneFile, parts[0]);

    nn::testing::TestWorld world;
    world.library = std::move(*library);
    std::vector<std::string> errors;
    if (nn::platform::loadSceneFile(world.engine(), world.library, 0, errors)) {
        // What loaded is played for a moment: the components read their fields as they wake and start.
        world.frames(2);
    }
    for (const std::string& e : errors)
        check(e, sceneFile.filename().string());
    return 0;
}
