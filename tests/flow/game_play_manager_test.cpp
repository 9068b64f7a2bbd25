/*
 * Drives the gameplay scene through its advert offers and hints by pressing buttons by path, with
 * a scripted ad network, so a test decides when an advert loads, earns or closes. A typical run
 * loads a night, lets the clock run out or presses for a hint, accepts or declines the offer, and
 * then reads panels, time scale, clock and analytics. Order matters: the level is set before the
 * load, the network finishes initializing before its loads are filled, and the reward is earned
 * before the video closes. Panels that hold the game set the time scale to 0, so ticks spent
 * behind them do not move the night's clock.
 */
#include "flow/game_play_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ads/tarn_ads_network.h"
#include "flow/game_manager.h"
#include "flow/scene_names.h"
#include "keys/persisted_keys.h"
#include "platform/core/ui.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::AdFormat;
using platform::AdsOnScreen;
using platform::Label;
using platform::RecordedAnalyticsEvent;

constexpr const char* kFailed = "Canvas/LevelFailed";
constexpr const char* kOffers = "Canvas/AdOffers";

// The real gameplay scene with its own ad manager, the network answering every load with an ad.
class OffersTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        world.store.setInt(keys::Sounds, 1);
    }
    // Starts the night and lets the intro pass, the adverts ready.
    void start(int level) {
        GameManager::currentLevel = level;
        world.load(scenes::kGameplayPosition);
        world.frames(1);
        // The frame after initialization gives the ad manager its chance to request loads;
        // fillLoads() can only answer requests that are already pending.
        world.ads.completeInitialize();
        world.frames(1);
        fillLoads();
        world.tick(4);
        gm = GameManager::instance;
        offers = GamePlayManager::Instance;
        // A failing ASSERT in a helper returns from the helper alone, so the test body would still
        // run on with these pointers null.
        ASSERT_NE(gm, nullptr);
        ASSERT_NE(offers, nullptr);
    }
    // Answers just the loads pending at the moment of the call, so a test can hold it back to keep
    // the video missing and call it later.
    void fillLoads() {
        for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded})
            for (platform::AdId ad : world.ads.loading(f))
                world.ads.fill(ad);
        world.frames(1);
    }
    // Leaves 0.01 s on the clock, so the next frame runs it out by the ordinary path instead of
    // calling the failure directly. Needs gm to be set.
    void timeOut() {
        gm->timestart = 0.01f;
        world.frames(1);
        ASSERT_TRUE(shown(kFailed));
    }
    bool press(const std::string& path) { return platform::pressButton(world.engine(), path); }
    // An active object under an inactive parent counts as not shown. The path has to exist, since
    // the result of at() is dereferenced unchecked.
    bool shown(const std::string& path) { return world.at(path)->activeInHierarchy(); }
    std::string text(const std::string& path) { return world.at(path)->get<Label>()->text; }
    bool videoUp() { return world.ads.onScreen().cover == AdsOnScreen::Cover::Rewarded; }
    // Earning comes before closing, because a video closed without it gives no reward. The two
    // frames afterwards let the reward reach the game before the test looks.
    void watchToTheEnd() {
        ASSERT_TRUE(videoUp());
        world.frames(1);
        world.ads.earn();
        world.ads.closeCover();
        world.frames(2);
    }
    std::vector<std::string> designEvents() {
        std::vector<std::string> ids;
        for (const auto& e : world.analytics.events)
            if (e.kind == "design") ids.push_back(e.id);
        return ids;
    }
    // Joins four fields with single spaces and keeps the order of logging. Tests compare whole
    // strings with ElementsAre, so an extra or repeated ad event fails them too.
    std::vector<std::string> adEvents() {
        std::vector<std::string> out;
        for (const auto& e : world.analytics.events)
            if (e.kind == "ad") out.push_back(e.action + " " + e.type + " " + e.network + " " + e.placement);
        return out;
    }
    bool logged(const std::string& id) {
        auto ids = designEvents();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    testing::TestWorld world;
    GameManager* gm = nullptr;
    GamePlayManager* offers = nullptr;
};

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kRewardGiven = "reward_received rewarded_video Zazoru Rozad Urar demo_scene 3";
constexpr const char* kFailedShow = "failed_show rewarded_video Zazoru Rozad Urar demo_scene 3";

TEST_F(OffersTest, SkippingTheNightLoadsTheNextOne) {
    start(3);
    timeOut();
    ASSERT_TRUE(press("Canvas/LevelFailed/SkipNight"));
    EXPECT_EQ(world.engine().timeScale(), 0);
    EXPECT_TRUE(shown("Canvas/AdOffers/ConfirmSkip"));
    // Counted before the video, so the one extra load further down can only come from the reward.
    const int loads = world.engine().sceneLoads();
    ASSERT_TRUE(press("Canvas/AdOffers/ConfirmSkip/Watch"));
    watchToTheEnd();

    EXPECT_EQ(GameManager::currentLevel, 4);
    EXPECT_EQ(world.engine().sceneLoads(), loads + 1);
    EXPECT_TRUE(logged("Skip Level Reward Given To User:skip level reward given to user:1"));
    EXPECT_THAT(adEvents(), ElementsAre(kRewardGiven));
    world.frames(1);
    EXPECT_EQ(world.store.getInt(keys::levelAt), 4) << "the new scene's start-up sets the mark";
}

TEST_F(OffersTest, MoreTimeAfterTheClockRanOutRestartsItFromTwoMinutes) {
    start(2);
    timeOut();
    ASSERT_TRUE(press("Canvas/LevelFailed/MoreTime"));
    EXPECT_EQ(world.engine().timeScale(), 0);
    ASSERT_TRUE(press("Canvas/AdOffers/ConfirmMoreTime/Watch"));
    watchToTheEnd();
    EXPECT_EQ(world.engine().timeScale(), 1) << "the clock runs again at once";
    EXPECT_FALSE(shown("Canvas/AdOffers/Rewarded"));
    // The popup comes a moment after the reward, not with it, which is why the time scale is 1
    // just before this tick and 0 after it.
    world.tick(1);
    EXPECT_TRUE(shown("Canvas/AdOffers/Rewarded"));
    EXPECT_FALSE(shown(kFailed));
    EXPECT_FALSE(shown("Canvas/AdOffers/ConfirmMoreTime"));
    EXPECT_TRUE(logged("Timer Reward Given To User:time reward given to user:1"));
    EXPECT_THAT(adEvents(), ElementsAre(kRewardGiven));

    // The game holds behind the popup: the two minutes start when the player closes it.
    EXPECT_EQ(world.engine().timeScale(), 0);
    // Ten seconds of ticks at time scale 0 take nothing off the 120 s.
    world.tick(10);
    EXPECT_NEAR(gm->timestart, 120, 0.1);
    ASSERT_TRUE(press("Canvas/AdOffers/Rewarded/Okay"));
    EXPECT_FALSE(shown("Canvas/AdOffers/Rewarded"));
    EXPECT_EQ(world.engine().timeScale(), 1);
    world.tick(10);
    EXPECT_NEAR(gm->timestart, 110, 0.1);
    // The clock stands slightly under 110 s: 109.9 s cut to whole seconds is 1 min 49 s, not 1 min
    // 50 s.
    EXPECT_EQ(text("Canvas/HUD/Timer"), "01:49");
}

TEST_F(OffersTest, DecliningAnOfferResumesPlay) {
    start(2);
    timeOut();
    // Both offers are declined in the same failed night, so the second pass also relies on the
    // first having left the failure panel up and its buttons usable.
    for (const char* offer : {"Canvas/LevelFailed/SkipNight", "Canvas/LevelFailed/MoreTime"}) {
        SCOPED_TRACE(offer);
        ASSERT_TRUE(press(offer));
        const std::string popup = std::string(offer).ends_with("SkipNight")
                                      ? "Canvas/AdOffers/ConfirmSkip"
                                      : "Canvas/AdOffers/ConfirmMoreTime";
        ASSERT_TRUE(press(popup + "/NotNow"));
        EXPECT_FALSE(shown(popup));
        EXPECT_EQ(world.engine().timeScale(), 1);
        EXPECT_TRUE(shown(kFailed));
    }
}

TEST_F(OffersTest, AcceptingOfflineShowsNoInternetForTwoSecondsOnceTheClockRuns) {
    start(2);
    timeOut();
    world.device.online = false;
    ASSERT_TRUE(press("Canvas/LevelFailed/MoreTime"));
    ASSERT_TRUE(press("Canvas/AdOffers/ConfirmMoreTime/Watch"));
    EXPECT_FALSE(videoUp());
    EXPECT_TRUE(shown("Canvas/AdOffers/NoInternet"));
    EXPECT_TRUE(shown("Canvas/AdOffers/ConfirmMoreTime"));

    world.tick(5); // the confirmation holds the clock at 0
    EXPECT_TRUE(shown("Canvas/AdOffers/NoInternet"));
    EXPECT_THAT(adEvents(), IsEmpty());
    ASSERT_TRUE(press("Canvas/AdOffers/ConfirmMoreTime/NotNow"));
    // The notice counts game time, which starts only now that the confirmation is gone: 1.9 s is
    // still inside the two seconds, and 0.2 s more makes 2.1 s. The failed_show event is logged at
    // the end of that wait, not at the press.
    world.tick(1.9);
    EXPECT_TRUE(shown("Canvas/AdOffers/NoInternet"));
    EXPECT_THAT(adEvents(), IsEmpty());
    world.tick(0.2);
    EXPECT_FALSE(shown("Canvas/AdOffers/NoInternet"));
    EXPECT_THAT(adEvents(), ElementsAre(kFailedShow));
}

TEST_F(OffersTest, WithNoVideoReadyTheOfferSaysSoAndStaysOpen) {
    // Repeats the steps of start() without fillLoads(), so no video is ready. offers stays null in
    // this test.
    GameManager::currentLevel = 2;
    world.load(scenes::kGameplayPosition);
    world.frames(1);
    world.ads.completeInitialize();
    world.tick(4); // nothing fills
    gm = GameManager::instance;
    timeOut();
    ASSERT_TRUE(press("Canvas/LevelFailed/MoreTime"));
    ASSERT_TRUE(press("Canvas/AdOffers/ConfirmMoreTime/Watch"));
    EXPECT_TRUE(shown("Canvas/AdOffers/NoAdAvailable"));
    EXPECT_TRUE(shown("Canvas/AdOffers/ConfirmMoreTime"));
    EXPECT_EQ(world.engine().timeScale(), 0);
    EXPECT_TRUE(logged("Rewarded Failed:reward failed:1"));
    // Here the event is logged at once, unlike the offline case, where it waits for the notice to
    // go.
    EXPECT_THAT(adEvents(), ElementsAre(kFailedShow));

    // Trying again once a video has loaded works.
    ASSERT_TRUE(press("Canvas/AdOffers/NoAdAvailable/Okay"));
    fillLoads();
    ASSERT_TRUE(press("Canvas/AdOffers/ConfirmMoreTime/Watch"));
    EXPECT_TRUE(videoUp());
}

TEST_F(OffersTest, ClosingTheVideoEarlyGivesNothing) {
    start(2);
    timeOut();
    ASSERT_TRUE(press("Canvas/LevelFailed/MoreTime"));
    ASSERT_TRUE(press("Canvas/AdOffers/ConfirmMoreTime/Watch"));
    world.frames(1);
    // Closed without earn(), so the offer stays open and the clock stays at exactly 0.
    world.ads.closeCover();
    world.tick(3);
    EXPECT_FALSE(shown("Canvas/AdOffers/Rewarded"));
    EXPECT_TRUE(shown("Canvas/AdOffers/ConfirmMoreTime"));
    EXPECT_EQ(world.engine().timeScale(), 0);
    EXPECT_THAT(adEvents(), IsEmpty());
    EXPECT_EQ(gm->timestart, 0);
}

TEST_F(OffersTest, AReloadWhileTheVideoIsUpDropsTheReward) {
    start(2);
    timeOut();
    ASSERT_TRUE(press("Canvas/LevelFailed/MoreTime"));
    ASSERT_TRUE(press("Canvas/AdOffers/ConfirmMoreTime/Watch"));
    world.frames(1);
    gm->RestartGame();
    // The reload has to happen before the reward is earned, so that the reward arrives for a scene
    // that is gone. From here gm belongs to the old scene, and the test reads
    // GameManager::instance instead.
    world.frames(1);
    world.ads.earn();
    world.ads.closeCover();
    world.tick(2);
    EXPECT_THAT(adEvents(), IsEmpty());
    EXPECT_FALSE(shown("Canvas/AdOffers/Rewarded"));
    // A more-time reward would have set the clock to about 120 s, so a value above 200 shows that
    // it did not reach the new night.
    EXPECT_GT(GameManager::instance->timestart, 200) << "the restarted night keeps its own clock";
    bool dropped = false;
    for (const auto& [level, line] : world.logged.lines())
        dropped = dropped || line.find("action is dropped") != std::string::npos;
    EXPECT_TRUE(dropped);
}

TEST_F(OffersTest, TheLastNightHasNoSkipOffer) {
    // Levels count from 0, so 8 is the ninth night and there is no next one to skip to.
    start(8);
    timeOut();
    EXPECT_FALSE(shown("Canvas/LevelFailed/SkipNight"));
    EXPECT_TRUE(shown("Canvas/LevelFailed/MoreTime"));
}

TEST_F(OffersTest, GoingToTheMenuEndsTheFreeHints) {
    start(1);
    gm->Menu();
    // Read before another frame runs, so Menu() itself has to clear the flag.
    EXPECT_FALSE(offers->watchad);
}

TEST_F(OffersTest, TheLevelCompletePanelAsksForAnInterstitialTheFirstTimeItShows) {
    start(2);
    gm->CompleteLevel();
    world.frames(1);
    EXPECT_EQ(world.ads.onScreen().cover, AdsOnScreen::Cover::Interstitial);
    EXPECT_EQ(TarnAdsNetwork::instance->adCounter, 2);
    world.ads.closeCover();
    // Hiding and showing the panel within one scene load must not ask again, so the counter stays
    // at 2.
    world.at("Canvas/LevelComplete")->setActive(false);
    world.frames(1);
    world.at("Canvas/LevelComplete")->setActive(true);
    world.frames(1);
    EXPECT_EQ(TarnAdsNetwork::instance->adCounter, 2);
}

// Hints: free ones first, then the offer.
class HintsTest : public OffersTest {
protected:
    static constexpr const char* kHint = "Canvas/HUD/HintButton";
    static constexpr const char* kTask = "Canvas/HUD/TaskLine";
};

TEST_F(HintsTest, EachLevelGrantsItsFreeHints) {
    for (auto [level, free] : {std::pair{3, "4"}, std::pair{4, "7"}}) {
        SCOPED_TRACE(level);
        // Each pass loads the scene again in the same world, and start() fetches gm and offers
        // anew.
        start(level);
        EXPECT_EQ(text("Canvas/HUD/HintButton/Count"), free);
    }
}

TEST_F(HintsTest, AFreeHintShowsTheTaskForFiveSecondsThenTheOfferOpens) {
    start(3);
    // Level 3 grants 4 free hints, and left is the count after each press: 3, 2, 1, 0. The waits
    // of 4.9 s and 0.2 s bracket the five seconds.
    for (int left = 3; left >= 0; --left) {
        SCOPED_TRACE(left);
        ASSERT_TRUE(press(kHint));
        EXPECT_TRUE(shown(kTask));
        EXPECT_EQ(text("Canvas/HUD/HintButton/Count"), std::to_string(left));
        world.tick(4.9);
        EXPECT_FALSE(press(kHint)) << "the button is unusable while the hint shows";
        EXPECT_TRUE(shown(kTask));
        world.tick(0.2);
        EXPECT_FALSE(shown(kTask));
    }
    EXPECT_FALSE(logged("Click on Hints Button:Click on Hints Button:1"));
    ASSERT_TRUE(press(kHint));
    EXPECT_FALSE(shown(kTask));
    EXPECT_TRUE(shown("Canvas/AdOffers/ConfirmHint"));
    EXPECT_EQ(world.engine().timeScale(), 0);
    EXPECT_EQ(text("Canvas/HUD/HintButton/Count"), "0");
    EXPECT_TRUE(logged("Click on Hints Button:Click on Hints Button:1"));
}

TEST_F(HintsTest, ARewardedHintShowsTheTaskAndEveryLaterPressOpensTheOffer) {
    start(4);
    // Uses up the free hints directly, so the first press already opens the offer.
    GameManager::hintcounter = 0;
    ASSERT_TRUE(press(kHint));
    ASSERT_TRUE(press("Canvas/AdOffers/ConfirmHint/Watch"));
    watchToTheEnd();
    EXPECT_TRUE(shown("Canvas/AdOffers/Rewarded"));
    EXPECT_FALSE(shown("Canvas/AdOffers/ConfirmHint"));
    EXPECT_FALSE(offers->watchad);
    EXPECT_TRUE(logged("Hint Reward Given To User:hint reward given to user:1"));
    EXPECT_THAT(adEvents(), ElementsAre(kRewardGiven));
    // The popup would cover the task: the game and the hint's 5 s wait for the player to close it.
    EXPECT_EQ(world.engine().timeScale(), 0);
    const float clock = gm->timestart;
    // Eight seconds would outlast the hint's five if its wait had already begun.
    world.tick(8);
    EXPECT_FALSE(shown(kTask));
    EXPECT_FLOAT_EQ(gm->timestart, clock);
    ASSERT_TRUE(press("Canvas/AdOffers/Rewarded/Okay"));
    EXPECT_EQ(world.engine().timeScale(), 1);
    EXPECT_TRUE(shown(kTask));
    world.tick(4.9);
    EXPECT_TRUE(shown(kTask));
    world.tick(0.2);
    EXPECT_FALSE(shown(kTask));

    // Even with free hints on the counter again, the offer comes first now.
    GameManager::hintcounter = 3;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(press(kHint));
        EXPECT_TRUE(shown("Canvas/AdOffers/ConfirmHint"));
        EXPECT_FALSE(shown(kTask));
        ASSERT_TRUE(press("Canvas/AdOffers/ConfirmHint/NotNow"));
    }
    // Opening and declining the offer twice spends none of the three hints.
    EXPECT_EQ(GameManager::hintcounter, 3);
}

} // namespace
} // namespace nn::game
