#include "platform/services/ads_sdk_stand_in.h"
#include "platform/services/settings.h"
#include "support/scripted_ads_sdk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace nn::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Subscribes an ad and writes down what it hears.
struct Heard {
    std::vector<std::string> notices;

    // The callbacks hold a pointer to this object, so it must outlive the subscription: an ad that
    // stays subscribed after its Heard is gone would write into freed memory. The name is copied
    // into each callback, so a temporary may be passed.
    AdHandlers handlers(const std::string& name) {
        AdHandlers h;
        h.loaded = [this, name] { notices.push_back(name + " loaded"); };
        h.failedToLoad = [this, name](const std::string& why) {
            notices.push_back(name + " failed: " + why);
        };
        h.opening = [this, name] { notices.push_back(name + " opening"); };
        h.closed = [this, name] { notices.push_back(name + " closed"); };
        // The reason text is dropped here, unlike for failedToLoad, so the tests don't depend on
        // its wording.
        h.failedToShow = [this, name](const std::string&) { notices.push_back(name + " failed to show"); };
        h.earnedReward = [this, name] { notices.push_back(name + " earned"); };
        return h;
    }
};

TEST(ScriptedAdsSdk, NoticesArriveOnlyFromPumpInTheOrderTheyArose) {
    ScriptedAdsSdk ads;
    Heard heard;
    bool initialized = false;
    ads.initialize([&] { initialized = true; });
    const AdId a = ads.create(AdFormat::Interstitial, "i1");
    const AdId b = ads.create(AdFormat::Rewarded, "r1");
    ads.subscribe(a, heard.handlers("a"));
    ads.subscribe(b, heard.handlers("b"));
    ads.load(a);
    ads.load(b);
    ads.completeInitialize();
    // b fails before a fills, the reverse of the order of loading, so the expected list shows that
    // notices follow the answers and not the requests.
    ads.fail(b);
    ads.fill(a);
    EXPECT_FALSE(initialized);

    ads.pump();
    EXPECT_TRUE(initialized);
    EXPECT_THAT(heard.notices, ElementsAre("b failed: no fill", "a loaded"));
}

TEST(ScriptedAdsSdk, AReloadFromAFailureNoticeWaitsForTheNextPump) {
    ScriptedAdsSdk ads;
    int failures = 0;
    const AdId ad = ads.create(AdFormat::Interstitial, "i1");
    AdHandlers h;
    h.failedToLoad = [&](const std::string&) {
        ++failures;
        // Each failure notice makes the next failure. A pump that ran until its queue was empty
        // would never return; it has to stop at the notices that were waiting when it began, which
        // gives one failure per pump.
        ads.load(ad);
        ads.fail(ad);
    };
    ads.subscribe(ad, h);
    ads.load(ad);
    ads.fail(ad);

    ads.pump();
    EXPECT_EQ(failures, 1);
    ads.pump();
    EXPECT_EQ(failures, 2);
}

TEST(ScriptedAdsSdk, UnsubscribedOrDestroyedAdsHearNothingEvenOfQueuedNotices) {
    ScriptedAdsSdk ads;
    Heard heard;
    const AdId a = ads.create(AdFormat::Interstitial, "i1");
    const AdId b = ads.create(AdFormat::Interstitial, "i2");
    ads.subscribe(a, heard.handlers("a"));
    ads.subscribe(b, heard.handlers("b"));
    ads.load(a);
    ads.load(b);
    ads.fill(a);
    ads.fill(b);
    // Both fills are already queued here. Ad a still exists but has no handlers, and b is gone
    // altogether; the pump must drop the notices of both.
    ads.unsubscribe(a);
    ads.destroy(b);
    ads.pump();
    EXPECT_THAT(heard.notices, IsEmpty());
    EXPECT_FALSE(ads.exists(b));
}

TEST(ScriptedAdsSdk, FullScreenAdsShowOnceAndOneAtATime) {
    ScriptedAdsSdk ads;
    Heard heard;
    const AdId i = ads.create(AdFormat::Interstitial, "i1");
    const AdId r = ads.create(AdFormat::Rewarded, "r1");
    ads.subscribe(i, heard.handlers("i"));
    ads.subscribe(r, heard.handlers("r"));
    ads.show(r); // not loaded
    ads.load(i);
    ads.load(r);
    ads.fill(i);
    ads.fill(r);
    ads.show(i);
    EXPECT_FALSE(ads.isLoaded(i)) << "is-loaded ends when the ad is shown";
    ads.show(r); // the interstitial covers the screen
    EXPECT_EQ(ads.onScreen().cover, AdsOnScreen::Cover::Interstitial);
    ads.closeCover();
    EXPECT_FALSE(ads.onScreen().covers());
    // The refused show above did not use up the rewarded ad, so it can be shown now without
    // another load.
    ads.show(r);
    ads.earn();
    ads.closeCover();
    // One pump delivers all nine notices, so refusals must be queued in line with the rest and not
    // reported from inside show.
    ads.pump();
    EXPECT_THAT(heard.notices,
                ElementsAre("r failed to show", "i loaded", "r loaded", "i opening", "r failed to show",
                            "i closed", "r opening", "r earned", "r closed"));
}

TEST(ScriptedAdsSdk, ABannerIsOnScreenOnceLoadedUnlessHidden) {
    ScriptedAdsSdk ads;
    const AdId banner = ads.create(AdFormat::Banner, "b1");
    ads.load(banner);
    // A load alone puts nothing on screen. The fill does so without any call to show, which for a
    // banner is needed only to undo hide.
    EXPECT_FALSE(ads.onScreen().banner);
    ads.fill(banner);
    EXPECT_TRUE(ads.onScreen().banner);
    EXPECT_EQ(ads.onScreen().bannerUnit, "b1");
    ads.hide(banner);
    EXPECT_FALSE(ads.onScreen().banner);
    // Hiding keeps the banner loaded, so it returns at once without a new load or fill.
    ads.show(banner);
    EXPECT_TRUE(ads.onScreen().banner);
    ads.destroy(banner);
    EXPECT_FALSE(ads.onScreen().banner);
}

// The stand-in network, as the settings file configures it.
class StandIn : public ::testing::Test {
protected:
    // The run times in the tests are chosen around these two values. This body runs after ads has
    // been built, and tests change settings later still, so the network must read them when it
    // needs them.
    StandIn() {
        settings.adLoadSeconds = 1;
        settings.adVideoSeconds = 6;
    }
    // Loads an ad of unit and runs the network until it answers; returns what it said.
    std::string loadOnce(const std::string& unit) {
        Heard heard;
        const AdId ad = ads.create(AdFormat::Interstitial, unit);
        ads.subscribe(ad, heard.handlers(unit));
        ads.load(ad);
        // Twenty steps of 0.1 make 2 seconds, twice the load latency, so a network that never
        // answers ends in "nothing" and not in an endless loop.
        for (int i = 0; i < 20 && heard.notices.empty(); ++i) {
            ads.advance(0.1);
            ads.pump();
        }
        // The ad must go before heard does, because ads lives on and its handlers point into this
        // local.
        ads.destroy(ad);
        return heard.notices.empty() ? "nothing" : heard.notices.front();
    }
    void run(double seconds) {
        // Ten-times-rounded steps need the small margin: nine additions of 0.1 give
        // 0.8999999999999999, so run(0.9) would otherwise take a tenth step and reach the full
        // second of latency.
        for (double t = 0; t < seconds - 1e-9; t += 0.1) {
            ads.advance(0.1);
            ads.pump();
        }
    }

    Settings settings;
    bool reachable = true;
    // Declared last because it is built from settings and calls back into reachable; both must
    // exist before it and outlive it.
    StandInAdNetwork ads{settings, [this] { return reachable; }};
};

TEST_F(StandIn, LoadsAnswerAfterTheLatencyAsTheSettingsSay) {
    settings.adFailingUnitIds = {"broken"};
    settings.adFillRates = {{"half", 0.5f}, {"never", 0.0f}};
    Heard heard;
    const AdId ad = ads.create(AdFormat::Interstitial, "good");
    ads.subscribe(ad, heard.handlers("good"));
    ads.load(ad);
    run(0.9);
    EXPECT_THAT(heard.notices, IsEmpty());
    run(0.2);
    EXPECT_THAT(heard.notices, ElementsAre("good loaded"));

    EXPECT_EQ(loadOnce("broken"), "broken failed: this unit identifier always fails");
    EXPECT_EQ(loadOnce("never"), "never failed: no fill");
    // A rate of 0.5 gives a fixed alternation that starts with a fill, not a random draw. loadOnce
    // makes a new ad each time, so the pattern has to carry over from one ad to the next.
    std::vector<std::string> half;
    for (int i = 0; i < 4; ++i)
        half.push_back(loadOnce("half"));
    EXPECT_THAT(half,
                ElementsAre("half loaded", "half failed: no fill", "half loaded", "half failed: no fill"));
    reachable = false;
    EXPECT_EQ(loadOnce("good"), "good failed: the ad network cannot be reached");
}

TEST_F(StandIn, InitializationAnswersAfterTheLatencyOnce) {
    int answers = 0;
    ads.initialize([&] { ++answers; });
    run(0.9);
    EXPECT_EQ(answers, 0);
    run(0.2);
    EXPECT_EQ(answers, 1);
    // Two more seconds would be time enough for a repeated answer to show.
    run(2);
    EXPECT_EQ(answers, 1);
}

TEST_F(StandIn, AnInterstitialClosesOnlyAfterThreeSeconds) {
    Heard heard;
    const AdId ad = ads.create(AdFormat::Interstitial, "i");
    ads.subscribe(ad, heard.handlers("i"));
    ads.load(ad);
    run(1.1);
    ads.show(ad);
    run(2.9);
    EXPECT_FALSE(ads.onScreen().closable());
    // Closing 2.9 seconds after the show is ignored: the cover stays and no notice arises. The
    // next 0.2 seconds bring it to 3.1, past the limit.
    ads.closeCover();
    EXPECT_TRUE(ads.onScreen().covers());
    run(0.2);
    EXPECT_TRUE(ads.onScreen().closable());
    ads.closeCover();
    ads.pump();
    EXPECT_FALSE(ads.onScreen().covers());
    EXPECT_THAT(heard.notices, ElementsAre("i loaded", "i opening", "i closed"));
}

TEST_F(StandIn, ARewardedVideoEarnsOnlyWhenPlayedToTheEnd) {
    for (bool watched : {true, false}) {
        SCOPED_TRACE(watched);
        Heard heard;
        const AdId ad = ads.create(AdFormat::Rewarded, "r");
        ads.subscribe(ad, heard.handlers("r"));
        ads.load(ad);
        run(1.1);
        ads.show(ad);
        EXPECT_TRUE(ads.onScreen().closable()) << "a video can be closed at any time";
        // The video lasts 6 seconds, so 6.1 plays it to the end and 5.8 stops just short. Closing
        // early still gives "closed", but without "earned".
        run(watched ? 6.1 : 5.8);
        EXPECT_EQ(ads.onScreen().rewardEarned, watched);
        ads.closeCover();
        ads.pump();
        if (watched)
            EXPECT_THAT(heard.notices, ElementsAre("r loaded", "r opening", "r earned", "r closed"));
        else
            EXPECT_THAT(heard.notices, ElementsAre("r loaded", "r opening", "r closed"));
        ads.destroy(ad);
    }
}

} // namespace
} // namespace nn::platform
