// Play scripts drive the real game through the player's controls.

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/play_script.h"
#include "app/run_game.h"
#include "support/temp_dir.h"

namespace nn::app {
namespace {

namespace fs = std::filesystem;
using test::GameRun;
using test::runGame;

// Most tests here run the game as a headless process, read its exit code and output, and look up
// objects in the state it dumps. play starts scene 3 with the test's own data folder, and the dump
// lands there as state.json, so a test reads it only after the run has ended. A script checks
// itself as it goes: a step that fails ends the run with exit code 3 and a message with its line.
// The parser tests need no game; they call parsePlayScript directly and compare its error text or
// its commands.
GameRun play(const fs::path& dir, const std::string& script, const std::string& extra = "") {
    return runGame("--headless --scene 3 --data-dir '" + dir.string() + "' --play-script '" + script +
                   "' --dump-state '" + (dir / "state.json").string() + "' " + extra);
}

class PlayScriptRun : public ::testing::Test {
protected:
    // temp has to stay above dir: members are initialised in the order they are declared, and dir
    // is taken from temp.
    platform::test::TempDir temp;
    fs::path dir = temp.path();
};

// --level counts from 0, so 3 is night 4.
TEST_F(PlayScriptRun, CarriesTheBabyFromTheNapRoomDownToTheSofa) {
    // Night 4 leaves the baby in its crib (night 1 starts with it downstairs, waiting to be fed).
    GameRun r =
        play(dir, std::string(NINENIGHTS_TEST_FIXTURES) + "/play/carry_baby_to_sofa.txt", "--level 3");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::ifstream in(dir / "state.json");
    auto state = nlohmann::json::parse(in);
    // Both pointers point into state, so state must outlive them and the loop must go by
    // reference. A null left after the loop means that the object was not in the dump.
    const nlohmann::json* baby = nullptr;
    const nlohmann::json* sofa = nullptr;
    for (const auto& o : state["objects"]) {
        // A path holds the parents' names, so a bare "BabyT" matches only while the baby has no
        // parent.
        if (o["tag"] == "Baby" && o["path"] == "BabyT") baby = &o;
        if (o["path"] == "House/Living room/BabyPutBack Sofa") sofa = &o;
    }
    ASSERT_NE(baby, nullptr) << "a baby put down is no longer under the crib";
    ASSERT_NE(sofa, nullptr);
    // Only X and Z are compared. Index 1 is the height, which may differ between the baby and the
    // spot on the sofa.
    for (int i : {0, 2})
        EXPECT_NEAR((*baby)["position"][i].get<float>(), (*sofa)["position"][i].get<float>(), 0.2f);
    for (const auto& c : (*baby)["components"]) {
        if (c["class"] == "KelInteractablePickupScript") {
            EXPECT_TRUE(c["PlacedBack"].get<bool>());
        }
    }
}

// The way back up: the height tells the floor, and PlacedBack tells that the baby was put down and
// is not still being carried.
TEST_F(PlayScriptRun, CarriesTheBabyFromTheKitchenUpToTheCrib) {
    GameRun r =
        play(dir, std::string(NINENIGHTS_TEST_FIXTURES) + "/play/baby_from_kitchen_to_crib.txt", "--level 3");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::ifstream in(dir / "state.json");
    auto state = nlohmann::json::parse(in);
    // Starts false, so a dump without the baby or without its pickup script fails the test too.
    bool placed = false;
    for (const auto& o : state["objects"]) {
        if (o["path"] != "BabyT") continue;
        EXPECT_GT(o["position"][1].get<float>(), 4.0f) << "upstairs";
        for (const auto& c : o["components"])
            if (c["class"] == "KelInteractablePickupScript") placed = c["PlacedBack"].get<bool>();
    }
    EXPECT_TRUE(placed);
}

// The exit code is enough here, because a step of the script that cannot be done makes it
// non-zero.
TEST_F(PlayScriptRun, WalksPastTheOpenWashroomDoorFromTheDoorwayToTheTub) {
    GameRun r = play(dir, std::string(NINENIGHTS_TEST_FIXTURES) + "/play/washroom_door.txt", "--level 2");
    EXPECT_EQ(r.exitCode, 0) << r.out;
}

TEST_F(PlayScriptRun, OpensTheKitchenAndTheFridgeAndTakesTheFeeder) {
    GameRun r = play(dir, std::string(NINENIGHTS_TEST_FIXTURES) + "/play/fetch_feeder.txt", "--level 1");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::ifstream in(dir / "state.json");
    auto state = nlohmann::json::parse(in);
    for (const auto& o : state["objects"]) {
        for (const auto& c : o["components"]) {
            // The held object is dumped as its path, so this also tells which feeder was taken:
            // the one in the fridge.
            if (c["class"] == "KelInteractionManagerScript") {
                EXPECT_EQ(c["currentHeldObject"], "House/Kitchen/Fridge/Feeder");
            }
            // The same script may sit on other doors and cabinets, so the path picks out the two
            // that the walk has to open.
            if (c["class"] == "DemoCabinetScript" &&
                (o["path"] == "House/Kitchen/Fridge" || o["path"] == "House/Kitchen/Kitchen door")) {
                EXPECT_TRUE(c["cabinetOpen"].get<bool>()) << o["path"];
            }
        }
    }
}

TEST_F(PlayScriptRun, AStepThatCannotBeDoneStopsWithItsLine) {
    std::ofstream(dir / "bad.txt")
        << "wait 7.5\n# the HUD is up by now\nexpect Canvas/HUD inactive\nwait 1\n";
    GameRun r = play(dir, (dir / "bad.txt").string());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.out.find("line 3: expected 'Canvas/HUD' to be inactive"), std::string::npos) << r.out;
}

TEST_F(PlayScriptRun, AnIncludedScriptRunsInPlaceAndItsFailureNamesItsFileAndLine) {
    std::ofstream(dir / "inner.txt") << "wait 7.5\nexpect Canvas/HUD inactive\n";
    std::ofstream(dir / "outer.txt") << "# the inner one\ninclude inner.txt\nwait 1\n";
    GameRun r = play(dir, (dir / "outer.txt").string());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.out.find("inner.txt line 2: expected 'Canvas/HUD' to be inactive"), std::string::npos)
        << r.out;

    // The script includes itself under another spelling. It must still be known as the same file,
    // while the chain in the message keeps each name as it was written.
    std::ofstream(dir / "loop.txt") << "wait 1\ninclude ./loop.txt\n";
    r = play(dir, (dir / "loop.txt").string());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.out.find("line 2: include goes round in a circle: loop.txt -> ./loop.txt"), std::string::npos)
        << r.out;
    std::ofstream(dir / "missing.txt") << "include nowhere.txt\n";
    r = play(dir, (dir / "missing.txt").string());
    EXPECT_NE(r.out.find("line 1: cannot include 'nowhere.txt'"), std::string::npos) << r.out;
}

// A step that cannot end within the run fails at once by its line; one the run stops in the middle of
// is named by its line too.
TEST_F(PlayScriptRun, AStepPastTheRunsLimitIsNamedByItsLine) {
    // The second wait would end at 0.5 + 1e9 s, printed as 1e+09, far past the 30 s given by
    // --seconds.
    std::ofstream(dir / "long.txt") << "wait 0.5\nwait 1e9\n";
    GameRun r = play(dir, (dir / "long.txt").string(), "--seconds 30");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.out.find("line 2: wait 1e9: would end at 1e+09 s, past the run's limit of 30 s"),
              std::string::npos)
        << r.out;
    // Game time 0.5 is the end of the first wait, so the run did not sit out its 30 s before
    // failing.
    EXPECT_NE(r.out.find("game time 0.5"), std::string::npos) << "it fails when the step starts: " << r.out;

    // Here the run is cut by its frame count while the step is still waiting: nothing becomes
    // active at that path, and 60 frames end before the step's own 100 s do.
    std::ofstream(dir / "slow.txt") << "wait 0.5\nwait-until Canvas/Nowhere active 100\n";
    r = play(dir, (dir / "slow.txt").string(), "--frames 60");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.out.find("slow.txt, line 2 (wait-until Canvas/Nowhere active 100): did not finish in time"),
              std::string::npos)
        << r.out;
}

// Scripts that include each other: a circle is refused by its chain, and a fan-out by how far it grows,
// before it takes the memory.
TEST(PlayScriptInclude, RefusesCirclesAndRunawayExpansion) {
    std::map<std::string, std::string> files;
    // Serves scripts from the map in place of the disk. It holds the map by reference, so each new
    // set of files below is seen without making another includer.
    PlayScriptIncluder includer = [&](const std::string& name,
                                      std::string* why) -> std::optional<std::string> {
        auto it = files.find(name);
        if (it == files.end()) {
            *why = "no such script";
            return std::nullopt;
        }
        return it->second;
    };
    // Parses root, expects it to be refused and hands back the reason. The root's name is passed
    // along so that a circle leading back to it can be recognised and named.
    auto refusal = [&](const std::string& root) {
        std::string error;
        EXPECT_FALSE(parsePlayScript(files[root], &error, includer, root)) << root;
        return error;
    };
    files = {
        {"a.txt", "wait 1\ninclude b.txt\n"}, {"b.txt", "include c.txt\n"}, {"c.txt", "\ninclude a.txt\n"}};
    EXPECT_EQ(refusal("a.txt"),
              "c.txt line 2: include goes round in a circle: a.txt -> b.txt -> c.txt -> a.txt");

    // Five scripts each including the next fifty times would be 6 million lines.
    files.clear();
    // s0 to s3 hold 50 includes each and s4 holds 50 waits. s1 is thus reached 50 times, s2 2,500
    // times, s3 125,000 times and s4 6.25 million times, so the parser has to stop while
    // expanding, not count afterwards.
    for (int i = 0; i < 5; ++i) {
        std::string text;
        for (int k = 0; k < 50; ++k)
            text += i < 4 ? "include s" + std::to_string(i + 1) + ".txt\n" : "wait 0.1\n";
        files["s" + std::to_string(i) + ".txt"] = text;
    }
    EXPECT_NE(refusal("s0.txt").find(": the script and its includes grow past 100000 lines"),
              std::string::npos);

    // Few lines, but long ones.
    files = {{"big.txt", "# " + std::string(1 << 20, 'x') + "\n"}, {"main.txt", ""}};
    for (int k = 0; k < 20; ++k)
        files["main.txt"] += "include big.txt\n";
    EXPECT_EQ(refusal("main.txt"), "line 16: the script and its includes grow past 16 MB");

    // Within the bounds, the same script may be included again and again.
    files = {{"step.txt", "wait 0.1\n"}, {"main.txt", "include step.txt\ninclude step.txt\n"}};
    // The first step.txt is finished before the second begins, so it is a repeat and no circle.
    // Each include adds its one wait.
    std::string error;
    auto ok = parsePlayScript(files["main.txt"], &error, includer, "main.txt");
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(ok->commands.size(), 2u);
}

// Each text is parsed without an includer, which is why the include in the last case is refused
// whatever its name.
TEST(PlayScriptParse, RefusesBadLinesWithTheirNumber) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"wait\n", "line 1: wait takes SECONDS"},
        {"wait 1\nwalk-to 3\n", "line 2: walk-to takes X Z [until PATH active|inactive]"},
        {"walk-to 1 2 until A/B shown\n", "line 1: walk-to takes X Z [until PATH active|inactive]"},
        {"press jump\n", "line 1: press takes interact, examine, close or back"},
        {"fly 1 2\n", "line 1: unknown command 'fly'"},
        {"expect Canvas/HUD visible\n", "line 1: expect takes PATH active|inactive|text \"...\", task "
                                        "\"...\", stored KEY N or attempt STATE"},
        {"expect stored levelAt one\n", "line 1: expect stored takes KEY N"},
        {"wait-until Canvas/HUD active\n", "line 1: wait-until takes PATH active|inactive SECONDS"},
        {"wait-until Canvas/HUD shown 3\n", "line 1: wait-until takes PATH active|inactive SECONDS"},
        {"dismiss\n", "line 1: dismiss takes PATH"},
        {"focus gone\n", "line 1: focus takes lost or back"},
        {"clock -3\n", "line 1: clock takes SECONDS"},
        {"expect attempt dancing\n",
         "line 1: expect attempt takes starting, playing, in-cut, paused, suspended, closing, failed, won"},
        {"wait 1\ninclude night-1.txt\n", "line 2: include needs a script read from a file"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parsePlayScript(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // Ten lines give eight commands, as the comment and the blank line yield none. The indexes
    // below count commands: 0 is the look-at with three numbers, 1 the look-at with a path.
    auto ok = parsePlayScript(
        "# comment\n\nlook-at 1 2 3\nlook-at House/Kitchen/Fridge\nexpect A/B text \"Hello there\"\n"
        "expect Levels/Night 1/Baby active\nexpect task \"- Feed the baby\"\n"
        "expect stored levelAt 2\nwait-until Levels/Night 1/Nap inactive 1.5\n"
        "walk-to 1 2 until Levels/Night 1/Fade active\n",
        &error);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(ok->commands.size(), 8u);
    EXPECT_EQ(ok->commands[1].path, "House/Kitchen/Fridge");
    EXPECT_EQ(ok->commands[2].text, "Hello there");
    // Paths may hold blanks.
    EXPECT_EQ(ok->commands[3].path, "Levels/Night 1/Baby");
    EXPECT_EQ(ok->commands[4].kind, PlayCommand::Kind::ExpectTask);
    EXPECT_EQ(ok->commands[4].text, "- Feed the baby");
    // For a stored key, path holds the key and number the value expected.
    EXPECT_EQ(ok->commands[5].path, "levelAt");
    EXPECT_EQ(ok->commands[5].number, 2);
    // The state waited for is part of the command's kind here, while walk-to keeps its until state
    // as a word in text.
    EXPECT_EQ(ok->commands[6].kind, PlayCommand::Kind::WaitUntilInactive);
    EXPECT_EQ(ok->commands[6].path, "Levels/Night 1/Nap");
    EXPECT_DOUBLE_EQ(ok->commands[6].seconds, 1.5);
    EXPECT_EQ(ok->commands[7].path, "Levels/Night 1/Fade");
    EXPECT_EQ(ok->commands[7].text, "active");
}

} // namespace
} // namespace nn::app

namespace nn::app {
namespace {

// press-ui and --press press as a player can: a button under a panel is not pressed, and the run says
// what covers it instead of passing on.
TEST_F(PlayScriptRun, ACoveredButtonIsAnErrorNamingWhatCoversIt) {
    // The two ways to press are given as whole argument lists, since one needs a script and the
    // other a time limit. Both press Play at 0.5 s.
    struct Case {
        const char* name;
        std::string args;
    };
    const std::string script = (dir / "covered.txt").string();
    std::ofstream(script) << "wait 0.5\npress-ui Canvas/Start/Play\n";
    for (const Case& c : {Case{"press-ui", "--play-script '" + script + "'"},
                          Case{"--press", "--seconds 2 --press Canvas/Start/Play@0.5"}}) {
        SCOPED_TRACE(c.name);
        // A new folder for each pass, so that nothing the first run saved can keep the question
        // from coming up in the second.
        platform::test::TempDir fresh;
        // A first run: the advert question is up over the start screen.
        GameRun r = runGame("--headless --scene 0 --data-dir '" + fresh.path().string() + "' " + c.args);
        EXPECT_EQ(r.exitCode, 3) << r.out;
        EXPECT_NE(r.out.find("'Canvas/Start/Play' is covered by 'Canvas/ConsentPanel'"), std::string::npos)
            << r.out;
    }
}

} // namespace
} // namespace nn::app
