// The game binary given what a hostile tester gives it: every refusal is a clear message and an exit
// code, never an abort, a hang or a silent misread; what the game can play around, it plays around.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "app/run_game.h"
#include "support/named_case.h"
#include "support/temp_dir.h"

namespace nn::app {
namespace {

namespace fs = std::filesystem;
using platform::test::readFile;
using platform::test::writeFile;
using test::GameRun;
using test::runGame;
using ::testing::HasSubstr;

// Runs the game binary headless on options, files and scenes it has to turn down or play around,
// and checks its exit code and messages. Each test works in its own temporary folder, which is the
// run's data folder and also holds the bad input. That input is planted first, then runGame runs
// the game, and the files it left are read last. The suites for options, failed loads and dump
// targets each put one test body over a table of cases.
class BadInput : public ::testing::Test {
protected:
    // The path is quoted because the string is read by a shell, which the $(printf ...) case below
    // depends on; three frames keep the run short.
    std::string common() { return "--headless --frames 3 --data-dir '" + dir.string() + "'"; }
    std::string at(const std::string& name) { return "'" + (dir / name).string() + "'"; }
    platform::test::TempDir temp;
    fs::path dir = temp.path();
};

struct BadOption {
    const char* name;
    const char* args;
    const char* says;
};

// GoogleTest finds this by the argument's type, so it stays in the type's namespace; without it a
// failing case would be shown as raw bytes.
void PrintTo(const BadOption& b, std::ostream* out) {
    *out << b.args;
}

class BadOptionRun : public BadInput, public ::testing::WithParamInterface<BadOption> {};

TEST_P(BadOptionRun, IsRefusedByName) {
    GameRun r = runGame(common() + " " + GetParam().args);
    EXPECT_NE(r.exitCode, 0) << r.out;
    // A run ended by a signal is reported as -1, which the check for non-zero alone would let
    // through as a refusal.
    EXPECT_NE(r.exitCode, -1) << "died of a signal: " << r.out;
    EXPECT_THAT(r.out, HasSubstr(GetParam().says));
}

// The frame count of twenty nines is past even 2^64 - 1 (about 1.8e19), and its expected text
// stops before the upper limit, so the limit is not pinned here. In the scene case the shell's
// printf turns \033 into a real escape byte, and the message must show it as the four characters
// \x1b.
INSTANTIATE_TEST_SUITE_P(
    Options, BadOptionRun,
    ::testing::Values(BadOption{"DtNan", "--dt nan", "--dt: 'nan' is not a finite number"},
                      BadOption{"DtInfinite", "--dt inf", "--dt: 'inf' is not a finite number"},
                      BadOption{"SecondsNan", "--seconds nan", "--seconds: 'nan' is not a finite number"},
                      BadOption{"FramesBeyondACount", "--frames 99999999999999999999",
                                "--frames: '99999999999999999999' is not a whole number from 0 to"},
                      BadOption{"SecondsInfinite", "--seconds inf",
                                "--seconds: 'inf' is not a finite number"},
                      BadOption{"PressAtNan", "--press Canvas/PauseButton@nan",
                                "--press takes PATH@SECONDS (a finite number of seconds), not "
                                "'Canvas/PauseButton@nan'"},
                      BadOption{"ScreenshotAtNan", "--screenshot shot.png --screenshot-at nan",
                                "--screenshot-at: 'nan' is not a finite number"},
                      BadOption{"PlayScriptFolder", "--play-script /", "/: is a folder, not a regular file"},
                      BadOption{"PlayScriptDevice", "--play-script /dev/zero",
                                "/dev/zero: is a device, not a regular file"},
                      BadOption{"SceneNameWithAControlCharacter", "--scene \"$(printf 'x\\033[2J')\"",
                                "no scene 'x\\x1b[2J' in the build order"}),
    nn::testing::caseName);

TEST_F(BadInput, APlayScriptFifoIsRefusedWithoutWaitingForAWriter) {
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would wait for good
    // and the run would not end.
    ASSERT_EQ(::mkfifo((dir / "script").c_str(), 0600), 0);
    GameRun r = runGame(common() + " --play-script " + at("script"));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_THAT(r.out, HasSubstr("script: is a FIFO, not a regular file"));
}

TEST_F(BadInput, AnOutOfRangeNumberInTheSettingsLeavesAGameThatStarts) {
    // 1e400 is past the largest double, about 1.8e308, so the text is well-formed JSON that still
    // fails to parse.
    writeFile(dir / "settings.json", R"({"masterVolume": 1e400})");
    GameRun r = runGame(common());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The number fills columns 18 to 22, so the error is reported at its last digit. One bad value
    // drops the whole file, not just that setting.
    EXPECT_THAT(r.out,
                HasSubstr("settings.json is not valid JSON (line 1, column 22: number overflow parsing "
                          "'1e400'); using default settings"));
}

TEST_F(BadInput, AStoreThatIsAFifoIsPlayedAroundAndLeftAlone) {
    ASSERT_EQ(::mkfifo((dir / "progress.sqlite").c_str(), 0600), 0);
    GameRun r = runGame(common());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_THAT(r.out,
                HasSubstr("progress.sqlite is a FIFO, not a regular file); progress will not be saved"));
    struct stat st {};
    // lstat looks at the name itself and follows no link, so this shows that the FIFO was not
    // swapped for a database file.
    ASSERT_EQ(::lstat((dir / "progress.sqlite").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(BadInput, ATemplateUsingItselfStopsTheRunAtOnceWithOneMessage) {
    fs::create_directories(dir / "scenes");
    writeFile(dir / "scenes" / "build.json", R"({"scenes": [{"name": "S", "file": "s.json"}]})");
    // Each Loop holds three more, so expansion without a check would grow threefold per level, to
    // 59049 objects at depth ten. Root expands Loop once and its first child asks for Loop again,
    // which is why the message names Root/a and the chain Loop -> Loop.
    writeFile(dir / "scenes" / "s.json", R"({"templates": {"Loop": {"name": "L", "children": [
        {"template": "Loop", "name": "a"}, {"template": "Loop", "name": "b"}, {"template": "Loop", "name": "c"}]}},
        "objects": [{"template": "Loop", "name": "Root"}]})");
    GameRun r = runGame(common() + " --scenes " + at("scenes"));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_THAT(r.out,
                HasSubstr("ninenights: s.json: object 'Root/a' (from template 'Loop'), field 'template': "
                          "template 'Loop' uses itself (Loop -> Loop)"));
}

// A scene that cannot be loaded, reached through a loading screen (into play, or back to the menu): it is
// asked for once, its panel names it and offers the menu, and the log says why once.
struct BrokenLoad {
    const char* name;
    const char* file;  // the scene file that gets a dangling reference
    const char* start; // how the run gets to the loading screen
    // Object path of the failure panel, without a trailing slash: the test adds /Text and /Menu to
    // it.
    const char* panel;
    const char* scene;
    const char* after; // the scene once its Menu is pressed
};

void PrintTo(const BrokenLoad& b, std::ostream* out) {
    *out << b.name;
}

class BrokenLoadRun : public BadInput, public ::testing::WithParamInterface<BrokenLoad> {};

TEST_P(BrokenLoadRun, IsTriedOnceAndOffersTheMenu) {
    const BrokenLoad& c = GetParam();
    fs::copy(NINENIGHTS_SCENES_DIR, dir / "scenes", fs::copy_options::recursive);
    auto doc = nlohmann::json::parse(readFile(dir / "scenes" / c.file));
    // nlohmann reads a braced list of string-led pairs as an object and other lists as arrays, so
    // components becomes an array holding one object.
    doc["objects"].push_back(
        {{"name", "Broken"}, {"components", {{{"class", "LoadingScreen"}, {"filling", "Nowhere"}}}}});
    writeFile(dir / "scenes" / c.file, doc.dump());
    GameRun r = runGame("--headless --seconds 20 --trace --data-dir '" + dir.string() + "' --scenes " +
                        at("scenes") + " " + c.start);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr(std::string(c.panel) + "/Text: \"\"" + c.scene + "\" cannot be opened."));
    const std::string why =
        std::string(c.file) +
        ": object 'Broken', component 'LoadingScreen', field 'filling': reference 'Nowhere' not found";
    // Read before the second run, which shares the data folder and meets the same broken scene.
    const std::string log = readFile(dir / "ninenights.log");
    int said = 0;
    for (std::size_t at = log.find(why); at != std::string::npos; at = log.find(why, at + 1))
        ++said;
    EXPECT_EQ(said, 1) << log;
    EXPECT_LT(log.size(), 2000u) << "nothing else piles up in the log";

    // Its Menu button is the way out.
    r = runGame("--headless --seconds 20 --data-dir '" + dir.string() + "' --scenes " + at("scenes") + " " +
                c.start + " --press '" + c.panel + "/Menu@15' --dump-state " + at("state.json"));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    auto state = nlohmann::json::parse(readFile(dir / "state.json"));
    // With play broken, the press at 15 s ends in the menu. With the menu itself broken, the press
    // cannot load it either, and the run is still in the play scene at 20 s.
    EXPECT_EQ(state["scene"]["name"], c.after) << "a menu that cannot be loaded leaves the panel up again";
}

// IntoPlay starts on the loading scene itself, while BackToTheMenu starts in play, pauses at 8 s
// and presses Menu at 9 s, so its panel sits under the play scene's own loading screen.
INSTANTIATE_TEST_SUITE_P(
    Scenes, BrokenLoadRun,
    ::testing::Values(BrokenLoad{"IntoPlay", "gameplay.json", "--scene 2", "Canvas/LoadFailed",
                                 "Zazoru Rozad Urar demo_scene", "Main Menu"},
                      BrokenLoad{"BackToTheMenu", "main_menu.json",
                                 "--scene 3 --press Canvas/PauseButton@8 --press Canvas/Pause/Menu@9",
                                 "Canvas/Loading/LoadFailed", "Main Menu", "Zazoru Rozad Urar demo_scene"}),
    nn::testing::caseName);

// --dump-state replaces a regular file only: what else stands at the name is left as it was.
struct DumpTarget {
    const char* name;
    std::function<bool(const fs::path& file)> make; // false: cannot be made here
    const char* says;
};

void PrintTo(const DumpTarget& t, std::ostream* out) {
    *out << t.name;
}

class DumpStateOnto : public BadInput, public ::testing::WithParamInterface<DumpTarget> {};

TEST_P(DumpStateOnto, IsRefusedAndLeftAsItWas) {
    const fs::path file = dir / "state.json";
    if (!GetParam().make(file)) GTEST_SKIP() << "cannot make " << GetParam().name << " here";
    // lstat rather than stat, so that for a link the inode and mode are the link's own and not its
    // target's.
    struct stat before {};
    ASSERT_EQ(::lstat(file.c_str(), &before), 0);
    GameRun r = runGame(common() + " --dump-state " + at("state.json"));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_THAT(r.out, HasSubstr(std::string("state.json: is ") + GetParam().says +
                                 ", not a regular file; left as it is"));
    struct stat after {};
    ASSERT_EQ(::lstat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // For the link this catches a write that went through it; the other cases make the same file
    // so that the check holds for them too.
    EXPECT_EQ(readFile(dir / "target"), "the player's own file");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, DumpStateOnto,
    ::testing::Values(DumpTarget{"LinkToAFile",
                                 [](const fs::path& f) {
                                     writeFile(f.parent_path() / "target", "the player's own file");
                                     fs::create_symlink(f.parent_path() / "target", f);
                                     return true;
                                 },
                                 "a link"},
                      DumpTarget{"Fifo",
                                 [](const fs::path& f) {
                                     writeFile(f.parent_path() / "target", "the player's own file");
                                     return ::mkfifo(f.c_str(), 0600) == 0;
                                 },
                                 "a FIFO"},
                      DumpTarget{"Folder",
                                 [](const fs::path& f) {
                                     writeFile(f.parent_path() / "target", "the player's own file");
                                     return fs::create_directory(f);
                                 },
                                 "a folder"},
                      DumpTarget{"Device",
                                 [](const fs::path& f) {
                                     writeFile(f.parent_path() / "target", "the player's own file");
                                     // The null device's numbers, made here rather than touching /dev; root
                                     // only.
                                     return ::mknod(f.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
                                 },
                                 "a device"}),
    nn::testing::caseName);

TEST_F(BadInput, DumpStateStillReplacesARegularFile) {
    writeFile(dir / "state.json", "old");
    GameRun r = runGame(common() + " --dump-state " + at("state.json"));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // The old content has no such key, so finding it proves a new dump was written; refusing every
    // existing name would pass the suite above but not this.
    EXPECT_THAT(readFile(dir / "state.json"), HasSubstr("\"objects\""));
}

} // namespace
} // namespace nn::app
