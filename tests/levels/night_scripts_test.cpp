// Each night played through by its play script, headless, as a player would, from a fresh data folder.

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
#include "support/temp_dir.h"

namespace nn::game {
namespace {

namespace fs = std::filesystem;
using app::test::GameRun;
using app::test::runGame;
using nlohmann::json;

std::vector<json> analyticsLines(const fs::path& file) {
    std::vector<json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(json::parse(line));
    return out;
}

// The same outcome at any frame rate a screen runs at: 30, 60, 144 and 240 frames a second.
struct FrameRate {
    const char* name;
    const char* dt;
};
constexpr FrameRate kFrameRates[] = {{"Fps30", "0.0333333333"},
                                     {"Fps60", "0.0166666667"},
                                     {"Fps144", "0.0069444444"},
                                     {"Fps240", "0.0041666667"}};

class NightScript : public ::testing::TestWithParam<std::tuple<int, FrameRate>> {
protected:
    platform::test::TempDir temp;
    fs::path dir = temp.path();
};

TEST_P(NightScript, CompletesTheNightWithinItsCountdown) {
    const auto [night, rate] = GetParam();
    const std::string script =
        std::string(NINENIGHTS_TEST_FIXTURES) + "/play/night-" + std::to_string(night) + ".txt";
    GameRun r = runGame("--headless --dt " + std::string(rate.dt) + " --scene 3 --level " +
                        std::to_string(night - 1) + " --data-dir '" + dir.string() + "' --play-script '" +
                        script + "' --dump-state '" + (dir / "state.json").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("play script"), std::string::npos) << r.out;

    std::ifstream in(dir / "state.json");
    json state = json::parse(in);
    EXPECT_EQ(state["store"]["levelAt"], night) << "the next night is unlocked";
    EXPECT_EQ(state["GameManager"]["currentLevel"], night);
    EXPECT_GT(state["GameManager"]["countdown"].get<double>(), 0) << "completed before the time-out";

    int starts = 0, completions = 0, failures = 0;
    for (const json& e : analyticsLines(dir / "analytics.jsonl")) {
        if (e["kind"] != "design") continue;
        const std::string id = e["id"];
        starts += id == "LevelStart:levelNumber:" + std::to_string(night - 1);
        completions += id == "LevelComplete:levelNumber:" + std::to_string(night);
        failures += id.rfind("LevelFail", 0) == 0;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(completions, 1) << "one completion, with the 1-based number of the night";
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Nights, NightScript,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4, 5, 6, 7, 8),
                                            ::testing::ValuesIn(kFrameRates)),
                         nn::testing::caseName.by([](const std::tuple<int, FrameRate>& c) {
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
    EXPECT_EQ(state["store"]["levelAt"], 8);
    EXPECT_EQ(state["GameManager"]["currentLevel"], 8);
    EXPECT_GT(state["GameManager"]["countdown"].get<double>(), 0);
    bool ended = false;
    for (const json& o : state["objects"])
        if (o["path"] == "Canvas/GameEnded") ended = o["activeInHierarchy"].get<bool>();
    EXPECT_TRUE(ended);

    int starts = 0, completions = 0, failures = 0;
    for (const json& e : analyticsLines(dir / "analytics.jsonl")) {
        if (e["kind"] != "design") continue;
        const std::string id = e["id"];
        starts += id == "LevelStart:levelNumber:8";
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
    double at;
    std::string what;
};

std::vector<TraceEntry> traceEntries(const std::string& out) {
    static const std::regex stamp(R"(^\[([0-9.]+)s\] (.*)$)");
    std::vector<TraceEntry> entries;
    std::size_t from = 0;
    while (from < out.size()) {
        std::size_t end = out.find('\n', from);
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

class CryingStops : public ::testing::TestWithParam<CryCase> {
protected:
    platform::test::TempDir temp;
};

// The cry and its caption last until what the baby cried for is done, and not a moment after.
TEST_P(CryingStops, OnceItsCauseIsDealtWith) {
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
        if (e.what.rfind("Canvas/Captions:", 0) == 0) captions.push_back(e);
        if (c.soothed && !soothedAt && e.what.find(c.soothed) != std::string::npos) soothedAt = e.at;
    }
    ASSERT_FALSE(captions.empty()) << "a fresh data folder plays the night with its sounds\n" << r.out;
    if (!c.soothed) {
        for (const TraceEntry& e : captions)
            EXPECT_EQ(e.what.find(crying), std::string::npos) << e.at << " s: " << e.what;
        return;
    }
    ASSERT_TRUE(soothedAt) << c.soothed << "\n" << r.out;
    bool criedBefore = false;
    std::string shownAfter; // the caption line a moment after, then every later change
    for (const TraceEntry& e : captions) {
        if (e.at < *soothedAt) criedBefore |= e.what.find(crying) != std::string::npos;
        if (e.at <= *soothedAt + 0.2)
            shownAfter = e.what;
        else
            EXPECT_EQ(e.what.find(crying), std::string::npos) << e.at << " s: " << e.what;
    }
    EXPECT_TRUE(criedBefore);
    EXPECT_EQ(shownAfter.find(crying), std::string::npos)
        << "at " << *soothedAt + 0.2 << " s: " << shownAfter;
}

INSTANTIATE_TEST_SUITE_P(Nights, CryingStops, ::testing::ValuesIn(kCries), nn::testing::caseName);

} // namespace
} // namespace nn::game
