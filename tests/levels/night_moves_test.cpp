// Every night × every move a player makes around its steps, through the real game and the nights' own
// play scripts: a night's script with the move written in after one of its lines, played headless from a
// fresh data folder to its end. Pause and resume, then focus lost and back, at each step (in a cut, in
// the closing, in play); the time-out at each step in play, then the skip offer declined, more time
// watched, the night finished; focus lost and back in the intro. Each move checks the night's attempt,
// the clock, the HUD and controls and the panels as it goes; the run then checks the analytics events.

#include <filesystem>
#include <fstream>
#include <sstream>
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
using app::test::analyticsLines;
using nlohmann::json;

enum class Move { PauseThenFocus, TimeOutThenMoreTime, FocusInTheIntro };

// A moment of a night: after the given line of its script (its first occurrence from a given one), the
// attempt is in the given state.
struct Moment {
    int night;
    const char* after;
    int occurrence;
    const char* state;
};

// Each step of each night: where its contact has fired (in a cut, in the closing) or play goes on.
const Moment kMoments[] = {
    {1, "wait-until Canvas/Controls active", 1, "playing"},
    {1, "walk-to 91.2 157.3 until Levels/Night 1/Nap active", 1, "in-cut"},
    {1, "wait-until Levels/Night 1/Baby active", 1, "playing"},
    {1, "wait-until Canvas/StartPopup active 1", 1, "playing"},
    {1, "until Levels/Night 1/Fade/Black active", 1, "closing"},
    {1, "wait-until Levels/Night 1/LastAnim active", 1, "closing"},
    {2, "wait-until Canvas/Controls active", 1, "playing"},
    {2, "wait-until Levels/Night 2/Cut active", 1, "closing"},
    {3, "wait-until Canvas/Controls active", 1, "playing"},
    {3, "wait-until Canvas/StartPopup active 1", 1, "playing"},
    {3, "until Levels/Night 3/DiaperChange active", 1, "playing"},
    {3, "wait-until Levels/Night 3/Diaper active", 1, "playing"},
    {3, "until Levels/Night 3/Cut3 active", 1, "closing"},
    {4, "wait-until Canvas/Controls active", 1, "playing"},
    {4, "wait-until Canvas/StartPopup active 1", 1, "playing"},
    {4, "until Levels/Night 4/Horse corner active", 1, "playing"},
    {4, "wait-until Canvas/StartPopup active 1", 2, "playing"},
    {4, "wait-until House/Upstairs/North hall/Ball active", 1, "playing"},
    {4, "until Levels/Night 4/Cutscene active", 1, "closing"},
    {5, "wait-until Canvas/Controls active", 1, "playing"},
    {5, "wait-until Canvas/StartPopup active 1", 1, "playing"},
    {5, "until Levels/Night 5/Lightning active", 1, "playing"},
    {5, "wait-until Canvas/StartPopup active 2", 1, "playing"},
    {5, "until Canvas/Controls inactive", 1, "closing"},
    {5, "wait-until Levels/Night 5/Closing active", 1, "closing"},
    {6, "wait-until Canvas/Controls active", 1, "playing"},
    {6, "wait-until Canvas/StartPopup active 1", 1, "playing"},
    {6, "until Levels/Night 6/Kitchen locked active", 1, "playing"},
    {6, "wait-until Canvas/StartPopup inactive", 1, "playing"},
    {6, "wait-until Levels/Night 6/Closing active", 1, "closing"},
    {7, "wait-until Canvas/Controls active", 1, "playing"},
    {7, "wait-until Canvas/StartPopup active", 1, "playing"},
    {7, "wait-until Canvas/StartPopup inactive", 1, "playing"},
    {7, "until Levels/Night 7/Bath cut active", 1, "closing"},
    {8, "wait-until Canvas/Controls active", 1, "playing"},
    {8, "until Levels/Night 8/Kitchen lightning active", 1, "playing"},
    {8, "wait-until Levels/Night 8/Nap active", 1, "in-cut"},
    {8, "wait-until Levels/Night 8/Baby active", 1, "playing"},
    {8, "wait-until Canvas/StartPopup active 1", 1, "playing"},
    {8, "until Levels/Night 8/Fade/Black active", 1, "closing"},
    {8, "wait-until Levels/Night 8/Last anim active", 1, "closing"},
    {9, "wait-until Canvas/Controls active", 1, "playing"},
    {9, "wait-until Canvas/StartPopup active 1", 1, "playing"},
    {9, "wait-until Levels/Night 9/Study locked active", 1, "playing"},
    {9, "wait-until Levels/Night 9/Key active", 1, "playing"},
    {9, "wait-until Canvas/Fade active", 1, "in-cut"},
    {9, "wait-until Canvas/StartPopup inactive", 1, "playing"},
    {9, "until Levels/Night 9/Feeding cut active", 1, "closing"},
    {9, "wait-until Levels/Night 9/Final cut active", 1, "closing"},
};

struct MoveCase {
    std::string name;
    Moment at;
    Move move;
};

std::vector<MoveCase> cases() {
    std::vector<MoveCase> all;
    std::vector<int> seen(10, 0);
    for (const Moment& m : kMoments) {
        std::string at = "Night" + std::to_string(m.night) + "Step" + std::to_string(++seen[m.night]);
        all.push_back({at + "PauseThenFocus", m, Move::PauseThenFocus});
        // A closing contact came before the clock could run out: the night is won whatever the clock does.
        if (std::string(m.state) == "playing")
            all.push_back({at + "TimeOutThenMoreTime", m, Move::TimeOutThenMoreTime});
    }
    for (int night = 1; night <= 9; ++night)
        all.push_back({"Night" + std::to_string(night) + "FocusInTheIntro",
                       {night, "", 1, "starting"},
                       Move::FocusInTheIntro});
    return all;
}

// The HUD and the movement controls show in play only.
std::string hudAs(const std::string& state) {
    const char* shown = state == "playing" ? "active" : "inactive";
    return std::string("expect Canvas/Controls ") + shown + "\nexpect Canvas/HUD " + shown + "\n";
}

std::string clockAs(const std::string& state) {
    return state == "closing" ? "expect clock stopped 0.2\n" : "expect clock running 0.2\n";
}

std::string moveLines(const MoveCase& c) {
    const std::string s = c.at.state;
    const bool lastNight = c.at.night == 9;
    std::ostringstream out;
    out << "# the move\n";
    switch (c.move) {
    case Move::FocusInTheIntro:
        out << "wait 0.5\nfocus lost\nexpect attempt suspended\nexpect clock stopped 2\nfocus back\n"
               "expect attempt starting\nexpect Canvas/Pause inactive\n";
        break;
    case Move::PauseThenFocus:
        // Under a fade to black the pause button cannot be reached, by a click or by Escape: only the
        // phone's background can interrupt the night there.
        out << "expect attempt " << s << "\n";
        if (std::string(c.at.after).find("Fade") == std::string::npos) {
            out << "press-ui Canvas/PauseButton\nwait 0.05\n";
            if (lastNight) {
                // The last night's pause stops nothing and gives nothing back.
                out << "expect Canvas/PauseLastNight active\nexpect attempt " << s << "\n"
                    << "press-ui Canvas/PauseLastNight/Resume\nexpect Canvas/PauseLastNight inactive\n";
            } else {
                out << "expect attempt paused\nexpect Canvas/Pause active\n"
                    << hudAs("paused") << "expect clock stopped 0.5\n"
                    << "focus lost\nexpect attempt suspended\nfocus back\nexpect attempt paused\n"
                    << "press-ui Canvas/Pause/Resume\nexpect Canvas/Pause inactive\n";
            }
        }
        out << "expect attempt " << s << "\n" << hudAs(s);
        // Then the phone's background, wherever the night is.
        out << "focus lost\nexpect attempt suspended\nexpect clock stopped 0.5\nfocus back\n";
        if (lastNight) {
            out << "expect Canvas/PauseLastNight inactive\n";
        } else {
            out << "expect attempt paused\nexpect Canvas/Pause active\npress-ui Canvas/Pause/Resume\n";
        }
        out << "expect attempt " << s << "\n" << hudAs(s) << clockAs(s);
        break;
    case Move::TimeOutThenMoreTime:
        out << "expect attempt playing\nwait-until-timeout\nexpect attempt failed\n"
            << "expect Canvas/LevelFailed active\n"
            << hudAs("failed") << "expect Canvas/PauseButton inactive\nexpect clock stopped 0.3\n";
        if (!lastNight) {
            // The skip offer, asked and declined, with the phone's background under it.
            out << "press-ui Canvas/LevelFailed/SkipNight\nexpect Canvas/AdOffers/ConfirmSkip active\n"
                   "focus lost\nfocus back\nexpect Canvas/Pause inactive\nexpect attempt failed\n"
                   "press-ui Canvas/AdOffers/ConfirmSkip/NotNow\n";
        }
        out << "press-ui Canvas/LevelFailed/MoreTime\nexpect Canvas/AdOffers/ConfirmMoreTime active\n"
               "focus lost\nfocus back\nexpect Canvas/Pause inactive\n"
               "press-ui Canvas/AdOffers/ConfirmMoreTime/Watch\n"
               "wait-until AdsManager/Advert/Ad/Rewarded active 2\n"
               // Under the video, the background holds it where it was.
               "focus lost\nwait 2\nfocus back\nexpect Canvas/Pause inactive\n"
               "wait 1.5\npress-ui AdsManager/Advert/Ad/Rewarded/Close\n"
               "wait-until Canvas/AdOffers/Rewarded active 3\npress-ui Canvas/AdOffers/Rewarded/Okay\n"
               "expect Canvas/LevelFailed inactive\n";
        // A moment that the time-out interrupted is over: play is given back.
        out << "expect attempt playing\n" << hudAs("playing") << "expect clock running 0.2\n";
        break;
    }
    out << "# the night goes on\n";
    return out.str();
}

// The night's script with the move written in after the moment's line.
std::string scriptWithMove(const MoveCase& c, std::string* missing) {
    std::ifstream in(std::string(NINENIGHTS_TEST_FIXTURES) + "/play/night-" + std::to_string(c.at.night) +
                     ".txt");
    std::string out = "dismiss AdsManager/Advert/Ad/Interstitial/Close\n", line;
    int found = 0;
    bool placed = false;
    if (c.move == Move::FocusInTheIntro) {
        out += moveLines(c);
        placed = true;
    }
    while (std::getline(in, line)) {
        out += line + "\n";
        if (!placed && line.rfind('#', 0) != 0 && line.find(c.at.after) != std::string::npos &&
            ++found == c.at.occurrence) {
            out += moveLines(c);
            placed = true;
        }
    }
    if (!placed) *missing = c.at.after;
    return out;
}

class NightMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(NightMove, TheNightStillEndsAsItShould) {
    const MoveCase& c = GetParam();
    platform::test::TempDir temp;
    const fs::path dir = temp.path();
    std::string missing;
    const std::string script = scriptWithMove(c, &missing);
    ASSERT_TRUE(missing.empty()) << "night-" << c.at.night << ".txt has no line with \"" << missing << "\"";
    std::ofstream(dir / "moves.txt") << script;
    // A short video, so that the more-time offer plays out in a second.
    std::ofstream(dir / "settings.json") << R"({"adVideoSeconds": 1})";
    app::test::GameRun r = app::test::runGame(
        "--headless --online yes --ad-consent yes --scene 3 --level " + std::to_string(c.at.night - 1) +
        " --data-dir '" + dir.string() + "' --play-script '" + (dir / "moves.txt").string() +
        "' --dump-state '" + (dir / "state.json").string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out;

    std::ifstream in(dir / "state.json");
    json state = json::parse(in);
    const bool lastNight = c.at.night == 9;
    EXPECT_EQ(state["store"]["levelAt"], lastNight ? 8 : c.at.night);

    int starts = 0, completions = 0, failures = 0, rewards = 0, adverts = 0;
    for (const json& e : analyticsLines(dir / "analytics.jsonl")) {
        if (e["kind"] == "ad") {
            rewards += e["action"] == "reward_received";
            adverts += e["action"] != "reward_received";
        }
        if (e["kind"] != "design") continue;
        const std::string id = e["id"];
        starts += id.rfind("LevelStart", 0) == 0;
        completions += id.rfind("LevelComplete", 0) == 0;
        failures += id.rfind("LevelFail", 0) == 0;
    }
    const bool timedOut = c.move == Move::TimeOutThenMoreTime;
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(completions, lastNight ? 0 : 1);
    EXPECT_EQ(failures, timedOut ? 1 : 0);
    EXPECT_EQ(rewards, timedOut ? 1 : 0);
    EXPECT_EQ(adverts, 0) << "no advert event but the reward";

    // Interstitials asked for: the pause button's and the level-complete panel's, none for a focus change.
    int asked = 0;
    std::ifstream log(dir / "ninenights.log");
    for (std::string line; std::getline(log, line);)
        asked += line.find("ads: in-game interstitial requested") != std::string::npos;
    const bool paused = c.move == Move::PauseThenFocus && !lastNight;
    EXPECT_LE(asked, (paused ? 1 : 0) + (lastNight ? 0 : 1));
}

INSTANTIATE_TEST_SUITE_P(EveryNight, NightMove, ::testing::ValuesIn(cases()), nn::testing::caseName);

} // namespace
} // namespace nn::game
