#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nn::platform {

struct GamePaths {
    std::filesystem::path dataDir;   // saves and analytics
    std::filesystem::path configDir; // settings.json
    std::filesystem::path stateDir;  // logs
};

// A non-empty dataDirOverride puts all three in that folder (made absolute). Otherwise they follow
// the XDG base directories: $XDG_DATA_HOME, $XDG_CONFIG_HOME and $XDG_STATE_HOME, each with a
// "ninenights" subfolder, falling back to ~/.local/share, ~/.config and ~/.local/state when a
// variable is unset or not absolute. Missing folders are created with mode 0700. On failure returns
// nothing and, when error is given, a message naming the folder.
std::optional<GamePaths> resolveGamePaths(const std::filesystem::path& dataDirOverride, std::string* error);

// Where rebuildable files go (imported models): $XDG_CACHE_HOME/ninenights, else ~/.cache/ninenights.
// Not made here; empty when there is no home folder.
std::filesystem::path resolveCacheDir();

} // namespace nn::platform
