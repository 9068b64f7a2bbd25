/*
 * Checks that texture layers made once are read back from disk by later caches, and that damaged
 * files are made again. Each run of the program is played by a new TextureLayerCache on the same
 * temporary folder. Asker counts how often the maker is called, and a different tone on a repeated
 * request shows whether old bytes or new ones came back.
 */
#include "platform/render/texture_layer_cache.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/assets/cache_file.h"
#include "support/named_case.h"
#include "support/temp_dir.h"

namespace nn::platform {
namespace {

using test::TempDir;

// Bytes per level, largest first: layerOf(7) fills the first with 7 to 22 and the second with 7 to
// 10.
const std::vector<std::size_t> kLevelBytes = {16, 4};

LayerLevels layerOf(std::uint8_t tone) {
    LayerLevels levels;
    for (std::size_t bytes : kLevelBytes) {
        levels.emplace_back(bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            levels.back()[i] = static_cast<std::uint8_t>(tone + i);
    }
    return levels;
}

// Asks for one layer, counting how often it had to be made.
struct Asker {
    // Held by reference, so an Asker must not outlive its cache.
    TextureLayerCache& cache;
    int made = 0;
    LayerLevels get(const std::string& key, std::uint8_t tone = 7) {
        // The slot stays "wood" and only the recipe varies, so a new recipe competes for the same
        // file.
        return cache.get("wood", key, [&] {
            ++made;
            return layerOf(tone);
        });
    }
};

TEST(TextureLayerCache, ALaterRunReadsWhatAnEarlierMadeAndANewRecipeReplacesIt) {
    TempDir dir;
    {
        TextureLayerCache cache(dir / "layers", kLevelBytes);
        Asker ask{cache};
        EXPECT_EQ(ask.get("wood recipe 1"), layerOf(7));
        EXPECT_EQ(ask.made, 1);
    }
    TextureLayerCache again(dir / "layers", kLevelBytes);
    Asker ask{again};
    // Tone 99 would show in the bytes if the maker ran after all.
    EXPECT_EQ(ask.get("wood recipe 1", 99), layerOf(7)) << "read back, not made";
    EXPECT_EQ(ask.made, 0);
    // The same slot made by another recipe: made again, and kept in place of the old one.
    EXPECT_EQ(ask.get("wood recipe 2", 50), layerOf(50));
    EXPECT_EQ(ask.made, 1);
    EXPECT_EQ(ask.get("wood recipe 2", 99), layerOf(50));
    EXPECT_EQ(ask.made, 1);
    // One file after two recipes: the second replaced the first instead of joining it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "layers"), {}), 1);
    EXPECT_EQ(again.stats().damaged, 0);
    EXPECT_TRUE(again.takeProblems().empty());
}

struct LayerDamage {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*apply)(const std::filesystem::path& file);
};

void rewrite(const std::filesystem::path& file, void (*change)(std::string&)) {
    std::string bytes = test::readFile(file);
    change(bytes);
    // Truncating drops the old tail when the changed bytes are fewer.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

const LayerDamage kDamages[] = {
    {"FlippedTexel", [](const auto& f) { rewrite(f, [](std::string& b) { b[b.size() - 3] ^= 0x10; }); }},
    {"Truncated", [](const auto& f) { rewrite(f, [](std::string& b) { b.resize(b.size() - 5); }); }},
    {"Empty", [](const auto& f) { rewrite(f, [](std::string& b) { b.clear(); }); }},
    {"AModelFile", [](const auto& f) { rewrite(f, [](std::string& b) { b.replace(0, 8, "NNMODEL\n"); }); }},
    // Whole and checked, but its levels are not a layer's.
    {"AnotherSize",
     [](const auto& f) {
         // A cache with a single 8-byte level writes the same slot and recipe, so only the level
         // sizes disagree with kLevelBytes.
         std::filesystem::remove(f);
         TextureLayerCache other(f.parent_path(), {8});
         other.get("wood", "wood recipe 1", [] { return LayerLevels{std::vector<std::uint8_t>(8, 1)}; });
     }},
    {"Fifo",
     [](const auto& f) {
         // Opening a FIFO to read normally waits for a writer, so a plain open would hang the
         // test.
         std::filesystem::remove(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
     }},
    {"LinkToADevice",
     [](const auto& f) {
         // /dev/zero never ends, so reading it to the end would never finish.
         std::filesystem::remove(f);
         std::filesystem::create_symlink("/dev/zero", f);
     }},
};

class DamagedLayer : public ::testing::TestWithParam<LayerDamage> {};

TEST_P(DamagedLayer, IsMadeAgainAndKeptWhole) {
    TempDir dir;
    {
        TextureLayerCache cache(dir / "layers", kLevelBytes);
        Asker{cache}.get("wood recipe 1");
    }
    // The folder holds just the one layer stored above, so the first entry is the file to damage.
    const auto file = std::filesystem::directory_iterator(dir / "layers")->path();
    GetParam().apply(file);

    TextureLayerCache cache(dir / "layers", kLevelBytes);
    Asker ask{cache};
    EXPECT_EQ(ask.get("wood recipe 1"), layerOf(7));
    EXPECT_EQ(ask.made, 1);
    EXPECT_EQ(cache.stats().damaged, 1);
    const auto problems = cache.takeProblems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(file.string()), std::string::npos) << problems[0];

    // A third cache has to find the layer on disk, which proves that the repair was written and
    // not just returned.
    TextureLayerCache later(dir / "layers", kLevelBytes);
    Asker again{later};
    EXPECT_EQ(again.get("wood recipe 1", 99), layerOf(7));
    EXPECT_EQ(again.made, 0) << "the file made again is read";
}

INSTANTIATE_TEST_SUITE_P(TextureLayerCache, DamagedLayer, ::testing::ValuesIn(kDamages),
                         nn::testing::caseName);

TEST(TextureLayerCache, AFolderThatCannotBeWrittenIsSaidOnceAndLayersAreStillMade) {
    TempDir dir;
    // A regular file takes the folder's name, so nothing can be stored beneath it.
    std::ofstream(dir / "layers") << "a file where the folder should be";
    TextureLayerCache cache(dir / "layers", kLevelBytes);
    for (const char* slot : {"wood", "tiles", "carpet"})
        EXPECT_EQ(cache.get(slot, slot, [] { return layerOf(3); }), layerOf(3));
    // All three slots were made, yet the failed writes add up to a single problem.
    EXPECT_EQ(cache.stats().made, 3);
    EXPECT_EQ(cache.takeProblems().size(), 1u);
}

} // namespace
} // namespace nn::platform
