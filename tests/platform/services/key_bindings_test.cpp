// The keys of the player's actions: the names a binding may use, swaps on a clash, and bindings.json
// read back, with bad entries left out one by one.

#include <functional>

#include <gtest/gtest.h>

#include "platform/services/key_bindings.h"
#include "platform/services/log.h"
#include "support/named_case.h"
#include "support/temp_dir.h"

namespace nn::platform {
namespace {

using test::TempDir;
using test::writeFile;

// Names match whatever their case and come back in one fixed spelling, so "mouse x1" gives "Mouse
// X1". A name that cannot be bound gives an empty optional.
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
    // Interact starts with E and Examine with Left Shift, both in slot 0. Taking Left Shift for
    // Interact hands E to Examine, so no key serves two actions and Examine is not left without
    // one. The result names the action that was changed as a side effect.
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
    // One change in slot 0 and one in slot 1, so losing or mixing up the slots on the way through
    // the file would break the comparison.
    b.assign(BoundAction::Forward, 0, "I");
    b.assign(BoundAction::Examine, 1, "Mouse Middle");
    ASSERT_TRUE(saveKeyBindings(dir.path(), b, log));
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

class KeyBindingsBadEntry : public ::testing::TestWithParam<BadEntry> {};

TEST_P(KeyBindingsBadEntry, IsLeftOutWithAWarningAndTheRestIsRead) {
    TempDir dir;
    writeFile(dir / "bindings.json", GetParam().file);
    Log log;
    LogCapture capture(log);
    KeyBindings expected;
    // An empty function means the file must change nothing. Calling it would throw
    // std::bad_function_call, hence the test.
    if (GetParam().expect) GetParam().expect(expected);
    EXPECT_EQ(loadKeyBindings(dir.path(), log), expected);
    // One bad entry makes exactly one warning; the ASSERT also guards the [0] below.
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_NE(capture.warnings()[0].find(GetParam().warned), std::string::npos) << capture.warnings()[0];
}

INSTANTIATE_TEST_SUITE_P(
    Entries, KeyBindingsBadEntry,
    ::testing::Values(BadEntry{"UnknownAction", R"({"Jump": ["Space"], "Close": ["Q"]})", "Jump",
                               [](KeyBindings& b) {
                                   // Index 6 is Close. Its one-key list sets the first slot and
                                   // leaves the second empty. The unknown action beside it does
                                   // not stop it from being read.
                                   b.keys[6] = {"Q", ""};
                               }},
                      BadEntry{"UnknownKey", R"({"Interact": ["Hyperdrive"], "Close": ["Q"]})", "Hyperdrive",
                               [](KeyBindings& b) {
                                   // Only Close changes: Interact keeps its default keys, because
                                   // an entry with an unknown key is left out whole and not stored
                                   // as an empty one.
                                   b.keys[6] = {"Q", ""};
                               }},
                      BadEntry{"EscapeIsNotBindable", R"({"Close": ["Escape"]})", "Escape", nullptr},
                      BadEntry{"NotAList", R"({"Close": "Q"})", "Close", nullptr},
                      BadEntry{"ThreeKeys", R"({"Close": ["Q", "Z", "C"]})", "Close", nullptr},
                      BadEntry{"ANumberForAKey", R"({"Close": [7]})", "7", nullptr},
                      BadEntry{"OneKeyForTwoActions", R"({"Interact": ["Q"], "Close": ["Q"]})", "Q",
                               [](KeyBindings& b) {
                                   // Interact, index 4, keeps the Q that both ask for. Close,
                                   // index 6, ends with two empty slots and does not fall back to
                                   // its defaults.
                                   b.keys[4] = {"Q", ""};
                                   b.keys[6] = {"", ""};
                               }},
                      BadEntry{"NotAnObject", R"(["E"])", "object", nullptr}),
    nn::testing::caseName);

// E is a default of Interact, which the file does not mention. Close asks for it, so Interact
// loses slot 0 but keeps Mouse Left in slot 1. Unlike two claims within the file, this is no
// mistake and gives no warning.
TEST(KeyBindings, AFileKeyWinsOverADefaultOfAnotherAction) {
    TempDir dir;
    writeFile(dir / "bindings.json", R"({"Close": ["E"]})");
    Log log;
    LogCapture capture(log);
    KeyBindings b = loadKeyBindings(dir.path(), log);
    EXPECT_EQ(b.key(BoundAction::Close, 0), "E");
    EXPECT_EQ(b.key(BoundAction::Interact, 0), "");
    EXPECT_EQ(b.key(BoundAction::Interact, 1), "Mouse Left");
    EXPECT_TRUE(capture.warnings().empty());
}

} // namespace
} // namespace nn::platform
