/*
 * Turns environment variables, or one folder given by the caller, into the folders the game works
 * in. baseDirectory takes a variable's value or a folder under the home that homeDirectory finds;
 * resolveGamePaths does so for three variables, adds the app folder and has makeDirectories create
 * the results. resolveCacheDir shares the lookup but creates nothing. No result is kept between
 * calls.
 */
#include "platform/services/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nn::platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* appFolder = "ninenights";

// Tries HOME, then the account's entry in the user database. A relative path from either is passed
// over, and an empty result tells baseDirectory that neither served.
fs::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute()) {
        return home;
    }
    // getpwuid_r stores the entry's strings in this buffer, so pw_dir is valid only while it
    // lives; the return copies it into a path in time.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && fs::path(found->pw_dir).is_absolute()) {
        return found->pw_dir;
    }
    return {};
}

// The XDG rules say a relative value must be ignored, as if the variable were unset.
std::optional<fs::path> baseDirectory(const char* variable, const fs::path& underHome, std::string& error) {
    if (const char* value = std::getenv(variable); value != nullptr && fs::path(value).is_absolute()) {
        return fs::path(value);
    }
    const fs::path home = homeDirectory();
    if (home.empty()) {
        error = std::string("cannot find the home folder (HOME is unset) to place ") + variable;
        return std::nullopt;
    }
    return home / underHome;
}

// Like create_directories, but every folder it makes is private to the player (0700).
bool makeDirectories(const fs::path& path, std::string& error) {
    fs::path partial;
    for (const fs::path& component : path) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            continue;
        }
        // Kept before stat can overwrite it. mkdir also fails on a folder that already exists, so
        // stat decides whether the failure matters.
        const int mkdirErrno = errno;
        struct stat info {};
        if (::stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        // EEXIST at this point means that something other than a folder has the name, hence "not a
        // directory".
        error = "cannot create folder " + partial.string() + ": " +
                std::strerror(mkdirErrno == EEXIST ? ENOTDIR : mkdirErrno);
        return false;
    }
    return true;
}

} // namespace

std::optional<GamePaths> resolveGamePaths(const std::filesystem::path& dataDirOverride, std::string* error) {
    std::string message;
    std::optional<GamePaths> paths;

    if (!dataDirOverride.empty()) {
        std::error_code ec;
        // Left as it is, /tmp/a/../b would have makeDirectories create /tmp/a on the way;
        // normalised, it is just /tmp/b.
        const fs::path folder = fs::absolute(dataDirOverride, ec).lexically_normal();
        if (ec) {
            message = "cannot use folder " + dataDirOverride.string() + ": " + ec.message();
        } else {
            paths = GamePaths{folder, folder, folder};
        }
    } else {
        const auto data = baseDirectory("XDG_DATA_HOME", ".local/share", message);
        // Each lookup runs only if the one before it worked, so message holds the first failure.
        const auto config = data ? baseDirectory("XDG_CONFIG_HOME", ".config", message) : std::nullopt;
        const auto state = config ? baseDirectory("XDG_STATE_HOME", ".local/state", message) : std::nullopt;
        if (state) {
            paths = GamePaths{*data / appFolder, *config / appFolder, *state / appFolder};
        }
    }

    if (paths) {
        for (const fs::path* folder : {&paths->dataDir, &paths->configDir, &paths->stateDir}) {
            if (!makeDirectories(*folder, message)) {
                paths.reset();
                break;
            }
        }
    }
    if (!paths && error != nullptr) {
        *error = message;
    }
    return paths;
}

std::filesystem::path resolveCacheDir() {
    std::string ignored;
    auto base = baseDirectory("XDG_CACHE_HOME", ".cache", ignored);
    // Joining the app folder to an empty base would give a relative path, which depends on the
    // current folder.
    return base ? *base / appFolder : fs::path();
}

} // namespace nn::platform
