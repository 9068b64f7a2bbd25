// Each night played through by its play script, headless, as a player would, from a fresh data folder.

#include <filesystem>
#include <fstream>
#include <string>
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

// Runs whole nights through the game's command line and judges each by what it leaves behind: the
// exit code, the output, the dumped state and the analytics log. The log holds one JSON object per
// line; blank lines are skipped, a malformed one throws, and a file that cannot be opened gives an
// empty list, which then fails the check for exactly one start. Nights 1 to 8 share one
// parameterised case, while the ninth has its own because it ends without a completion. Each run
// writes to its own temporary folder, so no progress passes from one to the next.
std::vector<json> analyticsLines(const fs::path& file) {
    std::vector<json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(json::parse(line));
    return out;
}

class NightScript : public ::testing::TestWithParam<int> {
protected:
    // Declared before dir, which is initialised from it; members are built in the order of
    // declaration.
    platform::test::TempDir temp;
    fs::path dir = temp.path();
};

TEST_P(NightScript, CompletesTheNightWithinItsCountdown) {
    const int night = GetParam();
    const std::string script =
        std::string(NINENIGHTS_TEST_FIXTURES) + "/play/night-" + std::to_string(night) + ".txt";
    // The night counts from 1 and the option from 0: night 3 runs with --level 2.
    GameRun r =
        runGame("--headless --scene 3 --level " + std::to_string(night - 1) + " --data-dir '" + dir.string() +
                "' --play-script '" + script + "' --dump-state '" + (dir / "state.json").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // Any mention of the play script in the output fails the night, even when the exit code is 0.
    EXPECT_EQ(r.out.find("play script"), std::string::npos) << r.out;

    std::ifstream in(dir / "state.json");
    json state = json::parse(in);
    // The mark is a zero-based index, so after night 3 the value 3 already points at the fourth.
    EXPECT_EQ(state["store"]["levelAt"], night) << "the next night is unlocked";
    EXPECT_EQ(state["GameManager"]["currentLevel"], night);
    EXPECT_GT(state["GameManager"]["countdown"].get<double>(), 0) << "completed before the time-out";

    int starts = 0, completions = 0, failures = 0;
    for (const json& e : analyticsLines(dir / "analytics.jsonl")) {
        // Other kinds of event are left out, so that a completion also reported in another form is
        // not counted twice.
        if (e["kind"] != "design") continue;
        const std::string id = e["id"];
        // The two ids number differently: night 3 logs a start with 2 and a completion with 3.
        starts += id == "LevelStart:levelNumber:" + std::to_string(night - 1);
        completions += id == "LevelComplete:levelNumber:" + std::to_string(night);
        // Finding the text at position 0 makes this a prefix test, so a failure counts whatever
        // number follows.
        failures += id.rfind("LevelFail", 0) == 0;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(completions, 1) << "one completion, with the 1-based number of the night";
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Nights, NightScript, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8),
                         nn::testing::caseName.by([](int night) { return "Night" + std::to_string(night); }));

// The last night ends the game instead: the game-ended panel, no completion, the progress mark as it was.
TEST(LastNightScript, EndsOnTheGameEndedPanelWithNoCompletionAndTheMarkUnchanged) {
    platform::test::TempDir temp;
    fs::path dir = temp.path();
    const std::string script = std::string(NINENIGHTS_TEST_FIXTURES) + "/play/night-9.txt";
    GameRun r = runGame("--headless --scene 3 --level 8 --data-dir '" + dir.string() + "' --play-script '" +
                        script + "' --dump-state '" + (dir / "state.json").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;

    std::ifstream in(dir / "state.json");
    json state = json::parse(in);
    // The same index the run was started with; on the earlier nights the mark ends one above it.
    EXPECT_EQ(state["store"]["levelAt"], 8);
    EXPECT_EQ(state["GameManager"]["currentLevel"], 8);
    EXPECT_GT(state["GameManager"]["countdown"].get<double>(), 0);
    // Stays false if the dump has no such panel, so a missing object fails the case too.
    bool ended = false;
    for (const json& o : state["objects"])
        if (o["path"] == "Canvas/GameEnded") ended = o["activeInHierarchy"].get<bool>();
    EXPECT_TRUE(ended);

    int starts = 0, completions = 0, failures = 0;
    for (const json& e : analyticsLines(dir / "analytics.jsonl")) {
        if (e["kind"] != "design") continue;
        const std::string id = e["id"];
        starts += id == "LevelStart:levelNumber:8";
        // Matched by prefix, so a completion under any number would be caught.
        completions += id.rfind("LevelComplete", 0) == 0;
        failures += id.rfind("LevelFail", 0) == 0;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace nn::game
