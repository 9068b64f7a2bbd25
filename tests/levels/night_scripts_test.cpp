// Each night played through by its play script, headless, as a player would, from a fresh data folder.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/run_game.h"
#include "support/named_case.h"
#include "support/samples.h"
#include "support/temp_dir.h"

namespace nn::game {
namespace {

namespace fs = std::filesystem;
using app::test::analyticsLines;
using app::test::GameRun;
using app::test::runGame;
using nlohmann::json;

// The same outcome at any frame rate a screen runs at: 30, 60, 144 and 240 frames a second.
struct FrameRate {
    const char* name;
    // Seconds per frame, kept as text because it is pasted unchanged into the command line: 1/30
    // is 0.0333333333.
    const char* dt;
};
constexpr FrameRate kFrameRates[] = {{"Fps30", "0.0333333333"},
                                     {"Fps60", "0.0166666667"},
                                     {"Fps144", "0.0069444444"},
                                     {"Fps240", "0.0041666667"}};

// The parameter pairs a night, counted from 1, with a frame rate.
class NightScript : public ::testing::TestWithParam<std::tuple<int, FrameRate>> {
protected:
    // Must stay declared before dir, which is initialised from it. Each case has its own fixture
    // and so its own folder, and no saved progress passes from one night to another.
    platform::test::TempDir temp;
    fs::path dir = temp.path();
};

TEST_P(NightScript, CompletesTheNightWithinItsCountdown) {
    const auto [night, rate] = GetParam();
    const std::string script =
        std::string(NINENIGHTS_TEST_FIXTURES) + "/play/night-" + std::to_string(night) + ".txt";
    // The command line counts levels from 0 while the script files count nights from 1: night 3
    // plays night-3.txt with --level 2. The paths are quoted so that a space in them does not
    // split the argument.
    GameRun r = runGame("--headless --dt " + std::string(rate.dt) + " --scene 3 --level " +
                        std::to_string(night - 1) + " --data-dir '" + dir.string() + "' --play-script '" +
                        script + "' --dump-state '" + (dir / "state.json").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // A zero exit code is not enough: output that mentions the play script fails the case too.
    EXPECT_EQ(r.out.find("play script"), std::string::npos) << r.out;

    std::ifstream in(dir / "state.json");
    json state = json::parse(in);
    // The stored mark and the current level are 0-based indexes of the next night, so after night
    // 3 both hold 3, the index of night 4.
    EXPECT_EQ(state["store"]["levelAt"], night) << "the next night is unlocked";
    EXPECT_EQ(state["GameManager"]["currentLevel"], night);
    EXPECT_GT(state["GameManager"]["countdown"].get<double>(), 0) << "completed before the time-out";

    int starts = 0, completions = 0, failures = 0;
    for (const json& e : analyticsLines(dir / "analytics.jsonl")) {
        // Completions are also logged under other kinds, and those have no such id; counting
        // design events alone keeps one completion from being counted twice.
        if (e["kind"] != "design") continue;
        const std::string id = e["id"];
        // The two ids count differently: night 3 starts as levelNumber:2 and completes as
        // levelNumber:3. Each comparison adds 1 or 0 to its counter.
        starts += id == "LevelStart:levelNumber:" + std::to_string(night - 1);
        completions += id == "LevelComplete:levelNumber:" + std::to_string(night);
        // rfind with position 0 tests for a prefix, so a failure counts whatever level number
        // follows it.
        failures += id.rfind("LevelFail", 0) == 0;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(completions, 1) << "one completion, with the 1-based number of the night";
    EXPECT_EQ(failures, 0);
}

// Eight nights at four frame rates make 32 runs of the game. Night 9 is left out because it ends
// differently and has its own test below.
INSTANTIATE_TEST_SUITE_P(Nights, NightScript,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4, 5, 6, 7, 8),
                                            ::testing::ValuesIn(kFrameRates)),
                         nn::testing::caseName.by([](const std::tuple<int, FrameRate>& c) {
                             // Gives names such as Night3_Fps60; gtest accepts just letters,
                             // digits and underscores here, and the names must be unique.
                             return "Night" + std::to_string(std::get<0>(c)) + "_" + std::get<1>(c).name;
                         }));

// The last night ends the game instead: the game-ended panel, no completion, the progress mark as it was.
class LastNightScript : public ::testing::TestWithParam<FrameRate> {};

TEST_P(LastNightScript, EndsOnTheGameEndedPanelWithNoCompletionAndTheMarkUnchanged) {
    platform::test::TempDir temp;
    fs::path dir = temp.path();
    const std::string script = std::string(NINENIGHTS_TEST_FIXTURES) + "/play/night-9.txt";
    GameRun r = runGame("--headless --dt " + std::string(GetParam().dt) +
                        " --scene 3 --level 8 --data-dir '" + dir.string() + "' --play-script '" + script +
                        "' --dump-state '" + (dir / "state.json").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;

    std::ifstream in(dir / "state.json");
    json state = json::parse(in);
    // The index given as --level. A completion like that of the other nights would have left 9 in
    // both places.
    EXPECT_EQ(state["store"]["levelAt"], 8);
    EXPECT_EQ(state["GameManager"]["currentLevel"], 8);
    EXPECT_GT(state["GameManager"]["countdown"].get<double>(), 0);
    // Stays false when the dump has no such object, so a missing panel fails the test just as a
    // hidden one does.
    bool ended = false;
    for (const json& o : state["objects"])
        if (o["path"] == "Canvas/GameEnded") ended = o["activeInHierarchy"].get<bool>();
    EXPECT_TRUE(ended);

    int starts = 0, completions = 0, failures = 0;
    for (const json& e : analyticsLines(dir / "analytics.jsonl")) {
        if (e["kind"] != "design") continue;
        const std::string id = e["id"];
        starts += id == "LevelStart:levelNumber:8";
        // Matches by prefix, unlike the start above, so that a completion with any number at all
        // would be caught.
        completions += id.rfind("LevelComplete", 0) == 0;
        failures += id.rfind("LevelFail", 0) == 0;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Night9, LastNightScript, ::testing::ValuesIn(kFrameRates), nn::testing::caseName);

// What --trace printed: a time and the change, a text running over several lines where it has them.
struct TraceEntry {
    // Seconds, as printed between the brackets.
    double at;
    std::string what;
};

// Splits the output into lines and folds a line without a time stamp into the entry before it.
// "[2.5s] A", then "B", gives one entry at 2.5 with the text "A", a line break and "B". Lines
// before the first stamp have no entry to join and are dropped.
std::vector<TraceEntry> traceEntries(const std::string& out) {
    // Static, so the pattern is compiled on the first call and reused. Group 1 is the time and
    // group 2 the change.
    static const std::regex stamp(R"(^\[([0-9.]+)s\] (.*)$)");
    std::vector<TraceEntry> entries;
    std::size_t from = 0;
    while (from < out.size()) {
        std::size_t end = out.find('\n', from);
        // The last line may lack its line break; it then runs to the end of the output, and the
        // step past it ends the loop.
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(from, end - from);
        std::smatch m;
        if (std::regex_match(line, m, stamp))
            entries.push_back({std::stod(m[1]), m[2]});
        else if (!entries.empty())
            entries.back().what += "\n" + line;
        from = end + 1;
    }
    return entries;
}

// One night with the text that marks the end of its crying. The text is searched for anywhere in a
// trace entry, so it may be a whole line with its path or just the caption.
struct CryCase {
    const char* name;
    int night;
    // The first change on screen once the baby has what it cried for; none: it never cries.
    const char* soothed;
};

const CryCase kCries[] = {
    {"Night1Fed", 1, "Canvas/StartPopup/Text: \"Take the baby to the room for a nap.\""},
    {"Night2Fed", 2, "Canvas/Captions: \"[The baby laughs]\""},
    {"Night3Changed", 3, "Canvas/Captions: \"[The baby laughs]\""},
    {"Night4NeverCries", 4, nullptr},
    {"Night5Pacified", 5, "[The baby laughs]"},
    {"Night6Fed", 6, "[The baby is laughing]"},
    {"Night7Bathed", 7, "[The baby laughs]"},
    {"Night8Fed", 8, "Canvas/StartPopup/Text: \"Take the baby to the room for a nap.\""},
    {"Night9Bathed", 9, "[The baby is laughing]"},
};

// A fresh folder for each night, so that sound and caption settings start at their defaults.
class CryingStops : public ::testing::TestWithParam<CryCase> {
protected:
    platform::test::TempDir temp;
};

// The cry and its caption last until what the baby cried for is done, and not a moment after.
TEST_P(CryingStops, OnceItsCauseIsDealtWith) {
    // No frame rate is passed here, so the run uses the game's own default step.
    const CryCase& c = GetParam();
    const std::string script =
        std::string(NINENIGHTS_TEST_FIXTURES) + "/play/night-" + std::to_string(c.night) + ".txt";
    GameRun r = runGame("--headless --scene 3 --level " + std::to_string(c.night - 1) + " --data-dir '" +
                        temp.path().string() + "' --play-script '" + script + "' --trace");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string crying = "[The baby is crying]";
    std::vector<TraceEntry> captions;
    std::optional<double> soothedAt;
    for (const TraceEntry& e : traceEntries(r.out)) {
        // Kept in the order printed, which the later pass relies on when it takes the last caption
        // seen as the one still showing.
        if (e.what.rfind("Canvas/Captions:", 0) == 0) captions.push_back(e);
        // The first match wins; the same text shown again later in the night does not move the
        // time.
        if (c.soothed && !soothedAt && e.what.find(c.soothed) != std::string::npos) soothedAt = e.at;
    }
    // Without any captions the checks below would have nothing to look at, and the night without
    // crying would pass for no reason.
    ASSERT_FALSE(captions.empty()) << "a fresh data folder plays the night with its sounds\n" << r.out;
    if (!c.soothed) {
        for (const TraceEntry& e : captions)
            EXPECT_EQ(e.what.find(crying), std::string::npos) << e.at << " s: " << e.what;
        return;
    }
    ASSERT_TRUE(soothedAt) << c.soothed << "\n" << r.out;
    // Guards against a night that was silent from the start, which would otherwise pass as one
    // whose crying stopped.
    bool criedBefore = false;
    std::string shownAfter; // the caption line a moment after, then every later change
    for (const TraceEntry& e : captions) {
        // The crying must show strictly before the soothing; a caption at the same moment does not
        // count.
        if (e.at < *soothedAt) criedBefore |= e.what.find(crying) != std::string::npos;
        // The caption gets 0.2 seconds to catch up. Soothed at 10.0, a change at 10.1 replaces
        // shownAfter, while one at 10.3 is checked on its own and may not mention the crying.
        if (e.at <= *soothedAt + 0.2)
            shownAfter = e.what;
        else
            EXPECT_EQ(e.what.find(crying), std::string::npos) << e.at << " s: " << e.what;
    }
    EXPECT_TRUE(criedBefore);
    // A caption stays until the next change, so the last one inside the window is what the player
    // still sees at its end.
    EXPECT_EQ(shownAfter.find(crying), std::string::npos)
        << "at " << *soothedAt + 0.2 << " s: " << shownAfter;
}

INSTANTIATE_TEST_SUITE_P(Nights, CryingStops, ::testing::ValuesIn(kCries), nn::testing::caseName);

// The level in dBFS of a stretch of 16-bit samples.
double dbfs(const std::vector<std::int16_t>& s, double from, double to, int rate) {
    auto a = static_cast<std::size_t>(std::max(0.0, from * rate));
    auto b = std::min(s.size(), static_cast<std::size_t>(std::max(0.0, to * rate)));
    if (b <= a) return -120;
    // Full scale is 32768, so an rms of 3276.8 is a tenth of it and gives -20. The tiny addend
    // keeps digital silence from becoming the logarithm of zero; it comes out at -180.
    return 20 * std::log10(nn::testing::rms(s.data() + a, b - a) / 32768 + 1e-9);
}

// Expects the plain layout of a 44-byte header followed directly by 16-bit samples. A missing or
// shorter file gives no samples and leaves *rate as it was, so the caller should set it to 0
// beforehand.
std::vector<std::int16_t> readWav(const fs::path& file, int* rate) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44) return {};
    std::uint32_t r = 0;
    // The header keeps the sample rate in the four bytes from offset 24, low byte first; the copy
    // takes them as they stand and so needs a little-endian machine.
    std::memcpy(&r, bytes.data() + 24, 4);
    *rate = static_cast<int>(r);
    // Integer division drops an odd byte at the end: 57 bytes of data give 28 samples.
    std::vector<std::int16_t> s((bytes.size() - 44) / 2);
    std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
    return s;
}

// One night and the caption that gives away the moment of its scare.
struct StingCase {
    const char* name;
    int night;
    const char* caption; // the sting's caption, the first time it shows
};

const StingCase kStings[] = {
    {"Night1FloatingBaby", 1, "[A sudden sting]"}, {"Night2HighChair", 2, "[A sudden sting]"},
    {"Night3FlyingDiaper", 3, "[A shrill sting]"}, {"Night4LivingHorse", 4, "[A sudden sting]"},
    {"Night5Cupboard", 5, "[A sudden sting]"},     {"Night6LockedKitchen", 6, "[A shrill sting]"},
    {"Night7BloodyBath", 7, "[A sudden sting]"},   {"Night8Snake", 8, "[A shrill sting]"},
    {"Night9Fire", 9, "[A sudden sting]"},
};

// The folder holds the recording as well as the game's data, and both go with the fixture.
class NightSting : public ::testing::TestWithParam<StingCase> {
protected:
    platform::test::TempDir temp;
};

// Played as a player plays it, each night's scare comes with a sting that stands clearly above the bed
// of sound: its loudest twentieth of a second at least 10 dB over the three seconds before it.
TEST_P(NightSting, StandsTenDecibelsAboveTheSecondsBeforeIt) {
    const StingCase& c = GetParam();
    const fs::path wav = temp.path() / "night.wav";
    const std::string script =
        std::string(NINENIGHTS_TEST_FIXTURES) + "/play/night-" + std::to_string(c.night) + ".txt";
    GameRun r = runGame("--headless --scene 3 --level " + std::to_string(c.night - 1) + " --data-dir '" +
                        temp.path().string() + "' --play-script '" + script + "' --trace --capture-sound '" +
                        wav.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::optional<double> at;
    std::string before;
    for (const TraceEntry& e : traceEntries(r.out)) {
        if (e.what.rfind("Canvas/Captions:", 0) != 0) continue;
        if (e.what.find(c.caption) != std::string::npos && before.find(c.caption) == std::string::npos) {
            // The trace time is used as a position in the recording, so the two must share a
            // starting point.
            at = e.at;
            break;
        }
        before = e.what;
    }
    ASSERT_TRUE(at) << c.caption << " never shows\n" << r.out;
    int rate = 0;
    std::vector<std::int16_t> s = readWav(wav, &rate);
    // Still 0 if the recording could not be read, which stops the test before the division below.
    ASSERT_GT(rate, 0);
    // The peak is looked for in the 1.5 seconds after the caption, so the recording has to reach
    // that far.
    ASSERT_GT(static_cast<double>(s.size()) / rate, *at + 1.5);
    // Stops 0.05 seconds short of the caption so that the onset of the sting does not raise the
    // bed. For a caption at 20 s this is 17.00 to 19.95.
    const double bed = dbfs(s, *at - 3, *at - 0.05, rate);
    double peak = -120;
    // Windows of 0.05 seconds start every 0.01, so they overlap and a short burst is not halved by
    // falling across a boundary.
    for (double t = *at; t < *at + 1.5; t += 0.01)
        peak = std::max(peak, dbfs(s, t, t + 0.05, rate));
    // Recorded in the test report on a pass as well, so a shrinking margin can be seen before it
    // fails.
    RecordProperty("bed_dBFS", std::to_string(bed));
    RecordProperty("peak_dBFS", std::to_string(peak));
    // Levels in dB are subtracted, not divided: a bed of -40 and a peak of -28 stand 12 apart and
    // pass.
    EXPECT_GE(peak - bed, 10) << "bed " << bed << " dBFS, peak " << peak << " dBFS at " << *at << " s";
}

INSTANTIATE_TEST_SUITE_P(Nights, NightSting, ::testing::ValuesIn(kStings), nn::testing::caseName);

} // namespace
} // namespace nn::game
