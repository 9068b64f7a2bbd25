// The headless runner as a player or a script uses it: the real binary, the real scene files.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/run_game.h"
#include "support/temp_dir.h"

namespace nn::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::GameRun;
using test::runGame;

// Plays scenes through the binary without a window and checks what the runs leave behind: exit
// code, printed text, the state dump and the analytics lines. A test builds a command line on the
// fixture's data folder, runs it to the end and only then reads the files. The folder is shared by
// the runs within a test, so a second run meets what the first one saved, which one test counts on
// and another has to allow for.
class HeadlessRun : public ::testing::Test {
protected:
    std::string common() { return "--headless --data-dir '" + dir.string() + "'"; }
    // Works only after a run that was told to dump to state.json in this folder; with no such file
    // the parse throws.
    json readState() {
        std::ifstream in(dir / "state.json");
        return json::parse(in);
    }
    // One JSON document per line, in file order; without a file the list is empty.
    std::vector<json> analytics() {
        std::vector<json> out;
        std::ifstream in(dir / "analytics.jsonl");
        for (std::string line; std::getline(in, line);)
            out.push_back(json::parse(line));
        return out;
    }
    // The whole path has to match. The pointer leads into state, so state must outlive it; nullptr
    // means no such object.
    static const json* object(const json& state, const std::string& path) {
        for (const json& o : state["objects"])
            if (o["path"] == path) return &o;
        return nullptr;
    }
    platform::test::TempDir temp;
    // Uses temp, so it must stay declared below it: members are initialised in declaration order.
    fs::path dir = temp.path();
};

TEST_F(HeadlessRun, IdleNightPastItsTimeFailsOnceAndKeepsTheKeys) {
    // Night 8 has 200 seconds; run past them at a coarse step to keep the test quick.
    GameRun r = runGame(common() + " --scene 3 --level 7 --seconds 215 --dt 0.05 --dump-state '" +
                        (dir / "state.json").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("level index 7"), std::string::npos) << r.out;

    json state = readState();
    EXPECT_EQ(state["scene"]["name"], "Zazoru Rozad Urar demo_scene");
    // Level indexes count from 0, so Night 8 is 7 here and in the fail event's score.
    EXPECT_EQ(state["GameManager"]["currentLevel"], 7);
    EXPECT_EQ(state["GameManager"]["hintcounter"], 7);
    EXPECT_EQ(state["GameManager"]["countdown"], 0);
    EXPECT_EQ(state["store"]["levelAt"], 7);
    EXPECT_EQ(state["store"]["Ekbaar"], 0);
    EXPECT_EQ(state["store"]["PehliBaar"], 1);
    EXPECT_EQ(state["time"]["timeScale"], 1);
    const json* failed = object(state, "Canvas/LevelFailed");
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE((*failed)["activeInHierarchy"].get<bool>());
    const json* timer = object(state, "Canvas/HUD/Timer");
    ASSERT_NE(timer, nullptr);
    bool sawLabel = false;
    for (const json& c : (*timer)["components"]) {
        if (c["class"] == "Label") {
            EXPECT_EQ(c["text"], "00:00");
            sawLabel = true;
        }
    }
    // Without this a timer that lost its Label would pass, as the loop would check nothing.
    EXPECT_TRUE(sawLabel);

    // The run goes 15 s past the end of the night, which leaves room for a second failure to show
    // up in these counts.
    int fails = 0, starts = 0;
    for (const json& e : analytics()) {
        if (e["kind"] == "progression" && e["status"] == "fail") {
            ++fails;
            EXPECT_EQ(e["score"], 7);
        }
        if (e["kind"] == "progression" && e["status"] == "start") ++starts;
        EXPECT_TRUE(e.contains("time"));
    }
    EXPECT_EQ(fails, 1);
    EXPECT_EQ(starts, 1);
}

// A night started straight from the command line on a fresh data folder is heard: sound, music and
// vibration are on until the player turns them off, and the menu's first run still comes.
TEST_F(HeadlessRun, ADirectStartOnAFreshFolderHasTheSettingsOnAndLeavesTheFirstRunToTheMenu) {
    const std::string dump = " --dump-state '" + (dir / "state.json").string() + "'";
    ASSERT_EQ(runGame(common() + " --scene 3 --level 2 --seconds 4" + dump).exitCode, 0);
    json state = readState();
    for (const char* key : {"Sounds", "Music", "VibrateMode"})
        EXPECT_EQ(state["store"][key], 1) << key;
    // The key is still absent, so the second run, on the same folder, has its first-run policy
    // panel to show.
    EXPECT_FALSE(state["store"].contains("FirstTime"));
    const json* cry = object(state, "GameManager/Audio/CryLoop");
    ASSERT_NE(cry, nullptr);
    // dump() without an indent writes no spaces, so the text has to be searched for in exactly
    // this form.
    EXPECT_NE(cry->dump().find("\"playing\":true"), std::string::npos) << cry->dump();

    ASSERT_EQ(runGame(common() + " --scene 0 --seconds 1" + dump).exitCode, 0);
    json menu = readState();
    const json* policy = object(menu, "Canvas/PolicyPanel");
    ASSERT_NE(policy, nullptr);
    EXPECT_TRUE((*policy)["activeInHierarchy"].get<bool>());
}

TEST_F(HeadlessRun, PressesFollowTheRunClockThroughAPause) {
    // Offline, so that no advert comes up with the pause.
    GameRun r = runGame(common() +
                        " --online no --scene 3 --level 2 --seconds 12 --press Canvas/PauseButton@8 --press "
                        "Canvas/Pause/Resume@11 --dump-state '" +
                        (dir / "state.json").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    json state = readState();
    EXPECT_EQ(state["time"]["timeScale"], 1);
    // Of the 12 s, the 3 s between the presses at 8 and 11 are paused: 12 - 3 = 9. Resume is still
    // pressed because presses follow the run clock, not the stopped game clock.
    EXPECT_NEAR(state["time"]["game"].get<double>(), 9.0, 0.05) << "three seconds of pause do not count";
    EXPECT_FALSE((*object(state, "Canvas/Pause"))["active"].get<bool>());
    EXPECT_TRUE((*object(state, "Levels/Night 3"))["activeInHierarchy"].get<bool>());
}

TEST_F(HeadlessRun, TheSameInputsGiveTheSameState) {
    // The quote is left open here; each call adds its file name and closes it.
    std::string args = common() + " --scene 3 --level 0 --frames 600 --dump-state '";
    ASSERT_EQ(runGame(args + (dir / "a.json").string() + "'").exitCode, 0);
    ASSERT_EQ(runGame(args + (dir / "b.json").string() + "'").exitCode, 0);
    std::ifstream a(dir / "a.json"), b(dir / "b.json");
    json ja = json::parse(a), jb = json::parse(b);
    // The second run starts in a folder the first has already used, so only objects and time are
    // compared, not the whole dump.
    EXPECT_EQ(ja["objects"], jb["objects"]);
    EXPECT_EQ(ja["time"], jb["time"]);
}

TEST_F(HeadlessRun, BadOptionsAndBrokenScenesExitNonZeroWithAMessage) {
    struct Case {
        std::string args;
        std::string message;
    };
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "build.json")
        << R"({"scenes": [{"name": "Broken", "file": "broken.json"}]})";
    // txet is no field of Label, and the loader must name the file, object, component and field
    // instead of ignoring it.
    std::ofstream(dir / "scenes" / "broken.json")
        << R"({"objects": [{"name": "Thing", "components": [{"class": "Label", "txet": "x"}]}]})";
    const Case cases[] = {
        {"--level 9", "--level"},
        {"--seconds -1", "--seconds"},
        {"--frobnicate", "frobnicate"},
        {"--online maybe", "--online"},
        {"--press Canvas/PauseButton", "PATH@SECONDS"},
        {"--scene Nowhere", "Nowhere"},
        {"--scenes '" + (dir / "scenes").string() + "'",
         "broken.json: object 'Thing', component 'Label', field 'txet': unknown field"},
        {"--scenes '" + (dir / "missing").string() + "'", "build.json"},
    };
    for (const Case& c : cases) {
        GameRun r = runGame(common() + " " + c.args);
        EXPECT_NE(r.exitCode, 0) << c.args;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    }
}

TEST_F(HeadlessRun, HelpAndVersion) {
    GameRun help = runGame("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* opt : {"--headless", "--scene", "--level", "--seconds", "--frames", "--dt", "--data-dir",
                            "--scenes", "--online", "--press", "--dump-state"})
        EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
    GameRun version = runGame("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("ninenights"), std::string::npos);
}

TEST_F(HeadlessRun, EveryBuildPositionLoads) {
    // Positions 0 to 3 share one data folder, so each later scene opens on whatever the earlier
    // runs saved.
    for (int i = 0; i <= 3; ++i) {
        GameRun r = runGame(common() + " --scene " + std::to_string(i) + " --frames 5");
        EXPECT_EQ(r.exitCode, 0) << i << r.out;
    }
}

} // namespace
} // namespace nn::app
