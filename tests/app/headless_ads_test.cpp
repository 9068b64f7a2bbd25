// The stand-in ad network in the real binary: a night runs out, the player takes the more-time offer,
// watches the video to its end, closes it and the reward popup, and plays on.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/run_game.h"
#include "support/temp_dir.h"

namespace nn::app {
namespace {

using nlohmann::json;
using test::GameRun;
using test::runGame;
using ::testing::HasSubstr;

TEST(HeadlessAdverts, MoreTimeThroughTheStandInNetworkPlaysOnWithTheRewardReported) {
    platform::test::TempDir temp;
    const std::filesystem::path dir = temp.path();
    std::ofstream(dir / "settings.json") << R"({"adVideoSeconds": 8})";
    // Night 8 runs out at 200 s; the video covers the screen from 206 s to 215 s.
    GameRun r = runGame(
        "--headless --online yes --ad-consent yes --scene 3 --level 7 --seconds 240 --trace --data-dir '" +
        dir.string() + "' --dump-state '" + (dir / "state.json").string() +
        "' --press Canvas/LevelFailed/MoreTime@205 --press Canvas/AdOffers/ConfirmMoreTime/Watch@206"
        " --press AdsManager/Advert/Ad/Rewarded/Close@215 --press Canvas/AdOffers/Rewarded/Okay@220");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("[206.00s] advert: rewarded video test-rewarded covers the screen"));
    EXPECT_THAT(r.out, HasSubstr("[214.00s] advert: the video played to the end"));
    EXPECT_THAT(r.out, HasSubstr("[215.00s] advert: closed"));
    EXPECT_THAT(r.out, HasSubstr("hidden Canvas/LevelFailed"));

    std::ifstream in(dir / "state.json");
    json state = json::parse(in);
    // The game stood still from the offer (205 s) until the advert closed; the clock was refilled 1 s
    // after that, under the reward popup, and ran from its closing (220 s).
    EXPECT_NEAR(state["time"]["game"].get<double>(), 226, 0.05);
    EXPECT_NEAR(state["GameManager"]["countdown"].get<double>(), 120 - (240 - 220), 0.1);

    std::vector<json> rewards;
    std::ifstream events(dir / "analytics.jsonl");
    for (std::string line; std::getline(events, line);) {
        json e = json::parse(line);
        if (e["kind"] == "ad") rewards.push_back(e);
    }
    ASSERT_EQ(rewards.size(), 1u);
    EXPECT_EQ(rewards[0]["action"], "reward_received");
    EXPECT_EQ(rewards[0]["type"], "rewarded_video");
    EXPECT_EQ(rewards[0]["network"], "Zazoru Rozad Urar demo_scene");
    EXPECT_EQ(rewards[0]["placement"], "3");
}

// A unit id is outside text: the trace prints it with its control characters escaped, as the log does, so
// it cannot forge a line or clear the terminal.
TEST(HeadlessAdverts, TheTraceEscapesAUnitIdsControlCharacters) {
    platform::test::TempDir temp;
    const std::filesystem::path dir = temp.path();
    std::ofstream(dir / "settings.json") << R"({"rewardedUnitId": "rw\u001b[2J\nforged: line"})";
    GameRun r = runGame(
        "--headless --online yes --ad-consent yes --scene 3 --level 7 --seconds 207 --trace --data-dir '" +
        dir.string() +
        "' --press Canvas/LevelFailed/MoreTime@205 --press Canvas/AdOffers/ConfirmMoreTime/Watch@206");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("advert: rewarded video rw\\x1b[2J\\nforged: line covers the screen\n"));
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find("\nforged"), std::string::npos);
}

} // namespace
} // namespace nn::app
