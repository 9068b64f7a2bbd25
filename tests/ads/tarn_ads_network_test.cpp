/*
 * Drives the ad manager through a scripted ads SDK and checks which units it loads, which it shows
 * and when it tries again. A test adjusts the settings, calls start() to load the scene and, as a
 * rule, complete the initialization, then answers the waiting loads by hand and runs frames so the
 * manager can react. The manager's instance and ad ids are static, so the tests read them from the
 * class, while its counters come from the object start() returns. The later tests cover the pacing
 * between interstitials, which follows game time, whereas retries follow real time.
 */
#include "ads/tarn_ads_network.h"
#include "keys/persisted_keys.h"

#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/named_case.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::AdFormat;
using platform::AdsOnScreen;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Caller has no components; it serves as the owner of a rewarded action in the test that destroys
// it.
constexpr const char* kScene = R"({"name": "Ads", "objects": [
    {"name": "AdsManager", "components": [{"class": "TarnAdsNetwork"}]},
    {"name": "Caller"}]})";

class AdManagerTest : public ::testing::Test {
protected:
    // Each slot gets one unit whose name tells the slot, so a test can read from a unit name which
    // slot was used. A test that needs other settings must change them before start(), since the
    // scene loads there.
    void SetUp() override {
        world.settings.interstitialUnitIdsP1 = {"one-a"};
        world.settings.interstitialUnitIdsP2 = {"two-a"};
        world.settings.interstitialUnitIdsP3 = {"three-a"};
        world.addScene("Ads", kScene);
    }

    // Loads the scene; with initialize, the SDK answers the initialization.
    TarnAdsNetwork& start(bool initialize = true) {
        // The first frame runs before the SDK answers, so the manager has had its chance to ask
        // for initialization.
        world.load(0);
        world.frames(1);
        if (initialize) {
            world.ads.completeInitialize();
            world.frames(1);
        }
        return *TarnAdsNetwork::instance;
    }

    // The SDK answers every load now waiting: units in failing fail, the others fill.
    void answer(const std::set<std::string>& failing = {}) {
        // A unit in failing fails again on each request, since the match is by unit name and not
        // by ad id. The frame at the end lets the manager react, and a load it starts then waits
        // for the next call.
        for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded}) {
            for (platform::AdId ad : world.ads.loading(f)) {
                if (failing.count(world.ads.unitOf(ad)))
                    world.ads.fail(ad);
                else
                    world.ads.fill(ad);
            }
        }
        world.frames(1);
    }
    // Answers as above on every frame for this much run time.
    void answerFor(double seconds, const std::set<std::string>& failing = {}) {
        // The small slack keeps rounding in the summed frame times from costing one extra frame,
        // and with it one extra answer.
        double end = world.engine().time().realTime + seconds - 1e-9;
        while (world.engine().time().realTime < end)
            answer(failing);
    }

    // Picks the given units out of the history of interstitial loads, keeping order and repeats.
    // The history is never reset, so a later result contains the earlier one.
    std::vector<std::string> loadsOf(const std::vector<std::string>& ids) {
        std::vector<std::string> out;
        for (const std::string& unit : world.ads.loadedUnits(AdFormat::Interstitial)) {
            if (std::find(ids.begin(), ids.end(), unit) != ids.end()) out.push_back(unit);
        }
        return out;
    }

    testing::TestWorld world;
};

// Both lists are whole histories from the start of the test, not just what was added. In
// TwoIdsFirstFails, a fails and b fills, which gives a, b; once that ad closes the slot starts
// again at a, which gives a, b, a.
struct FallbackCase {
    const char* name;
    std::vector<std::string> ids;
    std::set<std::string> failing;
    std::vector<std::string> round;    // loads until the slot has an ad or the round failed
    std::vector<std::string> thenNext; // then after a shown ad closes, or after the wait
};
// GoogleTest calls this to print a parameter, so a failure shows the case's name.
void PrintTo(const FallbackCase& c, std::ostream* out) {
    *out << c.name;
}

class InterstitialFallback : public AdManagerTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(InterstitialFallback, TriesTheListInOrderThenStartsOverFromTheFirst) {
    const FallbackCase& c = GetParam();
    world.settings.interstitialUnitIdsP1 = c.ids;
    TarnAdsNetwork& ads = start();
    // Each frame answers one load of the slot, so half a second is ample for a round of three and
    // still far short of the 5 s wait before a second round.
    answerFor(0.5, c.failing);
    EXPECT_THAT(loadsOf(c.ids), ElementsAreArray(c.round));

    if (TarnAdsNetwork::interstitial1 && world.ads.isLoaded(TarnAdsNetwork::interstitial1)) {
        EXPECT_EQ(ads.interstitialCounterP1, 0) << "a slot that fell back starts from its first id again";
        ads.ShowInterstitial1();
        world.frames(1);
        // Nothing answers the load that follows the close, so exactly one id is added to the
        // history, even in cases where that id would fail.
        world.ads.closeCover();
        world.frames(2);
        EXPECT_THAT(loadsOf(c.ids), ElementsAreArray(c.thenNext)) << "the next ad loads from the first id";
        return;
    }
    // A whole round failed: the slot waits before the next one.
    EXPECT_TRUE(ads.roundRetryPending(1));
    // About 4.8 s have now passed since the round failed, just under the 5 s wait, so the history
    // must be unchanged.
    answerFor(4.3, c.failing);
    EXPECT_THAT(loadsOf(c.ids), ElementsAreArray(c.round));
    // This carries the time past 5 s and leaves room for the whole second round to fail. The wait
    // after that is 10 s, so no third round can slip in.
    answerFor(0.9, c.failing);
    EXPECT_THAT(loadsOf(c.ids), ElementsAreArray(c.thenNext));
}

// In the case with four ids, d is part of the filter too, so a request for it would show up in the
// history and fail the test.
INSTANTIATE_TEST_SUITE_P(
    AdManager, InterstitialFallback,
    ::testing::Values(
        FallbackCase{"OneIdFills", {"a"}, {}, {"a"}, {"a", "a"}},
        FallbackCase{"OneIdFails", {"a"}, {"a"}, {"a"}, {"a", "a"}},
        FallbackCase{"TwoIdsFirstFails", {"a", "b"}, {"a"}, {"a", "b"}, {"a", "b", "a"}},
        FallbackCase{"TwoIdsBothFail", {"a", "b"}, {"a", "b"}, {"a", "b"}, {"a", "b", "a", "b"}},
        FallbackCase{
            "ThreeIdsFirstTwoFail", {"a", "b", "c"}, {"a", "b"}, {"a", "b", "c"}, {"a", "b", "c", "a"}},
        FallbackCase{"ThreeIdsAllFail",
                     {"a", "b", "c"},
                     {"a", "b", "c"},
                     {"a", "b", "c"},
                     {"a", "b", "c", "a", "b", "c"}},
        FallbackCase{"OnlyTheFirstThreeOfFourAreTried",
                     {"a", "b", "c", "d"},
                     {"a", "b", "c", "d"},
                     {"a", "b", "c"},
                     {"a", "b", "c", "a", "b", "c"}}),
    nn::testing::caseName);

// The waits double from 5 s and stop growing at 60.
TEST_F(AdManagerTest, AFailingSlotWaitsLongerAfterEachRoundUntilALoadSucceeds) {
    TarnAdsNetwork& ads = start();
    std::vector<double> loadTimes;
    std::size_t seen = 0;
    // The five waits add up to 135 s, so 200 s is enough for the six loads needed to measure them.
    while (world.engine().time().realTime < 200) {
        answer({"one-a"});
        auto loads = loadsOf({"one-a"});
        // A longer history means a new round has begun. Each time is noted after the frame that
        // answer() runs, so the lag largely cancels out in the differences.
        if (loads.size() > seen) {
            seen = loads.size();
            loadTimes.push_back(world.engine().time().realTime);
        }
    }
    ASSERT_GE(loadTimes.size(), 6u);
    const double waits[] = {5, 10, 20, 40, 60};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(loadTimes[i + 1] - loadTimes[i], waits[i], 0.1) << "round " << i + 1;
    EXPECT_EQ(ads.roundDelay(1), 60);

    // The network recovers: one good load, and the next failed round waits 5 s again.
    answerFor(61);
    ASSERT_TRUE(world.ads.isLoaded(TarnAdsNetwork::interstitial1));
    EXPECT_EQ(ads.roundDelay(1), 5);
}

TEST_F(AdManagerTest, InGameRequestsAlternateBetweenSlotsOneAndTwo) {
    TarnAdsNetwork& ads = start();
    answer();
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        ads.ShowInterstitialInGame();
        // The unit's name is copied out while the ad is still up, before closeCover() ends it.
        shown.emplace_back(world.ads.onScreen().coverUnit);
        world.ads.closeCover();
        world.frames(1);
        answer(); // the closed slot loads its next ad
    }
    EXPECT_THAT(shown, ElementsAre("one-a", "two-a", "one-a"));
    EXPECT_THAT(loadsOf({"three-a"}), ElementsAre("three-a")) << "nothing shows slot 3";
}

// Slot 2 alone is filled, so the first request finds slot 1 still loading. It shows nothing,
// starts slot 1's load afresh and still passes the turn on: the counter goes to 2, and back to 1
// once slot 2 has shown.
TEST_F(AdManagerTest, AnInGameRequestWhileSlotOneLoadsRestartsItAndTheNextGoesToSlotTwo) {
    TarnAdsNetwork& ads = start();
    world.ads.fill(TarnAdsNetwork::interstitial2);
    world.frames(1);
    // Kept aside because the request below puts a new id in the static.
    const platform::AdId loading = TarnAdsNetwork::interstitial1;

    ads.ShowInterstitialInGame();
    EXPECT_FALSE(world.ads.onScreen().covers());
    EXPECT_FALSE(world.ads.exists(loading)) << "the load under way is replaced";
    EXPECT_THAT(loadsOf({"one-a"}), ElementsAre("one-a", "one-a"));
    EXPECT_EQ(ads.adCounter, 2);

    ads.ShowInterstitialInGame();
    EXPECT_EQ(world.ads.onScreen().coverUnit, "two-a");
    EXPECT_EQ(ads.adCounter, 1);
}

struct RewardedCase {
    const char* name;
    bool initialized;
    bool online;
    bool loaded;
    std::function<void(platform::ScriptedAdsSdk&)> player; // what happens once the video is up
    int successes;
    int failures;
    bool newLoad; // a new video is being loaded afterwards
};
void PrintTo(const RewardedCase& c, std::ostream* out) {
    *out << c.name;
}

class RewardedRequest : public AdManagerTest, public ::testing::WithParamInterface<RewardedCase> {};

// Closing the video early calls neither action, which is why both counts are 0 for that case.
TEST_P(RewardedRequest, CallsAtMostOneOfTheActions) {
    const RewardedCase& c = GetParam();
    world.device.online = c.online || !c.initialized; // offline only once initialized, when it matters
    TarnAdsNetwork& ads = start(c.initialized);
    if (c.loaded) answer();
    world.device.online = c.online;
    // Loads made by start() are already in the history, so growth from here on is what counts as a
    // new load.
    const std::size_t loadsBefore = world.ads.loadedUnits(AdFormat::Rewarded).size();

    int successes = 0, failures = 0;
    ads.ShowRewardedAd([&] { ++successes; }, [&] { ++failures; });
    // Taken before any frame runs, to tell a failure reported inside the call from one that
    // arrives later.
    const int failedAtOnce = failures;
    // With no video on screen there is nothing to play out, and those cases have a null player.
    if (world.ads.onScreen().cover == AdsOnScreen::Cover::Rewarded && c.player) {
        world.frames(1);
        c.player(world.ads);
    }
    world.frames(2);

    EXPECT_EQ(successes, c.successes);
    EXPECT_EQ(failures, c.failures);
    if (!c.loaded) {
        EXPECT_EQ(failedAtOnce, c.failures) << "no video ready: the fail action runs in the call";
    }
    EXPECT_EQ(world.ads.loadedUnits(AdFormat::Rewarded).size() > loadsBefore, c.newLoad);
}

INSTANTIATE_TEST_SUITE_P(
    AdManager, RewardedRequest,
    ::testing::Values(RewardedCase{"WatchedToTheEnd", true, true, true,
                                   [](platform::ScriptedAdsSdk& sdk) {
                                       // The reward comes before the close, as it must for
                                       // success: the ClosedEarly case closes without it and earns
                                       // nothing.
                                       sdk.earn();
                                       sdk.closeCover();
                                   },
                                   1, 0, true},
                      RewardedCase{"FailsToShow", true, true, true,
                                   [](platform::ScriptedAdsSdk& sdk) { sdk.failShow(); }, 0, 1, true},
                      RewardedCase{"ClosedEarly", true, true, true,
                                   [](platform::ScriptedAdsSdk& sdk) { sdk.closeCover(); }, 0, 0, true},
                      RewardedCase{"NoneLoadedYet", true, true, false, nullptr, 0, 1, true},
                      RewardedCase{"Offline", true, false, false, nullptr, 0, 1, false},
                      RewardedCase{"BeforeInitialization", false, true, false, nullptr, 0, 1, false}),
    nn::testing::caseName);

// The third argument ties the actions to an object. It is destroyed while the video is up, so the
// reward that follows must not run the action, and the stored action must be cleared as well.
TEST_F(AdManagerTest, ARewardedActionWhoseOwnerIsGoneIsDropped) {
    TarnAdsNetwork& ads = start();
    answer();
    platform::SceneObject* caller = world.at("Caller");
    int successes = 0;
    ads.ShowRewardedAd([&] { ++successes; }, [] {}, caller);
    world.frames(1);
    world.engine().destroy(caller);
    world.frames(1);
    world.ads.earn();
    world.ads.closeCover();
    world.frames(2);
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(ads.successAction);
}

// The last call to show or hide is remembered and applied whenever a banner is there to apply it
// to. An id of 0 means no banner has been requested yet.
TEST_F(AdManagerTest, TheBannerFollowsTheLastRequestEvenWhileLoading) {
    TarnAdsNetwork& ads = start(false);
    ads.HideBanner();
    ads.ShowBanner(); // before initialization only the wish changes
    EXPECT_EQ(ads.statusOfBanner, BannerStatus::Show);
    EXPECT_EQ(TarnAdsNetwork::bannerView, 0u);
    world.ads.completeInitialize();
    world.frames(1);
    ASSERT_NE(TarnAdsNetwork::bannerView, 0u) << "the completion steps request the banner";

    ads.HideBanner(); // still loading
    answer();
    EXPECT_FALSE(world.ads.onScreen().banner) << "hidden as soon as it loads";
    EXPECT_FALSE(TarnAdsNetwork::isBannerCreated);
    // The hidden banner was loaded already, so it appears within the call, with no frame or new
    // load in between.
    ads.ShowBanner();
    EXPECT_TRUE(world.ads.onScreen().banner);
}

TEST_F(AdManagerTest, InitializationStartsOnceAndCompletesOnce) {
    TarnAdsNetwork& ads = start(false);
    // The manager has already asked by itself when the scene loaded, so these are the second and
    // third requests, made while the first is unanswered.
    ads.InitializeAds();
    ads.InitializeAds();
    EXPECT_EQ(world.ads.initializeCalls(), 1);
    world.ads.completeInitialize();
    world.frames(1);
    ads.InitializeAds();
    EXPECT_EQ(world.ads.initializeCalls(), 1);
    EXPECT_TRUE(ads.initialized);
    // One entry per unit also proves that the repeated calls did not start the loads twice.
    EXPECT_THAT(world.ads.loadedUnits(AdFormat::Interstitial), ElementsAre("one-a", "two-a", "three-a"));
    EXPECT_THAT(world.ads.loadedUnits(AdFormat::Banner), ElementsAre("test-banner"));
    EXPECT_THAT(world.ads.loadedUnits(AdFormat::Rewarded), ElementsAre("test-rewarded"));
}

TEST_F(AdManagerTest, OfflineItRetriesEveryFiveRealSeconds) {
    world.device.online = false;
    TarnAdsNetwork& ads = start(false);
    // With the game clock stopped, a retry timed in game seconds would never come.
    world.engine().setTimeScale(0); // a popup froze the game clock
    ads.InitializeAds();            // a second caller adds no second retry
    // The two ticks sit either side of the 5 s mark, at 4.9 and 5.1. Coming back online at 4.9
    // does not hurry the retry.
    world.tick(4.9);
    world.device.online = true;
    EXPECT_EQ(world.ads.initializeCalls(), 0);
    // The flag is set while a retry is pending and is false again once the retry has reached the
    // SDK, so it does not mean that initialization is done.
    EXPECT_TRUE(ads.initializedCalled);
    world.tick(0.2);
    EXPECT_EQ(world.ads.initializeCalls(), 1);
    EXPECT_FALSE(ads.initializedCalled);
}

TEST_F(AdManagerTest, ASecondManagerIsDestroyedBeforeItDoesAnything) {
    TarnAdsNetwork& first = start();
    // The first manager outlives the reload, so for a moment there are two; the address, the
    // object count and the SDK call count together show that the newcomer left no trace.
    world.load(0); // a reloaded scene brings its own copy
    world.frames(2);
    EXPECT_EQ(TarnAdsNetwork::instance, &first);
    int managers = 0;
    world.engine().forEachObject(
        [&](platform::SceneObject& o) { managers += o.get<TarnAdsNetwork>() ? 1 : 0; });
    EXPECT_EQ(managers, 1);
    EXPECT_EQ(world.ads.initializeCalls(), 1);
    EXPECT_EQ(first.interstitialCounterP1, 0);
}

// An empty list logs one error and switches that slot off, while slots 1 and 3 go on loading.
// Showing the unused slot must not start a load either.
TEST_F(AdManagerTest, AnEmptyIdListIsRefusedAtStartUp) {
    world.settings.interstitialUnitIdsP2 = {};
    TarnAdsNetwork& ads = start();
    EXPECT_FALSE(ads.intersitial2Used);
    ASSERT_EQ(world.logged.errors().size(), 1u);
    EXPECT_THAT(world.logged.errors()[0], HasSubstr("slot 2"));
    ads.ShowInterstitial2();
    answer();
    EXPECT_THAT(world.ads.loadedUnits(AdFormat::Interstitial), ElementsAre("one-a", "three-a"));
}

TEST_F(AdManagerTest, RateUsOpensTheStorePageOfThePackage) {
    TarnAdsNetwork& ads = start();
    ads.RateUs();
    // An ampersand would add a parameter of its own to the store address, so this name is refused
    // with an error and the list of opened pages stays at one.
    ads.PackageName = "com.example&x=1";
    ads.RateUs();
    EXPECT_THAT(world.device.openedPages, ElementsAre("market://details?id=com.example.ninenights"));
    EXPECT_EQ(world.logged.errors().size(), 1u);
}

} // namespace
} // namespace nn::game

namespace nn::game {
namespace {

// The pacing every placement asks: a gap of play between interstitials, and a quiet start to a first run.
class InterstitialPacing : public AdManagerTest {
protected:
    // Plays on (time scale 1) until this much game time has passed since the scene loaded, the
    // network answering as it goes.
    void playTo(double gameSeconds) {
        // The target is a point on the game clock, not a length of time: playTo(130) after
        // playTo(121) plays 9 s. The loop would not end with the time scale at 0.
        while (world.engine().time().time + 1e-9 < gameSeconds)
            answer();
    }
    // A placement's request, as each makes it: the pacing first. Returns the unit shown, or "".
    std::string request(TarnAdsNetwork& ads) {
        // An empty result can mean that the pacing held the request back or that the slot had
        // nothing ready. The answer after the close refills the slot, so the next request is not
        // refused for want of an ad.
        std::string shown;
        if (ads.InterstitialDue()) ads.ShowInterstitialInGame();
        if (world.ads.onScreen().covers()) shown = std::string(world.ads.onScreen().coverUnit);
        world.ads.closeCover();
        answer();
        return shown;
    }
};

// The first ad shows close to 0 s, so at 60 s another 60 remain. The 200 s pause leaves that
// unchanged, 121 s is past the gap, and at 130 s only 9 s have passed since the second ad.
TEST_F(InterstitialPacing, TheGapIsPlayedTimeSinceTheLastOneShown) {
    world.settings.interstitialGapSeconds = 120;
    world.settings.interstitialFirstRunQuietSeconds = 300; // not a first run: the store has the answer
    TarnAdsNetwork& ads = start();
    answer();
    EXPECT_EQ(request(ads), "one-a");
    const int counter = ads.adCounter;
    playTo(60);
    EXPECT_EQ(request(ads), "") << "60 s after the last";
    EXPECT_EQ(ads.adCounter, counter) << "a request held back asks nothing of the slots";
    EXPECT_NEAR(ads.secondsUntilInterstitial(), 60, 0.1);
    // A long pause is no play.
    world.engine().setTimeScale(0);
    // answerFor() counts real time and so ends even with the game clock stopped, which playTo()
    // would not.
    answerFor(200);
    world.engine().setTimeScale(1);
    EXPECT_EQ(request(ads), "");
    playTo(121);
    EXPECT_EQ(request(ads), "two-a");
    playTo(130);
    EXPECT_EQ(request(ads), "");
}

TEST_F(InterstitialPacing, AFirstRunStartsQuietAndARequestThatShowsNothingLeavesTheGapOpen) {
    world.settings.interstitialGapSeconds = 120;
    world.settings.interstitialFirstRunQuietSeconds = 300;
    // An empty store makes this a first run. The answer is written after the scene has loaded, so
    // the manager starts without it and learns of it through ConsentChanged().
    world.store = platform::MemoryKeyValueStore(); // the advert question not yet answered
    TarnAdsNetwork& ads = start(false);
    world.store.setInt(keys::ConsentSet, 0);
    ads.ConsentChanged();
    world.ads.completeInitialize();
    answer();
    playTo(200);
    EXPECT_EQ(request(ads), "") << "within the first run's quiet start";
    playTo(300.5);
    // Slot 1 has nothing ready: no advert, and the next request may show one at once.
    world.ads.destroy(TarnAdsNetwork::interstitial1);
    TarnAdsNetwork::interstitial1 = 0;
    // The empty request uses up slot 1's turn but does not start the gap, so the next one goes to
    // slot 2 and shows at once. From then on the full 120 s count down, less the frame or so
    // already run.
    EXPECT_EQ(request(ads), "");
    EXPECT_EQ(request(ads), "two-a");
    EXPECT_GT(ads.secondsUntilInterstitial(), 119);
}

} // namespace
} // namespace nn::game
