/*
 * Writes small furniture archives into a temporary folder, opens a model library over them, and
 * checks the meshes, the import and cache counts and the log lines that come out. The fixture puts
 * a good archive in place before each of its tests; a test then adds, damages or removes files
 * before it constructs the library that should notice. Constructing another library on the same
 * two folders stands for the next run of the program, which is how the cache is tested. A log
 * capture has to exist before the library whose messages it is to hold, because some are written
 * during construction. Catalog parsing and the zip reader are also tested directly, without the
 * fixture.
 */
#include "platform/assets/model_library.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/assets/furniture_catalog.h"
#include "platform/assets/model_cache.h"
#include "platform/assets/zip_archive.h"
#include "platform/services/log.h"
#include "support/furniture_archive.h"
#include "support/named_case.h"
#include "support/temp_dir.h"

namespace nn::platform {
namespace {

using test::TempDir;
using test::testArchive;
using test::writeZip;

class ModelLibraryTest : public ::testing::Test {
protected:
    // The archive has to exist before a library is constructed. The cache folder is left
    // uncreated, so the library has to make it, and one test can put a plain file in its place.
    void SetUp() override {
        std::filesystem::create_directories(dir / "furniture");
        writeZip(dir / "furniture" / "test.sh3f", testArchive());
    }
    // Returns a fresh copy, so a test can change limits or folders for one library without
    // touching the next.
    ModelLibrary::Options options() const {
        ModelLibrary::Options o;
        o.folder = dir / "furniture";
        o.cacheFolder = dir / "cache";
        return o;
    }
    // Counts only the .model files, because the kept catalogs lie in the same folder. With the
    // error code passed in, a cache folder that does not exist gives an empty list instead of an
    // exception.
    std::vector<std::filesystem::path> cacheFiles() const {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(dir / "cache", ec))
            if (f.path().extension() == ".model") out.push_back(f.path());
        return out;
    }

    // Members of the fixture, so the folder and the log outlive the libraries and captures a test
    // makes as locals.
    TempDir dir;
    Log log;
};

TEST(FurnitureCatalog, ReadsLatin1EscapesContinuationsAndNumberGaps) {
    auto props = parseProperties("a=Caf\xe9\nb = x\\\n   y\n! note\nc:\\u00e9t\\u00E9\n");
    EXPECT_EQ(props["a"], "Caf\xc3\xa9");
    EXPECT_EQ(props["b"], "xy");
    EXPECT_EQ(props["c"], "\xc3\xa9t\xc3\xa9");

    // The first file in the test archive is its catalog.
    std::string text = testArchive().files[0].second;
    std::vector<std::string> problems;
    auto entries = readCatalog(parseProperties(text), "test.sh3f", &problems);
    // An entry that cannot be used does not stop the reading: four are listed, and the fifth,
    // Test#sizeless, is reported in problems instead.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].id, "Test#box");
    EXPECT_EQ(entries[0].creator, "Ren\xc3\xa9 \xc3\x85se");
    // Width, height and depth, in that order, at a hundred to one mesh unit: the import test below
    // finds this box 0.5 by 0.2 by 1.0.
    EXPECT_EQ(entries[0].size, glm::vec3(50, 20, 100));
    EXPECT_EQ(entries[0].catalogName, "Test models");
    EXPECT_EQ(entries[0].license, "Free for tests");
    EXPECT_EQ(entries[1].id, "Test#sideways");
    EXPECT_EQ(entries[1].size.z, 30);
    ASSERT_TRUE(entries[1].rotation.has_value());
    // A quarter turn about x that carries up to -z. The comparison is exact, so the rotation may
    // hold no rounding error for this axis.
    EXPECT_EQ(*entries[1].rotation * glm::vec3(0, 1, 0), glm::vec3(0, 0, -1));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("Test#sizeless"), std::string::npos);
}

TEST_F(ModelLibraryTest, ImportsAtTheCatalogSizeStandingOnItsBaseWithItsMaterials) {
    ModelLibrary models(log, options());
    auto box = models.get("Test#box");
    ASSERT_NE(box, nullptr);
    // The model is centred on x and z but stands on y = 0. A width of 50 becomes -0.25 to 0.25, a
    // height of 20 becomes 0 to 0.20, and a depth of 100 becomes -0.5 to 0.5.
    EXPECT_NEAR(box->boundsMin.x, -0.25f, 1e-5f);
    EXPECT_NEAR(box->boundsMax.x, 0.25f, 1e-5f);
    EXPECT_NEAR(box->boundsMin.y, 0.0f, 1e-5f);
    EXPECT_NEAR(box->boundsMax.y, 0.20f, 1e-5f);
    EXPECT_NEAR(box->boundsMin.z, -0.5f, 1e-5f);
    EXPECT_NEAR(box->boundsMax.z, 0.5f, 1e-5f);

    // The body is painted and textured, the glass on top is seen through.
    EXPECT_EQ(box->opaque[kFullDetail].count, 5u * 2 * 3);
    // Counts are indices, three to a triangle: the five painted sides make 5 * 2 * 3 = 30, the
    // single glass face 2 * 3 = 6.
    EXPECT_EQ(box->transparent[kFullDetail].count, 2u * 3);
    ASSERT_EQ(box->textures.size(), 1u);
    const ModelTexture& t = box->textures[0];
    // The source image is only 4 x 2 pixels; the texture is resampled to a square of the size in
    // the import settings, 256 unless changed.
    EXPECT_EQ(t.width, 256);
    EXPECT_EQ(t.height, 256);
    // Rows from the bottom: the image's bottom row (green) comes first.
    EXPECT_GT(t.rgba[1], 200);
    EXPECT_LT(t.rgba[0], 50);
    // Four bytes from the end is the red value of the last pixel, which lies in the image's top
    // row.
    EXPECT_GT(t.rgba[t.rgba.size() - 4], 200);
    // Each range is a first and a count into the shared index list, so a vertex is reached through
    // indices and never by i directly. A texture of -1 means none, and the glass lies in the plane
    // of the box's top at 0.2.
    for (std::uint32_t i = 0; i < box->transparent[kFullDetail].count; ++i) {
        const ModelVertex& v = box->vertices[box->indices[box->transparent[kFullDetail].first + i]];
        EXPECT_NEAR(v.color.a, 0.4f, 1e-5f);
        EXPECT_EQ(v.texture, -1);
        EXPECT_NEAR(v.position.y, 0.2f, 1e-5f);
    }
    for (std::uint32_t i = 0; i < box->opaque[kFullDetail].count; ++i) {
        const ModelVertex& v = box->vertices[box->indices[box->opaque[kFullDetail].first + i]];
        EXPECT_EQ(v.color, glm::vec4(0.2f, 0.4f, 0.6f, 1));
        EXPECT_EQ(v.texture, 0);
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    }
    // The low detail may equal the full one on a model this simple, but it must not be empty.
    EXPECT_GT(box->triangles(kLowDetail), 0);
    EXPECT_LE(box->triangles(kLowDetail), box->triangles(kFullDetail));

    // Parts on their own keep their size and place in the whole model.
    auto lid = models.get("Test#box", {"Lid"});
    // A leading ! takes everything except the named part, so the two meshes split the box: 2
    // triangles and 10 make up its 12.
    auto body = models.get("Test#box", {"!Lid"});
    ASSERT_NE(lid, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(lid->triangles(kFullDetail), 2);
    EXPECT_EQ(lid->opaque[kFullDetail].count, 0u);
    EXPECT_EQ(body->triangles(kFullDetail), 10);
    EXPECT_EQ(body->transparent[kFullDetail].count, 0u);
    EXPECT_NEAR(lid->boundsMin.y, 0.2f, 1e-5f);
    // Holds only if a part is placed by the whole model's bounds. Sized on its own, the flat lid
    // would be stretched to the catalog's measures and stood on the floor.
    EXPECT_EQ(lid->boundsMax, box->boundsMax);
    EXPECT_NEAR(lid->boundsMin.x, -0.25f, 1e-5f);
    EXPECT_NEAR(body->boundsMax.y, 0.2f, 1e-5f);
    // A part name that matches nothing gives null, not an empty mesh.
    EXPECT_EQ(models.get("Test#box", {"Handle"}), nullptr);

    // Turned on its side by the catalog, then sized: its own height now runs along z.
    auto side = models.get("Test#sideways");
    ASSERT_NE(side, nullptr);
    EXPECT_NEAR(side->size().x, 0.5f, 1e-5f);
    EXPECT_NEAR(side->size().y, 1.2f, 1e-5f);
    // The catalog's depth of 30 applies after the turn, so it sets the extent along z to 0.3.
    EXPECT_NEAR(side->size().z, 0.3f, 1e-5f);
    EXPECT_NEAR(side->boundsMin.y, 0.0f, 1e-5f);
    // The glass was on top, and the turn carries up to -z, so it now lies on the face at half the
    // depth: -0.3 / 2 = -0.15.
    for (std::uint32_t i = 0; i < side->transparent[kFullDetail].count; ++i)
        EXPECT_NEAR(side->vertices[side->indices[side->transparent[kFullDetail].first + i]].position.z,
                    -0.15f, 1e-5f);
}

// The first library lives in its own block, so it is gone before the second is constructed and the
// second has only the files to go by.
TEST_F(ModelLibraryTest, ASecondRunReadsTheCacheAndImportsNothing) {
    std::shared_ptr<const ModelMesh> first;
    {
        ModelLibrary models(log, options());
        first = models.get("Test#box");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(models.stats().imported, 1);
        EXPECT_EQ(models.stats().fromCache, 0);
    }
    ASSERT_EQ(cacheFiles().size(), 1u);
    ModelLibrary again(log, options());
    // Asked before any get on this library, so the answer rests on what the earlier run left: the
    // box has a cache file, the sideways model has none.
    EXPECT_TRUE(again.quick("Test#box"));
    EXPECT_FALSE(again.quick("Test#sideways"));
    auto second = again.get("Test#box");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(again.stats().imported, 0);
    EXPECT_EQ(again.stats().fromCache, 1);
    EXPECT_EQ(second->indices, first->indices);
    ASSERT_EQ(second->vertices.size(), first->vertices.size());
    // Compares raw bytes, so even a vertex value that came back slightly rounded would fail.
    EXPECT_EQ(0, std::memcmp(second->vertices.data(), first->vertices.data(),
                             first->vertices.size() * sizeof(ModelVertex)));
    EXPECT_EQ(second->textures[0].rgba, first->textures[0].rgba);
    EXPECT_EQ(second->boundsMax, first->boundsMax);

    // Other import settings are another cache entry.
    ModelLibrary::Options coarse = options();
    // Same cache folder, different texture size. Were the settings left out of the cache key, this
    // would return the 256 texture and count no import.
    coarse.settings.textureSize = 64;
    ModelLibrary other(log, coarse);
    EXPECT_EQ(other.get("Test#box")->textures[0].width, 64);
    EXPECT_EQ(other.stats().imported, 1);
}

// One way to spoil a cache file. A case gives either apply, which edits the file's bytes, or
// replace, which puts something else at its path.
struct Damage {
    const char* name;
    void (*apply)(std::string& bytes);
    // Or what stands at the entry's name instead of it.
    void (*replace)(const std::filesystem::path& file) = nullptr;
};

class DamagedCache : public ModelLibraryTest, public ::testing::WithParamInterface<Damage> {};

// Three libraries in turn: the first fills the cache, the second meets the damaged entry and must
// import again with one warning, and the third must read the entry the second wrote.
TEST_P(DamagedCache, IsRebuiltNeverTrusted) {
    {
        ModelLibrary models(log, options());
        ASSERT_NE(models.get("Test#box"), nullptr);
    }
    ASSERT_EQ(cacheFiles().size(), 1u);
    std::filesystem::path file = cacheFiles()[0];
    // The good file is removed first because neither mkfifo nor create_symlink will replace an
    // existing name, and a folder cannot be made where a file stands.
    if (GetParam().replace) {
        std::filesystem::remove(file);
        GetParam().replace(file);
    } else {
        std::string bytes = test::readFile(file);
        GetParam().apply(bytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }

    LogCapture capture(log);
    ModelLibrary models(log, options());
    auto box = models.get("Test#box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(models.stats().imported, 1);
    EXPECT_NEAR(box->size().z, 1.0f, 1e-5f);
    // Only warnings about damage are counted, so others may be logged without failing the test.
    std::vector<std::string> damaged;
    for (const auto& w : capture.warnings())
        if (w.find("damaged") != std::string::npos) damaged.push_back(w);
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_NE(damaged[0].find("Test#box"), std::string::npos) << damaged[0];

    // Without this step a library that imported again but left the bad entry in place would pass,
    // and pay for the import on every run.
    ModelLibrary later(log, options());
    ASSERT_NE(later.get("Test#box"), nullptr);
    EXPECT_EQ(later.stats().fromCache, 1);
}

INSTANTIATE_TEST_SUITE_P(
    ModelCache, DamagedCache,
    ::testing::Values(
        Damage{"FlippedByte", [](std::string& b) { b[b.size() / 2] ^= 0x40; }},
        Damage{"Truncated", [](std::string& b) { b.resize(b.size() - 100); }},
        Damage{"Empty", [](std::string& b) { b.clear(); }},
        Damage{"WrongMagic", [](std::string& b) { b[0] = 'X'; }},
        Damage{"LongerThanItSays", [](std::string& b) { b += "more"; }},
        // Opened without waiting, never followed: no hang before the first frame, no endless
        // read, no start that fails until the folder is removed.
        Damage{"Fifo", nullptr,
               [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        Damage{"Folder", nullptr,
               [](const std::filesystem::path& f) { std::filesystem::create_directories(f / "inside"); }},
        Damage{"LinkToADevice", nullptr,
               [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); }}),
    nn::testing::caseName);

// A cache folder that cannot be written is said once, not once a model.
// The catalogs are kept too: read back while the archive stands as it was, read again once it changed
// or the kept file is damaged.
TEST_F(ModelLibraryTest, KeptCatalogsStandForTheArchiveUntilItChanges) {
    // Goes through four states of one archive and its kept catalogs: first read, garbage behind an
    // unchanged size and time, a real change, and a damaged kept file.
    const auto archive = dir / "furniture" / "test.sh3f";
    std::size_t listed = 0;
    {
        ModelLibrary models(log, options());
        listed = models.entries().size();
        ASSERT_GT(listed, 0u);
    }
    // Garbage of the same size and time: only the kept catalogs can still list the models.
    const auto when = std::filesystem::last_write_time(archive);
    // Size and time must both be taken before the overwrite. Writing sets a new time, so the old
    // one is put back afterwards.
    const auto size = std::filesystem::file_size(archive);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
    std::filesystem::last_write_time(archive, when);
    {
        ModelLibrary models(log, options());
        EXPECT_EQ(models.entries().size(), listed);
        ASSERT_NE(models.entry("Test#box"), nullptr);
        EXPECT_EQ(models.entry("Test#box")->name, "Painted box");
        EXPECT_EQ(models.entry("Test#box")->creator, "Ren\xc3\xa9 \xc3\x85se");
        // Having a rotation and having none must both survive being kept, or a model would be
        // turned wrongly on later runs.
        EXPECT_TRUE(models.entry("Test#sideways")->rotation.has_value());
        EXPECT_FALSE(models.entry("Test#box")->rotation.has_value());
    }
    // Changed: read again, and the garbage says so.
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << "not a zip";
    {
        // "not a zip" is 9 bytes long, so the size alone already differs from the kept one.
        LogCapture capture(log);
        ModelLibrary models(log, options());
        EXPECT_TRUE(models.entries().empty());
        EXPECT_FALSE(capture.errors().empty());
    }
    // A damaged kept file is read again from the archive, said once, and kept anew.
    writeZip(archive, testArchive());
    { ModelLibrary models(log, options()); }
    // The block above only constructs a library, which is enough to write the kept catalogs anew;
    // this flips bits in one byte near the end of each such file and leaves its length alone.
    for (const auto& f : std::filesystem::directory_iterator(dir / "cache"))
        if (f.path().extension() == ".catalogs") {
            std::string bytes = test::readFile(f.path());
            bytes[bytes.size() - 10] ^= 0x21;
            std::ofstream(f.path(), std::ios::binary | std::ios::trunc) << bytes;
        }
    // Counts the warnings that mention the kept catalogs, ignoring others.
    auto saidDamaged = [](const LogCapture& capture) {
        int said = 0;
        for (const auto& w : capture.warnings())
            said += w.find("kept catalogs") != std::string::npos;
        return said;
    };
    LogCapture capture(log);
    ModelLibrary models(log, options());
    EXPECT_EQ(models.entries().size(), listed);
    EXPECT_EQ(saidDamaged(capture), 1);
    // A capture of its own, so the warning from the library before is not counted again. Zero here
    // shows that library replaced the damaged file.
    LogCapture later(log);
    ModelLibrary again(log, options());
    EXPECT_EQ(again.entries().size(), listed);
    EXPECT_EQ(saidDamaged(later), 0);
}

TEST_F(ModelLibraryTest, ACacheThatCannotBeWrittenIsSaidOnce) {
    // A plain file under the folder's name makes creating the folder fail whatever the user's
    // rights are, which removing write permission would not do for root.
    std::ofstream(dir / "cache") << "a file where the folder should be";
    LogCapture capture(log);
    ModelLibrary models(log, options());
    ASSERT_NE(models.get("Test#box"), nullptr);
    // Two different models are imported, so there are two failed attempts to keep one, yet both
    // are still returned.
    ASSERT_NE(models.get("Test#sideways"), nullptr);
    int said = 0;
    for (const auto& w : capture.warnings())
        said += w.find("cannot keep imported models") != std::string::npos;
    EXPECT_EQ(said, 1) << ::testing::PrintToString(capture.warnings());
}

TEST_F(ModelLibraryTest, WhatCannotBeHadFallsBackWithOneLineNamingTheIdAndTheReason) {
    // Beside the good archive, one that is not a zip at all.
    std::ofstream(dir / "furniture" / "broken.sh3f") << "this is not an archive";
    LogCapture capture(log);
    ModelLibrary models(log, options());
    // The broken archive is reported during construction, before any model is asked for. Clearing
    // the capture afterwards leaves only what the calls to get add.
    ASSERT_EQ(capture.errors().size(), 1u);
    EXPECT_NE(capture.errors()[0].find("broken.sh3f"), std::string::npos) << capture.errors()[0];
    EXPECT_TRUE(models.available());
    capture.clear();

    EXPECT_EQ(models.get("Test#unknown"), nullptr);
    EXPECT_EQ(models.get("Test#noImage"), nullptr);
    EXPECT_EQ(models.get("Test#unknown"), nullptr); // said once
    auto errors = capture.errors();
    // Three failed calls but two errors, as the second request for the unknown id adds none. They
    // stand in the order of the first requests.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Test#unknown"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("no such model"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Test#noImage"), std::string::npos) << errors[1];
    EXPECT_NE(errors[1].find("missing.png"), std::string::npos) << errors[1];
    EXPECT_NE(models.get("Test#box"), nullptr);
}

// A model is weighed before it is imported: what its files unpack to, its vertices and faces, its images'
// sides; and its numbers must be finite. Past any of it the model is refused with its id and why, and
// drawn as its composed shape; the rest of the archive imports.
TEST_F(ModelLibraryTest, AModelPastItsBudgetOrWithNonFiniteGeometryIsRefusedByItsId) {
    // A model's id, the text of its OBJ file, and the words the refusal must contain.
    struct Case {
        const char* id;
        std::string obj;
        const char* says;
    };
    std::string vertices, faces;
    // Three vertices a turn make 450, over the limit of 400 set below, and the 150 copies of one
    // triangle pass the limit of 100.
    for (int i = 0; i < 150; ++i)
        vertices += "v " + std::to_string(i) + " 0 0\nv 0 1 0\nv 0 0 1\n";
    for (int i = 0; i < 150; ++i)
        faces += "f 1 2 3\n";
    // Each case goes wrong in one respect only: many vertices come with a single face, and many
    // faces share three vertices. The first message says 0 MB because the limit set below is 64
    // KB, less than one whole megabyte. Line numbers in the messages count from 1.
    const Case cases[] = {
        {"Test#unpacksLarge", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n# " + std::string(100000, 'x') + "\n",
         "takes the model past 0 MB unpacked"},
        {"Test#manyVertices", vertices + "f 1 2 3\n", "450 vertices, more than 400"},
        {"Test#manyFaces", "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + faces, "150 triangles, more than 100"},
        {"Test#notANumber", "v 0 0 0\nv 1 nan 0\nv 0 1 0\nf 1 2 3\n",
         "line 2 holds a number that is not finite"},
        {"Test#infiniteNormal", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 inf 0\nf 1//1 2//1 3//1\n",
         "line 4 holds a number that is not finite"},
        {"Test#noMaterials", "mtllib gone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "its materials file gone.mtl is not in odd.sh3f"},
    };
    test::Archive odd;
    std::string catalog = "name=Odd models\n";
    int n = 1;
    for (const Case& c : cases) {
        const std::string k = std::to_string(n++);
        // Drops the five characters of "Test#", so Test#manyFaces is stored as manyFaces.obj.
        const std::string file = std::string(c.id).substr(5) + ".obj";
        catalog += "id#" + k + "=" + c.id + "\nmodel#" + k + "=" + file + "\nwidth#" + k + "=10\ndepth#" + k +
                   "=10\nheight#" + k + "=10\n";
        odd.files.emplace_back(file, c.obj);
    }
    // A sound model in the same archive, numbered far past the others, to show that refusals do
    // not stop the rest.
    catalog += "id#99=Test#fine\nmodel#99=fine.obj\nwidth#99=10\ndepth#99=10\nheight#99=10\n";
    odd.files.emplace_back("fine.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    odd.files.emplace_back("PluginFurnitureCatalog.properties", catalog);
    writeZip(dir / "furniture" / "odd.sh3f", odd);

    ModelLibrary::Options o = options();
    // 64 << 10 is 65536 bytes, which the comment line of 100000 characters passes. The limits hold
    // for the whole library, so the box and the fine model must fit within them too.
    o.settings.largestModelBytes = 64 << 10;
    o.settings.mostVertices = 400;
    o.settings.mostFaces = 100;
    LogCapture capture(log);
    ModelLibrary models(log, o);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Cleared for each case, so exactly one error must come from this call.
        capture.clear();
        EXPECT_EQ(models.get(c.id), nullptr);
        ASSERT_EQ(capture.errors().size(), 1u);
        const std::string e = capture.errors()[0];
        EXPECT_NE(e.find(std::string("models: ") + c.id + ": "), std::string::npos) << e;
        EXPECT_NE(e.find(c.says), std::string::npos) << e;
        EXPECT_NE(e.find("drawn as its composed shape"), std::string::npos) << e;
    }
    EXPECT_NE(models.get("Test#fine"), nullptr);
    EXPECT_NE(models.get("Test#box"), nullptr);
}

TEST_F(ModelLibraryTest, AnImageTooLargeToUnpackIsRefusedBeforeItIs) {
    ModelLibrary::Options o = options();
    // One side over the limit is enough: 4 is more than 3, although 2 is not.
    o.settings.largestImageSide = 3; // the box's image is 4 x 2
    LogCapture capture(log);
    ModelLibrary models(log, o);
    EXPECT_EQ(models.get("Test#box"), nullptr);
    ASSERT_EQ(capture.errors().size(), 1u);
    EXPECT_NE(capture.errors()[0].find("4 x 2 pixels, more than 3 a side"), std::string::npos)
        << capture.errors()[0];
}

// A catalog that is garbage is named once, as the catalog's fault, not as "no such model" for each model.
TEST_F(ModelLibraryTest, AGarbageCatalogIsNamedOnce) {
    // The length is given because the text holds a zero byte, where a plain C string would end.
    writeZip(dir / "furniture" / "garbage.sh3f",
             test::Archive{
                 {{"PluginFurnitureCatalog.properties", std::string("\xff\x00\x13 nonsense = [[[\n", 18)},
                  {"x.obj", "v 0 0 0\n"}}});
    LogCapture capture(log);
    ModelLibrary models(log, options());
    ASSERT_EQ(capture.errors().size(), 1u) << ::testing::PrintToString(capture.errors());
    EXPECT_NE(capture.errors()[0].find(
                  "garbage.sh3f: its catalog PluginFurnitureCatalog.properties lists no model"),
              std::string::npos)
        << capture.errors()[0];
    EXPECT_NE(models.get("Test#box"), nullptr);
}

// Counts lines of every level, so neither the missing folder nor the failed get may add a second
// one.
TEST_F(ModelLibraryTest, WithoutThePackageOneLineNamesIt) {
    LogCapture capture(log);
    ModelLibrary::Options o = options();
    o.folder = dir / "not-installed";
    ModelLibrary models(log, o);
    EXPECT_FALSE(models.available());
    EXPECT_EQ(models.get("Test#box"), nullptr);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].second.find(kFurniturePackage), std::string::npos);
}

TEST(ZipArchive, AnEntryWithABadChecksumIsRefused) {
    TempDir dir;
    writeZip(dir / "a.zip", {{{"inside.txt", std::string(4000, 'a')}}});
    // Stored compressed; change one byte of the compressed data, after the local header.
    std::string bytes = test::readFile(dir / "a.zip");
    // A zip local header is 30 fixed bytes followed by the name, here 10 characters, so the data
    // starts at 40 when there is no extra field. Four more gives 44, inside the compressed data.
    std::size_t data = 30 + std::string("inside.txt").size() + 4;
    bytes[data] ^= 0x01;
    std::ofstream(dir / "a.zip", std::ios::binary | std::ios::trunc) << bytes;
    std::string error;
    auto zip = ZipArchive::open(dir / "a.zip", &error);
    // The archive must still open, since its directory is untouched; the damage comes to light
    // only when the entry is read.
    ASSERT_NE(zip, nullptr) << error;
    EXPECT_FALSE(zip->read("inside.txt", &error).has_value());
    EXPECT_NE(error.find("inside.txt"), std::string::npos);
    // A leading slash is dropped, backslashes become slashes, "." vanishes and ".." takes the
    // folder before it away. A name that climbs above the root gives an empty string.
    EXPECT_EQ(normalizeEntryName("/a\\b/./c/../d.png"), "a/b/d.png");
    EXPECT_EQ(normalizeEntryName("../x"), "");
}

} // namespace
} // namespace nn::platform
