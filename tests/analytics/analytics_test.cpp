/*
 * Checks how the static Analytics calls turn into SDK events, using a recording SDK that keeps
 * them in call order. Each test logs a few calls, then compares the fields or the colon-joined ids
 * of what was recorded.
 */
#include <gtest/gtest.h>

#include "analytics/analytics.h"
#include "platform/services/analytics_sdk.h"

namespace nn::game {
namespace {

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override { Analytics::attach(&sdk); }
    // Analytics is static and outlives the fixture, so it must let go of sdk before that member is
    // destroyed.
    void TearDown() override { Analytics::attach(nullptr); }
    platform::RecordingAnalyticsSdk sdk;
};

TEST_F(AnalyticsTest, ProgressionEventsCarryTheScoreAndADesignEvent) {
    Analytics::LogLevelStart(0);
    Analytics::LogLevelComplete(1);
    Analytics::LogLevelFail(2);
    ASSERT_EQ(sdk.events.size(), 6u);
    const char* statuses[] = {"start", "complete", "fail"};
    const char* ids[] = {"LevelStart:levelNumber:0", "LevelComplete:levelNumber:1",
                         "LevelFail:levelNumber:2"};
    for (int i = 0; i < 3; ++i) {
        // Each call records two events, the progression event first: level 2 gives entries 4 and
        // 5. Level numbers equal the loop index, so i is also the expected score.
        const auto& p = sdk.events[static_cast<std::size_t>(2 * i)];
        EXPECT_EQ(p.kind, "progression");
        EXPECT_EQ(p.status, statuses[i]);
        EXPECT_EQ(p.part1, "GamePlay");
        EXPECT_EQ(p.part2, "Level");
        EXPECT_EQ(p.score, i);
        EXPECT_EQ(sdk.events[static_cast<std::size_t>(2 * i + 1)].id, ids[i]);
    }
}

TEST_F(AnalyticsTest, DesignEventIds) {
    Analytics::LogScreen("Gameplay0");
    Analytics::LogScreen("");
    Analytics::LogEvent("Rewarded Failed", "reward failed", 1);
    Analytics::LogEvent("a", "b", 2.5f);
    Analytics::LogEvent("a", "b", -3);
    std::vector<std::string> ids;
    for (const auto& e : sdk.events)
        ids.push_back(e.id);
    // An empty screen name still keeps its colon, and values are written without padding: 1 stays
    // 1 and 2.5f becomes 2.5.
    EXPECT_EQ(ids, (std::vector<std::string>{"screenName:Gameplay0", "screenName:",
                                             "Rewarded Failed:reward failed:1", "a:b:2.5", "a:b:-3"}));
}

TEST_F(AnalyticsTest, RewardedVideoEventsNameTheSceneAndPlacement) {
    Analytics::rewardedVideoFailed("Zazoru Rozad Urar demo_scene", 3);
    Analytics::rewardGivenToUser("Zazoru Rozad Urar demo_scene", 3);
    ASSERT_EQ(sdk.events.size(), 2u);
    EXPECT_EQ(sdk.events[0].action, "failed_show");
    EXPECT_EQ(sdk.events[1].action, "reward_received");
    for (const auto& e : sdk.events) {
        EXPECT_EQ(e.type, "rewarded_video");
        // The scene name travels in the network field, and the placement number arrives as text.
        EXPECT_EQ(e.network, "Zazoru Rozad Urar demo_scene");
        EXPECT_EQ(e.placement, "3");
    }
}

} // namespace
} // namespace nn::game
