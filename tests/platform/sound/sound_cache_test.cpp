/*
 * Writes generated samples through a SoundCache in a temporary folder and reads them back, to pin
 * down when an entry counts as present. An entry is found by recipe, length, sample rate and
 * build; a read that finds no match, or a damaged entry, gives a false result instead of samples.
 * Each test that touches the disk makes its own folder, so no entry passes from one test to
 * another.
 */
#include "platform/sound/sound_cache.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace nn::platform {
namespace {

namespace fs = std::filesystem;

// Sample i is i * 37 - 32768 wrapped to 16 bits: 0 gives -32768, 1 gives -32731 and 999 gives
// 4195. For small i the subtraction wraps in std::size_t and the cast brings back the negative
// value. Neighbours differ, so shifted samples do not compare equal.
std::vector<std::int16_t> ramp(std::size_t n) {
    std::vector<std::int16_t> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>(i * 37 % 65536 - 32768);
    return s;
}

TEST(SoundCache, KeepsEachClipRateAndBuildApart) {
    test::TempDir dir;
    SoundCache cache(dir.path(), "build-a");
    const AudioClip clip{"music", 2, "music:menu1"};
    const std::vector<std::int16_t> samples = ramp(1000);
    ASSERT_TRUE(cache.write(clip, 44100, samples));
    EXPECT_EQ(cache.read(clip, 44100), samples);
    EXPECT_EQ(cache.read({"other name", 2, "music:menu1"}, 44100), samples) << "the name plays no part";
    EXPECT_FALSE(cache.read(clip, 48000)) << "another rate";
    EXPECT_FALSE(cache.read({"music", 2.5f, "music:menu1"}, 44100)) << "another length";
    EXPECT_FALSE(cache.read({"music", 2, "music:menu2"}, 44100)) << "another recipe";
    EXPECT_FALSE(SoundCache(dir.path(), "build-b").read(clip, 44100)) << "another build";
    // Replaces the entry written above. An empty vector must come back as a present result with no
    // samples, which is not the same as the false result of a missing entry.
    ASSERT_TRUE(cache.write(clip, 44100, {}));
    EXPECT_EQ(cache.read(clip, 44100), std::vector<std::int16_t>{}) << "silence is kept too";
}

TEST(SoundCache, ADamagedEntryReadsAsMissingAndIsWrittenAgain) {
    const AudioClip clip{"cry", 1, "baby:cry"};
    const std::vector<std::int16_t> samples = ramp(500);
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
        // Or what stands at the entry's name instead: read without waiting or following, so that the
        // sound thread cannot block on it and keep the game from exiting.
        std::function<void(const fs::path&)> replace = nullptr;
    };
    // The first six cases edit the entry's bytes and leave replace null; the last three leave
    // apply null and put something else at the entry's path.
    const Damage damages[] = {
        {"cut short", [](std::string& b) { b.resize(b.size() - 3); }},
        {"a sample changed", [](std::string& b) { b[b.size() / 2] ^= 0x10; }},
        {"bytes added", [](std::string& b) { b += "xx"; }},
        {"another kind of file", [](std::string& b) { b[0] = 'X'; }},
        {"a header claiming a huge length", [](std::string& b) { b[15] = 0x7f; }},
        {"empty", [](std::string& b) { b.clear(); }},
        {"a FIFO", nullptr, [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"a folder", nullptr, [](const fs::path& f) { fs::create_directories(f / "inside"); }},
        {"a link to a device", nullptr, [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        test::TempDir dir;
        SoundCache cache(dir.path(), "build");
        ASSERT_TRUE(cache.write(clip, 22050, samples));
        const fs::path file = cache.fileFor(clip, 22050);
        if (d.replace) {
            // The entry has to go first: mkfifo and create_symlink fail when the name is taken,
            // and no folder can be made beneath a regular file.
            fs::remove(file);
            d.replace(file);
        } else {
            // The inner block closes the reader before the file is truncated. The temporary writer
            // is flushed and closed at the end of its own statement, so the cache reads the
            // finished bytes.
            std::string bytes;
            {
                std::ifstream in(file, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), {});
            }
            d.apply(bytes);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        }
        std::string damage;
        EXPECT_FALSE(cache.read(clip, 22050, &damage));
        EXPECT_NE(damage.find(file.string() + ": "), std::string::npos) << damage;
        // The write must displace whatever the case left there, even a folder with a child in it,
        // which a plain remove would refuse.
        ASSERT_TRUE(cache.write(clip, 22050, samples));
        EXPECT_EQ(cache.read(clip, 22050), samples);
    }
}

TEST(SoundCache, OtherBuildsEntriesAreRemovedAndAnUnusableFolderKeepsNothing) {
    test::TempDir dir;
    const AudioClip clip{"tick", 1, "tick"};
    SoundCache old(dir.path(), "old");
    SoundCache current(dir.path(), "new");
    ASSERT_TRUE(old.write(clip, 44100, ramp(10)));
    ASSERT_TRUE(current.write(clip, 44100, ramp(10)));
    std::ofstream(dir.path() / "notes.txt") << "not a build";
    current.removeOtherBuilds();
    EXPECT_FALSE(fs::exists(dir.path() / "old"));
    EXPECT_TRUE(current.read(clip, 44100));
    EXPECT_TRUE(fs::exists(dir.path() / "notes.txt")) << "only build folders go";

    // Braces, because SoundCache none(fs::path()) would declare a function. An empty path turns
    // the cache off.
    SoundCache none{fs::path()};
    EXPECT_FALSE(none.enabled());
    EXPECT_FALSE(none.write(clip, 44100, ramp(10)));
    EXPECT_FALSE(none.read(clip, 44100));
    SoundCache blocked(dir.path() / "notes.txt", "new"); // a file where the folder should be
    EXPECT_FALSE(blocked.write(clip, 44100, ramp(10)));
    EXPECT_FALSE(blocked.read(clip, 44100));
}

TEST(SoundCache, TheBuildIsNamedByTheProgram) {
    const std::string id = SoundCache::buildIdentity();
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(id, SoundCache::buildIdentity());
    // Each of the four characters in "/../" becomes an underscore, so this name neither climbs out
    // of /x nor makes nested folders.
    EXPECT_EQ(SoundCache(fs::path("/x"), "a/../b").fileFor({"c", 1, "c"}, 1).parent_path(),
              fs::path("/x/a____b"))
        << "a build name stays one folder";
}

} // namespace
} // namespace nn::platform
