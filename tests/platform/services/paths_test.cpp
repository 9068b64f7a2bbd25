/*
 * Checks which folders the game picks from an override, the XDG variables or HOME, and that they
 * are really created with private permissions. The environment belongs to the whole process, so
 * tests that change it do so through a ScopedEnvironment, which undoes the changes when the test
 * ends.
 */
#include "platform/services/paths.h"

#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace nn::platform {
namespace {

using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    // An empty optional unsets the variable, which is not the same as setting it to "". Only the
    // first call for a name saves the old value, so setting it twice still restores what was there
    // before the test.
    void set(const char* name, const std::optional<std::string>& value) {
        if (saved_.find(name) == saved_.end()) {
            const char* old = std::getenv(name);
            // Copied into a string before apply runs, because setenv may invalidate the pointer
            // that getenv returned.
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        apply(name, value);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            apply(name.c_str(), value);
        }
    }

private:
    static void apply(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

mode_t modeOf(const fs::path& path) {
    // Zeroed so that a failed stat gives mode 0, which fails the comparison with 0700.
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type bits: a folder with mode 040700 gives 0700.
    return info.st_mode & 0777;
}

TEST(GamePaths, OverridePutsEverythingInThatFolder) {
    TempDir dir;
    std::string error;
    // Neither "portable" nor "data" exists yet. Both have to be made, and both with mode 0700.
    const auto paths = resolveGamePaths(dir / "portable" / "data", &error);
    ASSERT_TRUE(paths) << error;
    // An override is used as it is, without "ninenights" added to it.
    EXPECT_EQ(paths->dataDir, dir / "portable" / "data");
    EXPECT_EQ(paths->configDir, paths->dataDir);
    EXPECT_EQ(paths->stateDir, paths->dataDir);
    EXPECT_TRUE(fs::is_directory(paths->dataDir));
    EXPECT_EQ(modeOf(dir / "portable"), 0700u);
    EXPECT_EQ(modeOf(paths->dataDir), 0700u);
}

TEST(GamePaths, FollowsXdgVariables) {
    TempDir dir;
    ScopedEnvironment env;
    env.set("XDG_DATA_HOME", (dir / "data").string());
    env.set("XDG_CONFIG_HOME", (dir / "config").string());
    env.set("XDG_STATE_HOME", (dir / "state").string());
    env.set("XDG_CACHE_HOME", (dir / "cache").string());
    std::string error;
    const auto paths = resolveGamePaths({}, &error);
    ASSERT_TRUE(paths) << error;
    EXPECT_EQ(resolveCacheDir(), dir / "cache" / "ninenights");
    EXPECT_EQ(paths->dataDir, dir / "data" / "ninenights");
    EXPECT_EQ(paths->configDir, dir / "config" / "ninenights");
    EXPECT_EQ(paths->stateDir, dir / "state" / "ninenights");
    for (const auto& folder : {paths->dataDir, paths->configDir, paths->stateDir}) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
}

// Covers the three ways a variable can be unusable: not set, relative and empty. Each one falls
// back to its own folder under HOME.
TEST(GamePaths, FallsBackToHomeWhenVariablesAreUnsetOrRelative) {
    TempDir dir;
    ScopedEnvironment env;
    env.set("HOME", dir.path().string());
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("XDG_CONFIG_HOME", "relative/config"); // must be ignored
    env.set("XDG_STATE_HOME", "");
    env.set("XDG_CACHE_HOME", "relative/cache");
    std::string error;
    const auto paths = resolveGamePaths({}, &error);
    ASSERT_TRUE(paths) << error;
    EXPECT_EQ(resolveCacheDir(), dir / ".cache/ninenights");
    EXPECT_EQ(paths->dataDir, dir / ".local/share/ninenights");
    EXPECT_EQ(paths->configDir, dir / ".config/ninenights");
    EXPECT_EQ(paths->stateDir, dir / ".local/state/ninenights");
    EXPECT_TRUE(fs::is_directory(paths->stateDir));
}

TEST(GamePaths, FailsWithAMessageWhenAFolderCannotBeMade) {
    TempDir dir;
    writeFile(dir / "blocker", "a file where a folder should be");
    std::string error;
    EXPECT_FALSE(resolveGamePaths(dir / "blocker" / "data", &error));
    EXPECT_NE(error.find("blocker"), std::string::npos) << error;

    ScopedEnvironment env;
    // The same obstacle, now reached through the environment: the data folder would be
    // "ninenights" inside a regular file.
    env.set("XDG_DATA_HOME", (dir / "blocker").string());
    // Cleared so that the message of the first failure cannot satisfy the second check.
    error.clear();
    EXPECT_FALSE(resolveGamePaths({}, &error));
    EXPECT_NE(error.find("blocker"), std::string::npos) << error;
}

} // namespace
} // namespace nn::platform
