/*
 * Plays adverts through the real ad manager and screen while a scripted network decides when they
 * load, advance and pay out. SetUp loads a night of the game, lets the network initialise and
 * fills the adverts then loading, so both tests start with adverts ready. One test follows what
 * the banner, interstitial and rewarded parts show; the other checks that the game is frozen under
 * an interstitial and goes on after it closes.
 */
#include "platform/core/advert_screen.h"

#include <gtest/gtest.h>

#include "ads/tarn_ads_network.h"
#include "flow/game_manager.h"
#include "keys/persisted_keys.h"
#include "platform/core/audio.h"
#include "support/test_world.h"

namespace nn::platform {
namespace {

constexpr const char* kAd = "AdsManager/Advert/Ad";

// The house with its ad manager and the screen its adverts show on, the network scripted by hand.
class AdvertScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        // Stored before the scene loads, because the second test asserts that the music is audible
        // before it opens an advert.
        world.store.setInt(game::keys::Sounds, 1);
        world.store.setInt(game::keys::Music, 1);
        world.ads.setCloseDelay(AdFormat::Interstitial, 3);
        game::GameManager::currentLevel = 2;
        world.load(3);
        world.frames(1);
        // Adverts can be filled once they are loading, so initialisation gets a frame to take
        // effect before the lists are read.
        world.ads.completeInitialize();
        world.frames(1);
        for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded})
            for (AdId ad : world.ads.loading(f))
                world.ads.fill(ad);
        world.tick(4); // past the intro
    }
    bool shown(const std::string& path) { return world.at(path)->activeInHierarchy(); }
    std::string text(const std::string& path) { return world.at(path)->get<Label>()->text; }
    std::string sprite(const std::string& path) { return world.at(path)->get<Image>()->sprite; }
    // Time passes for the network as for the game.
    void run(double seconds) {
        // Each pass gives the network 0.1 s and the game six frames, the same time at 60 frames a
        // second. The 1e-9 absorbs rounding in the sum: ten additions of 0.1 stop just under 1,
        // which would otherwise cost run(1) an eleventh pass.
        for (double t = 0; t < seconds - 1e-9; t += 0.1) {
            world.ads.advanceCover(0.1);
            world.frames(6);
        }
    }

    testing::TestWorld world;
};

TEST_F(AdvertScreenTest, EachAdvertShowsItsPartWithANightOfTheGame) {
    EXPECT_TRUE(shown(std::string(kAd) + "/Banner")) << "the banner comes when it loads";
    EXPECT_FALSE(text(std::string(kAd) + "/Banner/Line").empty());
    // rfind with position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(sprite(std::string(kAd) + "/Banner/Picture").rfind("pictures/", 0), 0u);

    game::TarnAdsNetwork::instance->ShowInterstitial1();
    world.frames(1);
    EXPECT_TRUE(shown(std::string(kAd) + "/Interstitial"));
    EXPECT_FALSE(shown(std::string(kAd) + "/Rewarded"));
    EXPECT_EQ(text(std::string(kAd) + "/Interstitial/Countdown"), "Close in 3");
    const std::string picture = sprite(std::string(kAd) + "/Interstitial/Picture");
    EXPECT_NE(picture, sprite(std::string(kAd) + "/Banner/Picture")) << "each advert takes the next picture";
    // The 3 second close delay from SetUp is still running, so the press is refused; run(3.1)
    // passes it with one step to spare.
    EXPECT_FALSE(pressButton(world.engine(), std::string(kAd) + "/Interstitial/Close"));
    run(3.1);
    EXPECT_EQ(text(std::string(kAd) + "/Interstitial/Countdown"), "");
    EXPECT_TRUE(pressButton(world.engine(), std::string(kAd) + "/Interstitial/Close"));
    world.frames(2);
    EXPECT_FALSE(shown(std::string(kAd) + "/Interstitial"));

    game::TarnAdsNetwork::instance->ShowRewardedAd([] {}, [] {});
    world.frames(1);
    EXPECT_TRUE(shown(std::string(kAd) + "/Rewarded"));
    EXPECT_EQ(text(std::string(kAd) + "/Rewarded/Status"), "Reward in 8");
    run(4);
    // Four of the eight seconds have passed, so the bar is half full; the tolerance allows for a
    // frame or so of drift.
    EXPECT_NEAR(world.at(std::string(kAd) + "/Rewarded/Bar")->get<Image>()->fillAmount, 0.5f, 0.02f);
    EXPECT_EQ(text(std::string(kAd) + "/Rewarded/Status"), "Reward in 4");
    // The network grants the reward with 4 seconds still on the countdown, so the status must
    // follow the network and not the clock.
    world.ads.earn();
    world.frames(1);
    EXPECT_EQ(text(std::string(kAd) + "/Rewarded/Status"), "Reward earned");
}

TEST_F(AdvertScreenTest, UnderAnAdvertTheGameStandsStillHearsNothingAndTakesNoPresses) {
    game::GameManager* gm = game::GameManager::instance;
    auto* music = world.at("GameManager/Audio/Music")->get<SoundSource>();
    ASSERT_TRUE(music->audible());
    const float countdown = gm->timestart;
    const float musicAt = music->playbackTime();

    game::TarnAdsNetwork::instance->ShowInterstitial1();
    world.frames(1);
    // Read after the advert has had its first frame, so the later comparison can be exact.
    const double clock = world.engine().time().time;
    world.engine().input().setHeld(Action::Interact, true);
    run(3.1);
    EXPECT_EQ(world.engine().time().time, clock);
    EXPECT_EQ(gm->timestart, countdown);
    EXPECT_FALSE(music->audible()) << "even the music, which ignores the listener's pause";
    EXPECT_EQ(music->playbackTime(), musicAt);
    EXPECT_FALSE(world.engine().input().held(Action::Interact));
    EXPECT_FALSE(pressButton(world.engine(), "Canvas/PauseButton"));

    ASSERT_TRUE(pressButton(world.engine(), std::string(kAd) + "/Interstitial/Close"));
    world.frames(2);
    EXPECT_TRUE(music->audible());
    EXPECT_GT(world.engine().time().time, clock);
    EXPECT_TRUE(pressButton(world.engine(), "Canvas/PauseButton"));
}

} // namespace
} // namespace nn::platform
