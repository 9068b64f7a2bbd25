/*
 * Checks how settings.json is read, repaired and written, and which addresses the game agrees to
 * open. The tests work in a temporary folder: they put a file or an obstacle there, call the
 * loader or saver, and compare the Settings and the captured log lines. The common rule is that
 * bad input costs a warning and falls back to a default or the nearest limit, while a failed save
 * returns false and logs an error. Expected values start from a default Settings, so a test states
 * only what differs.
 */
#include "platform/services/settings.h"

#include "platform/services/log.h"
#include "support/named_case.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nn::platform {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

TEST(SettingsFile, MissingFileGivesDefaultsSilently) {
    TempDir dir;
    Log log;
    LogCapture capture(log);
    EXPECT_EQ(loadSettings(dir.path(), log), Settings{});
    // No file is the normal state of a first start, so it must not even produce an info line.
    EXPECT_THAT(capture.lines(), IsEmpty());
}

TEST(SettingsFile, ValuesAtTheLimitsAreAcceptedQuietly) {
    TempDir dir;
    writeFile(dir / "settings.json", R"({"masterVolume": 0, "musicVolume": 1, "lookSensitivity": 0.1,
        "brightness": 2, "frameCap": 30, "online": "no", "vsync": false, "timeLimits": "off",
        "packageName": "org.example.other_game2", "interstitialUnitIdsP2": [],
        "adFillRates": {"live-1": 0, "live-2": 1}, "adLoadSeconds": 0, "adVideoSeconds": 120})");
    Log log;
    LogCapture capture(log);
    const Settings loaded = loadSettings(dir.path(), log);
    // Keys in the file that are not set here, such as musicVolume 1, have to match the default, or
    // the comparison below fails.
    Settings expected;
    expected.masterVolume = 0;
    expected.lookSensitivity = 0.1f;
    expected.brightness = 2;
    expected.frameCap = 30;
    expected.online = OnlineMode::No;
    expected.vsync = false;
    expected.timeLimits = TimeLimits::Off;
    expected.packageName = "org.example.other_game2";
    // An empty list is a valid value and replaces whatever the default is; only an empty id inside
    // a list is refused.
    expected.interstitialUnitIdsP2 = {};
    expected.adFillRates = {{"live-1", 0.0f}, {"live-2", 1.0f}};
    expected.adLoadSeconds = 0;
    expected.adVideoSeconds = 120;
    EXPECT_EQ(loaded, expected);
    EXPECT_THAT(capture.lines(), IsEmpty());
}

// One faulty entry, spliced by the test into an object that also has a valid one.
struct BadValue {
    const char* name;
    const char* entry; // one "key": value pair
    const char* key;
    // Applied to the expected settings, not to the loaded ones.
    std::function<void(Settings&)> expect; // what the bad entry turns into; nothing when ignored
};

// Without this a failure would show the raw bytes of the struct instead of the JSON entry.
void PrintTo(const BadValue& bad, std::ostream* out) {
    *out << bad.entry;
}

// An address one character longer than any the game opens.
const std::string kLongUrlEntry =
    R"("storePageUrl": "https://example.com/)" + std::string(longestAddress - 19, 'a') + "\"";

// A number outside its range moves to the nearest limit, so masterVolume 3 becomes 1. A value of
// the wrong type, an unknown word or a refused address is dropped, and the default stays. Either
// way there is exactly one warning.
class SettingsBadValue : public ::testing::TestWithParam<BadValue> {};

TEST_P(SettingsBadValue, IsClampedOrIgnoredWithAWarningNamingTheKey) {
    TempDir dir;
    // A good entry next to the bad one must still be read.
    writeFile(dir / "settings.json",
              std::string(R"({"interstitialUnitIdsP1": ["real-1", "real-2"], )") + GetParam().entry + "}");
    Log log;
    LogCapture capture(log);
    const Settings loaded = loadSettings(dir.path(), log);

    // Built up in the order defaults, good entry, effect of the bad entry. Comparing the whole
    // struct also shows a bad entry that spills into another setting.
    Settings expected;
    expected.interstitialUnitIdsP1 = {"real-1", "real-2"};
    // The ignored cases pass nullptr, which makes an empty std::function, and calling one throws.
    if (GetParam().expect) {
        GetParam().expect(expected);
    }
    EXPECT_EQ(loaded, expected);
    // This has to be an ASSERT: the next line indexes the first warning, which must exist.
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_THAT(capture.warnings()[0], HasSubstr(std::string("\"") + GetParam().key + "\""));
    EXPECT_THAT(capture.errors(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsBadValue,
    ::testing::Values(
        BadValue{"VolumeTooHigh", R"("masterVolume": 3)", "masterVolume",
                 [](Settings& s) { s.masterVolume = 1; }},
        BadValue{"VolumeNegative", R"("musicVolume": -0.5)", "musicVolume",
                 [](Settings& s) { s.musicVolume = 0; }},
        BadValue{"SensitivityZero", R"("lookSensitivity": 0)", "lookSensitivity",
                 [](Settings& s) { s.lookSensitivity = 0.1f; }},
        BadValue{"SensitivityHuge", R"("lookSensitivity": 1e300)", "lookSensitivity",
                 [](Settings& s) { s.lookSensitivity = 10; }},
        BadValue{"BrightnessLow", R"("brightness": 0.1)", "brightness",
                 [](Settings& s) { s.brightness = 0.3f; }},
        BadValue{"FieldOfViewNarrow", R"("fieldOfView": 10)", "fieldOfView",
                 [](Settings& s) { s.fieldOfView = 40; }},
        BadValue{"FieldOfViewWide", R"("fieldOfView": 170)", "fieldOfView",
                 [](Settings& s) { s.fieldOfView = 100; }},
        BadValue{"InvertYText", R"("invertY": "on")", "invertY", nullptr},
        BadValue{"CaptionsNumber", R"("captions": 0)", "captions", nullptr},
        BadValue{"FrameCapLow", R"("frameCap": 10)", "frameCap", [](Settings& s) { s.frameCap = 30; }},
        BadValue{"FrameCapHigh", R"("frameCap": 9999)", "frameCap", [](Settings& s) { s.frameCap = 500; }},
        BadValue{"FrameCapBeyond64Bits", R"("frameCap": 18446744073709551615)", "frameCap",
                 [](Settings& s) { s.frameCap = 500; }},
        BadValue{"FrameCapNegative", R"("frameCap": -5)", "frameCap", [](Settings& s) { s.frameCap = 0; }},
        BadValue{"FrameCapFraction", R"("frameCap": 60.5)", "frameCap", nullptr},
        BadValue{"VolumeText", R"("effectsVolume": "loud")", "effectsVolume", nullptr},
        BadValue{"VolumeBool", R"("effectsVolume": true)", "effectsVolume", nullptr},
        BadValue{"FullscreenText", R"("fullscreen": "yes")", "fullscreen", nullptr},
        BadValue{"FullscreenNumber", R"("fullscreen": 1)", "fullscreen", nullptr},
        BadValue{"VsyncNull", R"("vsync": null)", "vsync", nullptr},
        BadValue{"OnlineUnknownWord", R"("online": "maybe")", "online", nullptr},
        BadValue{"OnlineBool", R"("online": true)", "online", nullptr},
        BadValue{"TimeLimitsUnknownWord", R"("timeLimits": "short")", "timeLimits", nullptr},
        BadValue{"UrlJavascript", R"j("storePageUrl": "javascript:alert(1)")j", "storePageUrl", nullptr},
        BadValue{"UrlFile", R"("privacyPolicyUrl": "file:///etc/passwd")", "privacyPolicyUrl", nullptr},
        BadValue{"UrlNumber", R"("otherGameUrl": 42)", "otherGameUrl", nullptr},
        BadValue{"UnitIdEmpty", R"("bannerUnitId": "")", "bannerUnitId", nullptr},
        BadValue{"UnitIdObject", R"("rewardedUnitId": {"id": "x"})", "rewardedUnitId", nullptr},
        BadValue{"UnitIdListWithAnEmptyId", R"("interstitialUnitIdsP3": ["a", ""])", "interstitialUnitIdsP3",
                 nullptr},
        BadValue{"UnitIdListNotAList", R"("adFailingUnitIds": "a")", "adFailingUnitIds", nullptr},
        BadValue{"PackageNameOnePart", R"("packageName": "game")", "packageName", nullptr},
        BadValue{"PackageNameWithAQuery", R"("packageName": "com.example&x=1")", "packageName", nullptr},
        BadValue{"PackageNameDigitFirst", R"("packageName": "com.9lives")", "packageName", nullptr},
        BadValue{"FillRateAboveOne", R"("adFillRates": {"u": 1.5})", "adFillRates",
                 [](Settings& s) {
                     // Rates are clamped one by one, so the unit keeps its entry and 1.5 becomes
                     // 1.
                     s.adFillRates = {{"u", 1.0f}};
                 }},
        BadValue{"FillRateText", R"("adFillRates": {"u": "half", "v": 0.5})", "adFillRates",
                 [](Settings& s) {
                     // One unreadable rate loses only its own entry; "v" next to it is kept.
                     s.adFillRates = {{"v", 0.5f}};
                 }},
        BadValue{"FillRatesNotAnObject", R"("adFillRates": [0.5])", "adFillRates", nullptr},
        BadValue{"LoadSecondsNegative", R"("adLoadSeconds": -1)", "adLoadSeconds",
                 [](Settings& s) { s.adLoadSeconds = 0; }},
        BadValue{"UnknownKey", R"("colour": "red")", "colour", nullptr},
        BadValue{"UrlTooLong", kLongUrlEntry.c_str(), "storePageUrl", nullptr}),
    nn::testing::caseName);

struct UnreadableCase {
    const char* name;
    // The complete content of the file, not an entry to be wrapped in braces.
    const char* text;
};

class SettingsUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(SettingsUnreadable, GivesDefaultsWithOneWarning) {
    TempDir dir;
    writeFile(dir / "settings.json", GetParam().text);
    Log log;
    LogCapture capture(log);
    // Nothing read before the fault may survive: in TrailingComma the masterVolume of 0.5 comes
    // before the error and is still not applied.
    EXPECT_EQ(loadSettings(dir.path(), log), Settings{});
    EXPECT_EQ(capture.warnings().size(), 1u);
    EXPECT_THAT(capture.errors(), IsEmpty());
}

// A list, a string and null are valid JSON, but only an object can hold settings, so they are
// treated like broken syntax. The byte 0xff cannot occur in UTF-8 at all.
INSTANTIATE_TEST_SUITE_P(Files, SettingsUnreadable,
                         ::testing::Values(UnreadableCase{"Empty", ""}, UnreadableCase{"Unclosed", "{"},
                                           UnreadableCase{"TrailingComma", R"({"masterVolume": 0.5,})"},
                                           UnreadableCase{"AList", "[1, 2]"},
                                           UnreadableCase{"AString", R"("text")"},
                                           UnreadableCase{"Null", "null"},
                                           UnreadableCase{"NotUtf8", "\xff\xfe{}"}),
                         nn::testing::caseName);

// Files a player or a tester may leave in place of settings.json: one warning each, the defaults, and a
// game that starts.
struct UnusableFile {
    const char* name;
    // Gets the path of settings.json in a fresh folder and puts the obstacle there. It is a
    // function because some of the cases are not files with text.
    std::function<void(const fs::path& file)> make;
    const char* says; // in the warning
};

void PrintTo(const UnusableFile& u, std::ostream* out) {
    *out << u.name;
}

class SettingsUnusableFile : public ::testing::TestWithParam<UnusableFile> {};

TEST_P(SettingsUnusableFile, GivesDefaultsWithAWarningSayingWhy) {
    TempDir dir;
    GetParam().make(dir / "settings.json");
    Log log;
    LogCapture capture(log);
    // The loader has to look at the kind of file before reading it. A plain open of a FIFO for
    // reading waits until somebody writes, and /dev/zero has no end, so in those cases a mistake
    // shows up as a hang, not as a failed comparison.
    EXPECT_EQ(loadSettings(dir.path(), log), Settings{});
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_THAT(capture.warnings()[0], HasSubstr(GetParam().says));
    EXPECT_THAT(capture.warnings()[0], HasSubstr("settings.json"));
}

// The column in the first case is that of the number's last character: the brace, the quoted key,
// the colon and the space take 17, and 1e400 takes 18 to 22. The link case shows that the target
// counts, not the link. TooLarge is valid JSON followed by spaces, 2 bytes over the limit, so size
// alone rules it out.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsUnusableFile,
    ::testing::Values(
        UnusableFile{"NumberBeyondDoubleRange",
                     [](const fs::path& f) { writeFile(f, R"({"masterVolume": 1e400})"); },
                     "line 1, column 22: number overflow parsing '1e400'"},
        UnusableFile{"NestedTenThousandDeep",
                     [](const fs::path& f) {
                         // The brackets are balanced, so the text is well-formed and only its
                         // depth is at fault. A parser that recurses for each level could exhaust
                         // the stack on such input.
                         writeFile(f, R"({"online": )" + std::string(10000, '[') + std::string(10000, ']') +
                                          "}");
                     },
                     "nested deeper than 8 arrays and objects"},
        UnusableFile{"Fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
                     "is a FIFO, not a regular file"},
        UnusableFile{"Folder", [](const fs::path& f) { fs::create_directory(f); }, "is a folder"},
        UnusableFile{"LinkToADevice", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
                     "is a device"},
        UnusableFile{"TooLarge",
                     [](const fs::path& f) { writeFile(f, "{}" + std::string(largestSettingsFile, ' ')); },
                     "is larger than 65536 bytes"}),
    nn::testing::caseName);

// A key is outside text: it reaches the log file quoted and escaped, on its own line.
TEST(SettingsFile, AnUnknownKeyCannotForgeALogLine) {
    TempDir dir;
    writeFile(dir / "settings.json", R"({"x\nerror: the save file is damaged\u001b[2J": 1})");
    Log log;
    ASSERT_TRUE(log.openFile(dir / "game.log"));
    loadSettings(dir.path(), log);
    log.closeFile();
    const std::string text = readFile(dir / "game.log");
    // One newline means one log line; an unescaped key would give two, the second looking like a
    // genuine error.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_THAT(text, HasSubstr(R"(unknown setting "x\nerror: the save file is damaged\u001b[2J" ignored)"));
}

TEST(SettingsFile, SavesOnlyChangesAndReadsThemBack) {
    TempDir dir;
    Log log;
    LogCapture capture(log);
    Settings changed;
    changed.musicVolume = 0.3f;
    changed.lookSensitivity = 2.7f;
    changed.online = OnlineMode::Yes;
    changed.fullscreen = true;
    changed.frameCap = 144;
    changed.timeLimits = TimeLimits::Relaxed;
    changed.rewardedUnitId = "live-rewarded";
    changed.interstitialUnitIdsP3 = {"live-3a", "live-3b"};
    changed.adFillRates = {{"live-3a", 0.25f}};
    // The quotes inside the address check that strings are escaped on the way out and restored on
    // the way in.
    changed.otherGameUrl = "https://example.com/other?x=\"quoted\"";
    ASSERT_TRUE(saveSettings(dir.path(), changed, log));

    const auto written = nlohmann::json::parse(readFile(dir / "settings.json"));
    // As a double, 0.3f is 0.30000001192..., which differs from the 0.3 parsed here. The
    // comparison therefore holds only if floats are written in their short decimal form. Keys that
    // still have their default must be absent altogether.
    EXPECT_EQ(written, nlohmann::json::parse(R"({"musicVolume": 0.3, "lookSensitivity": 2.7, "online": "yes",
        "fullscreen": true, "frameCap": 144, "timeLimits": "relaxed", "rewardedUnitId": "live-rewarded",
        "interstitialUnitIdsP3": ["live-3a", "live-3b"], "adFillRates": {"live-3a": 0.25},
        "otherGameUrl": "https://example.com/other?x=\"quoted\""})"));
    EXPECT_EQ(loadSettings(dir.path(), log), changed);

    // Saving defaults replaces the file with an empty object, so values from the earlier save do
    // not linger.
    ASSERT_TRUE(saveSettings(dir.path(), Settings{}, log));
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "settings.json")), nlohmann::json::object());
    EXPECT_THAT(capture.lines(), IsEmpty());
    // Only settings.json is left: the temporary file was renamed, not copied.
    std::vector<std::string> files;
    // A leftover temporary file would show up here as a second name.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(files, ElementsAre("settings.json"));
}

// A kill during a save leaves <name>.<pid>.tmp behind: the next start removes those of processes that are
// gone, and nothing else.
TEST(SettingsFile, SavesCutShortAreClearedAtTheNextStart) {
    TempDir dir;
    // A child that exits at once supplies a process id that was real and is now gone. It has to be
    // waited for, because until then it remains as a zombie and its id still exists.
    const pid_t child = ::fork();
    // _exit leaves without running exit handlers or flushing the buffers copied from the test
    // process, so no output appears twice.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0); // gone now
    // Process 1 is the system's first process and runs as long as the system does, so it stands
    // for another program that is still alive.
    const std::string gone = std::to_string(child), alive = "1", own = std::to_string(::getpid());
    for (const std::string& name : {"settings.json." + gone + ".tmp", "bindings.json." + gone + ".tmp",
                                    "settings.json." + own + ".tmp", "settings.json." + alive + ".tmp",
                                    "notes.json." + gone + ".tmp", std::string("settings.json.x.tmp")})
        writeFile(dir / name, "{");
    // The name alone would qualify for removal, but the entry is a link and not a regular file, so
    // it has to stay.
    std::filesystem::create_symlink("/dev/null", dir / ("bindings.json." + own + ".tmp"));
    Log log;
    LogCapture capture(log);
    // The three are the settings and bindings files of the ended process and the settings file
    // with the caller's own id. An own id counts as stale too, although that process is running.
    // The live process, the unknown base name "notes.json" and the id "x", which is no number, are
    // left alone.
    EXPECT_EQ(removeStaleSaves(dir.path(), log), 3);
    EXPECT_FALSE(std::filesystem::exists(dir / ("settings.json." + gone + ".tmp")));
    EXPECT_FALSE(std::filesystem::exists(dir / ("bindings.json." + gone + ".tmp")));
    EXPECT_FALSE(std::filesystem::exists(dir / ("settings.json." + own + ".tmp")));
    EXPECT_TRUE(std::filesystem::exists(dir / ("settings.json." + alive + ".tmp")))
        << "its process may be saving";
    EXPECT_TRUE(std::filesystem::exists(dir / ("notes.json." + gone + ".tmp")));
    EXPECT_TRUE(std::filesystem::exists(dir / "settings.json.x.tmp"));
    // is_symlink looks at the link itself, whereas exists would follow it and answer for
    // /dev/null.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / ("bindings.json." + own + ".tmp")));
    EXPECT_TRUE(capture.warnings().empty());
}

TEST(SettingsFile, SaveFailureReturnsFalseWithAnError) {
    TempDir dir;
    // A file in the place of the folder makes the save fail for any user, whatever the
    // permissions.
    writeFile(dir / "blocker", "a file where the config folder should be");
    Log log;
    LogCapture capture(log);
    Settings changed;
    changed.vsync = false;
    EXPECT_FALSE(saveSettings(dir / "blocker", changed, log));
    ASSERT_EQ(capture.errors().size(), 1u);
    EXPECT_THAT(capture.errors()[0], HasSubstr("settings.json"));
}

TEST(SettingsFile, TheKeeperSaysOnceThatItCannotSaveAndPlaysOn) {
    TempDir dir;
    writeFile(dir / "blocker", "a file where the config folder should be");
    Log log;
    LogCapture capture(log);
    FileSettingsKeeper keeper(dir / "blocker", log);
    Settings changed;
    // The volume differs on each pass, so no call can be skipped as unchanged. All three must
    // return false, though only the first one logs an error.
    for (float v : {0.2f, 0.3f, 0.4f}) {
        changed.masterVolume = v;
        EXPECT_FALSE(keeper.save(changed));
    }
    EXPECT_EQ(capture.errors().size(), 1u);

    // A second keeper on a usable folder shows that saving works through the same interface.
    // changed still holds the volume of 0.4 from the last pass, and that has to come back as well.
    FileSettingsKeeper working(dir.path(), log);
    changed.fieldOfView = 75;
    changed.invertY = true;
    ASSERT_TRUE(working.save(changed));
    EXPECT_EQ(loadSettings(dir.path(), log), changed);
}

struct AddressCase {
    const char* name;
    const char* address;
    bool openable;
};

class OpenableAddress : public ::testing::TestWithParam<AddressCase> {};

// The scheme has to be the very first thing in the address, so a leading space or dash is enough
// to refuse it.
TEST_P(OpenableAddress, OnlyWebAndStoreSchemesWithoutControlCharacters) {
    EXPECT_EQ(isOpenableAddress(GetParam().address), GetParam().openable) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OpenableAddress,
    ::testing::Values(AddressCase{"Https", "https://example.com/privacy", true},
                      AddressCase{"Http", "http://example.com", true},
                      AddressCase{"Store", "market://details?id=com.example", true},
                      AddressCase{"ShellCharactersInThePath", "https://example.com/a b;c'd\"e$(x)", true},
                      AddressCase{"Javascript", "javascript:alert(1)", false},
                      AddressCase{"File", "file:///etc/passwd", false},
                      AddressCase{"ACommand", "; rm -rf ~", false}, AddressCase{"Empty", "", false},
                      AddressCase{"NoHost", "https://", false},
                      AddressCase{"LeadingSpace", " https://example.com", false},
                      AddressCase{"LeadingDash", "-https://example.com", false},
                      AddressCase{"Newline", "https://example.com\n--help", false},
                      AddressCase{"Data", "data:text/html,<script>", false},
                      AddressCase{"StoreWithoutSlashes", "market:details", false},
                      AddressCase{"Intent", "intent://scan#Intent;end", false}),
    nn::testing::caseName);

} // namespace
} // namespace nn::platform
