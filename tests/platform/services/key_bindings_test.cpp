// The keys of the player's actions: the names a binding may use, swaps on a clash, and bindings.json
// read back, with bad entries left out one by one.

#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/services/key_bindings.h"
#include "platform/services/log.h"
#include "support/named_case.h"
#include "support/temp_dir.h"

namespace nn::platform {
namespace {

using test::TempDir;
using test::writeFile;

// Lookup ignores case and returns the usual spelling, so "left shift" becomes "Left Shift". A name
// that may not be bound gives an empty optional, and Escape is treated just like an unknown name.
TEST(KeyBindings, KeysAndMouseButtonsByTheirUsualNamesButNotEscape) {
    EXPECT_EQ(knownKeyName("e"), "E");
    EXPECT_EQ(knownKeyName("left shift"), "Left Shift");
    EXPECT_EQ(knownKeyName("mouse x1"), "Mouse X1");
    EXPECT_EQ(knownKeyName("Space"), "Space");
    for (const char* bad : {"Escape", "", "Hyperdrive", "Mouse Wheel"})
        EXPECT_FALSE(knownKeyName(bad).has_value()) << bad;
}

TEST(KeyBindings, AKeyTakenFromAnotherActionSwapsPlaces) {
    KeyBindings b;
    // By default Interact has E and Examine has Left Shift in their first slots. Giving Left Shift
    // to Interact hands E to Examine, and the result names Examine as the action whose key
    // changed, so that a caller can tell the player.
    auto moved = b.assign(BoundAction::Interact, 0, "Left Shift");
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->action, BoundAction::Examine);
    EXPECT_EQ(b.key(BoundAction::Interact, 0), "Left Shift");
    EXPECT_EQ(b.key(BoundAction::Examine, 0), "E");
    // A free key just goes in.
    EXPECT_FALSE(b.assign(BoundAction::Close, 1, "Q").has_value());
    EXPECT_EQ(b.key(BoundAction::Close, 1), "Q");
    // Its own key again changes nothing.
    EXPECT_FALSE(b.assign(BoundAction::Close, 1, "Q").has_value());
}

TEST(KeyBindings, SavedAndReadBack) {
    TempDir dir;
    Log log;
    LogCapture capture(log);
    KeyBindings b;
    b.assign(BoundAction::Forward, 0, "I");
    b.assign(BoundAction::Examine, 1, "Mouse Middle");
    ASSERT_TRUE(saveKeyBindings(dir.path(), b, log));
    // The comparison covers the whole table, so the actions that were not touched must come back
    // unchanged as well.
    EXPECT_EQ(loadKeyBindings(dir.path(), log), b);
    EXPECT_TRUE(capture.warnings().empty());
    // No file: the defaults, quietly.
    TempDir empty;
    EXPECT_EQ(loadKeyBindings(empty.path(), log), KeyBindings{});
}

struct BadEntry {
    const char* name;
    const char* file;
    const char* warned;                       // a word of the warning
    std::function<void(KeyBindings&)> expect; // the bindings read: the defaults changed by this
};

// Runs one check for each row of the table below: the file's bad entry is dropped, and the
// expected bindings are the defaults with only the row's own change applied.
class KeyBindingsBadEntry : public ::testing::TestWithParam<BadEntry> {};

TEST_P(KeyBindingsBadEntry, IsLeftOutWithAWarningAndTheRestIsRead) {
    TempDir dir;
    writeFile(dir / "bindings.json", GetParam().file);
    Log log;
    LogCapture capture(log);
    KeyBindings expected;
    // A row with a null function expects the plain defaults. Calling an empty std::function would
    // throw, hence the test first.
    if (GetParam().expect) GetParam().expect(expected);
    EXPECT_EQ(loadKeyBindings(dir.path(), log), expected);
    // Exactly one warning: the good entries next to the bad one must be read without complaint.
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_NE(capture.warnings()[0].find(GetParam().warned), std::string::npos) << capture.warnings()[0];
}

// Each row pairs a file with the word or sentence its warning must contain. The NotJson text ends
// right after the closing quote of "Q", its 14th character, because the next two characters close
// the raw string; that is where column 14 comes from.
INSTANTIATE_TEST_SUITE_P(
    Entries, KeyBindingsBadEntry,
    ::testing::Values(
        BadEntry{"UnknownAction", R"({"Jump": ["Space"], "Close": ["Q"]})", "Jump",
                 [](KeyBindings& b) {
                     // Index 6 is Close. A list in the file replaces both of the action's slots,
                     // so a single key leaves the second slot empty and does not keep a default
                     // there.
                     b.keys[6] = {"Q", ""};
                 }},
        BadEntry{"UnknownKey", R"({"Interact": ["Hyperdrive"], "Close": ["Q"]})", "Hyperdrive",
                 [](KeyBindings& b) {
                     // Only Close changes. Interact, whose one key was refused, keeps its defaults
                     // and is not left without a key.
                     b.keys[6] = {"Q", ""};
                 }},
        BadEntry{"EscapeIsNotBindable", R"({"Close": ["Escape"]})", "Escape", nullptr},
        BadEntry{"NotAList", R"({"Close": "Q"})", "Close", nullptr},
        BadEntry{"ThreeKeys", R"({"Close": ["Q", "Z", "C"]})", "Close", nullptr},
        BadEntry{"ANumberForAKey", R"({"Close": [7]})", "7", nullptr},
        BadEntry{"OneKeyForTwoActions", R"({"Interact": ["Q"], "Close": ["Q"]})", "Q",
                 [](KeyBindings& b) {
                     // Interact, index 4, keeps Q. Close has asked for nothing else, so it ends
                     // with no key at all; its defaults don't come back, unlike after an unknown
                     // key.
                     b.keys[4] = {"Q", ""};
                     b.keys[6] = {"", ""};
                 }},
        BadEntry{"NotAnObject", R"(["E"])", "must hold a JSON object; using the default keys", nullptr},
        // Read up to a NUL, it would pass for "E".
        BadEntry{"ANulInAKey", R"({"Close": ["E\u0000"]})", "\"E\\u0000\" is not a key", nullptr},
        BadEntry{"NotJson", R"({"Close": ["Q")",
                 "bindings.json is not valid JSON (line 1, column 14: ", nullptr},
        BadEntry{"AnActionGivenTwice", R"({"Close": ["Q"], "Close": ["Z"]})",
                 "bindings.json: \"Close\" is given twice; the last is used",
                 [](KeyBindings& b) {
                     b.keys[6] = {"Z", ""};
                 }}),
    nn::testing::caseName);

// What stands at bindings.json when it is not a small regular file is refused by what it is, as for
// settings.json, without waiting on a FIFO or reading a device.
TEST(KeyBindings, AFileThatIsNotASmallRegularFileIsRefusedByWhatItIs) {
    // The make function puts something other than a plain small file at the given path, and says
    // is the text that the single warning must contain.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* says;
    };
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends,
    // so a loader that opened or read first would hang here. The link is followed and reported as
    // the device it leads to. The last case writes 20000 bytes, above the limit of 16384; being
    // all spaces, it would otherwise be reported as bad JSON.
    const Case cases[] = {
        {"Fifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "bindings.json: is a FIFO, not a regular file; using the default keys"},
        {"Folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
         "bindings.json: is a folder, not a regular file; using the default keys"},
        {"LinkToADevice",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "bindings.json: is a device, not a regular file; using the default keys"},
        {"Oversize", [](const std::filesystem::path& p) { writeFile(p, std::string(20000, ' ')); },
         "bindings.json: is larger than 16384 bytes; using the default keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so that what the previous one left at bindings.json is not
        // in the way.
        TempDir dir;
        // An ASSERT that fails inside make returns only from make; the checks below still run.
        c.make(dir / "bindings.json");
        Log log;
        LogCapture capture(log);
        EXPECT_EQ(loadKeyBindings(dir.path(), log), KeyBindings{});
        ASSERT_EQ(capture.warnings().size(), 1u);
        EXPECT_NE(capture.warnings()[0].find(c.says), std::string::npos) << capture.warnings()[0];
    }
}

TEST(KeyBindings, AFileKeyWinsOverADefaultOfAnotherAction) {
    TempDir dir;
    writeFile(dir / "bindings.json", R"({"Close": ["E"]})");
    Log log;
    LogCapture capture(log);
    KeyBindings b = loadKeyBindings(dir.path(), log);
    EXPECT_EQ(b.key(BoundAction::Close, 0), "E");
    // Close takes E out of Interact's first slot, and the second slot keeps its default. Nothing
    // is swapped back as assign would do, and nothing is warned about, because the clash is with a
    // default and not between two entries of the file.
    EXPECT_EQ(b.key(BoundAction::Interact, 0), "");
    EXPECT_EQ(b.key(BoundAction::Interact, 1), "Mouse Left");
    EXPECT_TRUE(capture.warnings().empty());
}

} // namespace
} // namespace nn::platform
