// The whole game played by its script from the main menu of a first run, and a run killed between two
// nights that the next run continues.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/run_game.h"
#include "keys/persisted_keys.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"
#include "support/temp_dir.h"

namespace nn::game {
namespace {

namespace fs = std::filesystem;
using app::test::GameRun;
using app::test::runGame;
using nlohmann::json;

// NINENIGHTS_TEST_FIXTURES comes from the build and must expand to a string literal, since it is
// used here as one.
const fs::path kPlay = fs::path(NINENIGHTS_TEST_FIXTURES) / "play";

struct Events {
    // Level numbers in the order the events were logged, duplicates kept, so a night started twice
    // shows twice.
    std::vector<int> starts, completions;
    int failures = 0;
};

// Reads a log that holds one JSON object on each line and sorts the level events out of it. A file
// that cannot be opened gives empty lists, which the callers' checks on the starts then turn down;
// a malformed line throws out of json::parse and fails the test.
Events levelEvents(const fs::path& file) {
    Events out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        json e = json::parse(line);
        // On an object without "kind" this lookup yields null, which differs from "design", so the
        // line is passed over rather than failing.
        if (e["kind"] != "design") continue;
        const std::string id = e["id"];
        // The number follows the prefix directly: "LevelStart:levelNumber:3" leaves "3" for stoi.
        // rfind with position 0 only tries the beginning of the id, so it works as a starts-with
        // test.
        const std::string start = "LevelStart:levelNumber:", complete = "LevelComplete:levelNumber:";
        if (id.rfind(start, 0) == 0) out.starts.push_back(std::stoi(id.substr(start.size())));
        if (id.rfind(complete, 0) == 0) out.completions.push_back(std::stoi(id.substr(complete.size())));
        // Matches any id that begins with LevelFail, whatever follows, and adds the bool as 0 or
        // 1.
        out.failures += id.rfind("LevelFail", 0) == 0;
    }
    return out;
}

// Builds one command string, so the paths are quoted to survive spaces. The state dump goes into
// the data folder itself, where the tests read it back after the run.
std::string args(const fs::path& dir, const fs::path& script) {
    return "--headless --scene 0 --data-dir '" + dir.string() + "' --play-script '" + script.string() +
           "' --dump-state '" + (dir / "state.json").string() + "'";
}

TEST(Playthrough, FromTheMenuThroughTheNineNightsToTheGameEndedPanelAndBackIntoANightChosen) {
    platform::test::TempDir temp;
    GameRun r = runGame(args(temp.path(), kPlay / "playthrough.txt"));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    // A zero exit code is not enough: the output must also be free of the words "play script".
    EXPECT_EQ(r.out.find("play script"), std::string::npos) << r.out;

    std::ifstream in(temp / "state.json");
    json state = json::parse(in);
    // Back in the menu after the ending, the fifth night's button started the fifth night.
    EXPECT_EQ(state["scene"]["name"], "Zazoru Rozad Urar demo_scene");
    EXPECT_EQ(state["store"]["EndingSeen"], 1);
    // Nights count from 0 here, so the fifth night is 4.
    EXPECT_EQ(state["store"]["levelAt"], 4);
    EXPECT_EQ(state["GameManager"]["currentLevel"], 4);

    Events e = levelEvents(temp / "analytics.jsonl");
    // Nine starts, 0 to 8, for the game played through, then a 4 for the night picked from the
    // menu afterwards.
    EXPECT_EQ(e.starts, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 4}));
    // Nine nights are played but eight completions are expected, 1 to 8 and no 9.
    EXPECT_EQ(e.completions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(e.failures, 0);
}

// Plays the first three nights and stays at the third one's level-complete panel, where it is killed.
const char* kFirstThree = R"(dismiss AdsManager/Advert/Ad/Interstitial/Close
dismiss Canvas/RateUsPopup/Later
wait-until Canvas/ConsentPanel active 5
press-ui Canvas/ConsentPanel/Accept
wait-until Canvas/PolicyPanel active 5
press-ui Canvas/PolicyPanel/Accept
press-ui Canvas/Start/Play
wait-until Canvas/Page1 active 2
press-ui Canvas/Page1/Night 1
wait-until GameManager active 30
include night-1.txt
wait 0.5
press-ui Canvas/LevelComplete/Nextt1
include night-2.txt
wait 0.5
press-ui Canvas/LevelComplete/Nextt1
include night-3.txt
wait 100000
)";

// The next run: no first-run panels; Play starts the stored night, and the rest of the game follows.
const char* kTheRest = R"(dismiss AdsManager/Advert/Ad/Interstitial/Close
dismiss Canvas/RateUsPopup/Later
wait-until Canvas/Start active 5
expect Canvas/ConsentPanel inactive
expect Canvas/PolicyPanel inactive
press-ui Canvas/Start/Play
wait-until Canvas/Page1 active 2
press-ui Canvas/Page1/Night 1
wait-until GameManager active 30
include night-4.txt
wait 0.5
press-ui Canvas/LevelComplete/Nextt1
include night-5.txt
wait 0.5
press-ui Canvas/LevelComplete/Nextt1
include night-6.txt
wait 0.5
press-ui Canvas/LevelComplete/Nextt1
include night-7.txt
wait 0.5
press-ui Canvas/LevelComplete/Nextt1
include night-8.txt
wait 0.5
press-ui Canvas/LevelComplete/Nextt1
include night-9.txt
expect Canvas/GameEnded active
)";

// Opens the store anew on each call, so it can be polled while another process writes it. It
// returns -1 when the store cannot be opened, a value no stored night has.
int storedLevelAt(const fs::path& dir) {
    platform::Log log;
    auto store = platform::SqliteKeyValueStore::open(dir / "progress.sqlite", log);
    return store ? store->getInt(keys::levelAt) : -1;
}

TEST(Playthrough, AKillBetweenTwoNightsIsContinuedFromTheStoredNightWithNothingLost) {
    platform::test::TempDir temp;
    // The scripts below include the night files by bare name, so copies are put in the folder the
    // scripts are written to.
    for (int night = 1; night <= 9; ++night) {
        std::string name = "night-" + std::to_string(night) + ".txt";
        fs::copy_file(kPlay / name, temp / name);
    }
    platform::test::writeFile(temp / "first.txt", kFirstThree);
    platform::test::writeFile(temp / "rest.txt", kTheRest);

    pid_t child = ::fork();
    // The test must stop here on a failed fork: the -1 would otherwise reach kill below, where it
    // addresses every process the user may signal.
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string dir = temp.path().string(), script = (temp / "first.txt").string();
        // The c_str pointers stay valid up to execv because both strings live in this block. The
        // run length of 1000000 is ten times the script's closing wait of 100000, so the child is
        // still there to be killed.
        const char* argv[] = {NINENIGHTS_BINARY, "--headless",   "--scene",    "0",
                              "--seconds",       "1000000",      "--data-dir", dir.c_str(),
                              "--play-script",   script.c_str(), nullptr};
        // Silences the child's output. If execv fails, _exit leaves without running the exit
        // handlers or flushing the stdio buffers copied from the test process.
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execv(NINENIGHTS_BINARY, const_cast<char* const*>(argv));
        ::_exit(127);
    }
    // The third night is won once its completion has raised the progress mark.
    int mark = -1;
    // Gives up after 600 sleeps of 50 ms, about 30 seconds, so a child that never gets there fails
    // the test instead of hanging it.
    for (int i = 0; i < 600 && mark != 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        mark = storedLevelAt(temp.path());
    }
    ::kill(child, SIGKILL);
    // Reaping the child here means the second run never shares the data folder with a living first
    // one. Both assertions wait until after this, so a failed one leaves no process behind.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(mark, 3) << "the first run did not finish the third night";
    // A child that had already ended by itself would report an exit here, not a signal, and the
    // test would not have shown a kill at all.
    ASSERT_TRUE(WIFSIGNALED(status)) << "killed, not ended";

    GameRun r = runGame(args(temp.path(), temp / "rest.txt"));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("play script"), std::string::npos) << r.out;
    std::ifstream in(temp / "state.json");
    json state = json::parse(in);
    // The ninth night, counted from 0, is the last one stored.
    EXPECT_EQ(state["store"]["levelAt"], 8);
    for (const char* key : {"FirstTime", "ConsentSet", "Sounds", "Music", "VibrateMode"})
        EXPECT_EQ(state["store"][key], 1) << key << " survives the kill";
    Events e = levelEvents(temp / "analytics.jsonl");
    ASSERT_FALSE(e.starts.empty());
    EXPECT_EQ(e.starts.back(), 8);
    EXPECT_EQ(e.failures, 0);
    // The second run begins at the fourth night.
    std::vector<int> second(e.starts.end() - 6, e.starts.end());
    // Only the last six starts are compared, one for each of the nights 4 to 9, so starts logged
    // by the first run ahead of them do not matter.
    EXPECT_EQ(second, (std::vector<int>{3, 4, 5, 6, 7, 8}));
}

} // namespace
} // namespace nn::game
