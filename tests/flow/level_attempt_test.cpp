// The night's attempt through the real gameplay scene: the moves a player makes that used to break a
// night (time-out before the closing contact, pause in a cut or a closing, focus loss anywhere) and what
// each gives back.

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "flow/game_play_manager.h"
#include "flow/level_attempt.h"
#include "levels/night_fixture.h"
#include "platform/core/ui.h"
#include "platform/physics/character.h"

namespace nn::game {

void PrintTo(LevelAttempt::State s, std::ostream* os) {
    *os << LevelAttempt::name(s);
}

namespace {

using platform::AdFormat;
using State = LevelAttempt::State;

class Attempt : public test::NightFixture {
protected:
    // The night at the level index, with adverts ready, up to the hand-over.
    void play(int level) {
        world.useGameScenes();
        world.store.setInt(keys::Sounds, 1);
        world.store.setInt(keys::Music, 1);
        GameManager::currentLevel = level;
        world.load(3);
        gm = GameManager::instance;
        ASSERT_NE(gm, nullptr);
        world.frames(1);
        world.ads.completeInitialize();
        world.frames(1);
        for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded})
            for (platform::AdId ad : world.ads.loading(f))
                world.ads.fill(ad);
        world.tick(level == 0 ? 7.2 : 3.2);
        ASSERT_EQ(state(), State::Playing);
    }
    State state() { return gm->attempt().state(); }
    bool press(const std::string& path) { return platform::pressButton(world.engine(), path); }
    bool moves() { return at("Player")->get<platform::FirstPersonController>()->movementEnabled; }
    bool hudShown() { return active("Canvas/HUD") && active("Canvas/Controls"); }
    bool aimShown() { return at("KelInteractionManager/UI/Reticle")->get<platform::Image>()->enabled(); }
    void timeOut() {
        gm->timestart = 0.01f;
        world.frames(2);
        ASSERT_EQ(state(), State::Failed);
    }
    // The more-time reward as the offer grants it once its video has played, and its popup closed.
    void moreTime() {
        GamePlayManager::Instance->Successcontinue();
        world.tick(1.1);
        if (active("Canvas/AdOffers/Rewarded")) {
            ASSERT_TRUE(press("Canvas/AdOffers/Rewarded/Okay"));
        }
        world.frames(1);
    }
    int events(const char* status) {
        int n = 0;
        for (const auto& e : world.analytics.events)
            n += e.kind == "progression" && e.status == status;
        return n;
    }
    int logged(const std::string& text) {
        int n = 0;
        for (const auto& [level, line] : world.logged.lines())
            n += line == text;
        return n;
    }
    int adverts() { return logged("ads: in-game interstitial requested") + logged("ads: banner requested"); }
    // The pause button, and the interstitial it asks for closed.
    void pause() {
        ASSERT_TRUE(press("Canvas/PauseButton"));
        world.frames(1);
        if (world.ads.onScreen().covers()) world.ads.closeCover();
        world.frames(1);
        ASSERT_EQ(state(), State::Paused);
    }

    // Night 1's steps, without walking there.
    void feed() { bringFeederTo("Levels/Night 1/Feeding"); }
    void nap() {
        feed();
        world.tick(3.6);
        putDownIn("Levels/Night 1/Baby", "Levels/Night 1/Nap");
        ASSERT_EQ(popup(), "Take some rest downstairs.");
    }
};

// Row 1: the clock runs out, the player walks on into the closing volume, takes more time.
TEST_F(Attempt, AClosingContactAfterTheTimeOutIsRefusedAndMoreTimeLeavesANightThatCanBeWon) {
    play(0);
    nap();
    world.tick(2.1);
    timeOut();
    EXPECT_TRUE(active("Canvas/LevelFailed"));
    EXPECT_FALSE(hudShown());
    EXPECT_FALSE(moves());

    standIn("Levels/Night 1/Sofa");
    EXPECT_TRUE(armed("Levels/Night 1/Sofa")) << "the refused contact leaves the volume armed";
    EXPECT_FALSE(active("Levels/Night 1/Fade/Black"));
    EXPECT_EQ(state(), State::Failed);

    // More time: the player still stands on the sofa, and the night closes from there.
    moreTime();
    EXPECT_FALSE(active("Canvas/LevelFailed"));
    EXPECT_EQ(state(), State::Closing);
    EXPECT_TRUE(active("Levels/Night 1/Fade/Black"));
    float clock = gm->timestart;
    world.tick(3.1);
    EXPECT_EQ(state(), State::Won);
    EXPECT_TRUE(active("Canvas/LevelComplete"));
    EXPECT_FLOAT_EQ(gm->timestart, clock) << "the closing stopped the clock";
    EXPECT_EQ(events("complete"), 1);
    EXPECT_EQ(events("fail"), 1);
}

// More time elsewhere gives play back: the HUD, the controls, the aiming dot, a running clock.
TEST_F(Attempt, MoreTimeAwayFromAnyStepGivesPlayBack) {
    play(0);
    nap();
    world.tick(2.1);
    timeOut();
    moreTime();
    EXPECT_EQ(state(), State::Playing);
    EXPECT_TRUE(hudShown());
    EXPECT_TRUE(moves());
    EXPECT_TRUE(aimShown());
    float clock = gm->timestart;
    EXPECT_GT(clock, 118);
    world.tick(1);
    EXPECT_LT(gm->timestart, clock) << "the clock runs again";
    standIn("Levels/Night 1/Sofa");
    EXPECT_EQ(state(), State::Closing);
}

// Row 4: behind the failure panel nobody moves and no step fires, until more time.
TEST_F(Attempt, AfterTheTimeOutNobodyMovesAndNoStepFires) {
    play(0);
    feed();
    world.tick(3.6);
    timeOut();
    platform::Vec3 before = at("Player")->position();
    for (int i = 0; i < 20; ++i) {
        world.engine().input().setMove({0, 1});
        world.frames(1);
    }
    EXPECT_LT(glm::length(at("Player")->position() - before), 1e-3f);
    putDownIn("Levels/Night 1/Baby", "Levels/Night 1/Nap");
    EXPECT_EQ(popup(), "");
    EXPECT_FALSE(active("Levels/Night 1/Sofa"));

    moreTime();
    carry("Levels/Night 1/Baby", at("Levels/Night 1/Nap")->position() + Vec3(0, 0.3f, 0));
    putDown(*at("Levels/Night 1/Baby"));
    EXPECT_EQ(popup(), "Take some rest downstairs.");
}

// Row 7: the time-out lands during an announcement that the game manager would have closed.
TEST_F(Attempt, AnAnnouncementInterruptedByTheTimeOutClosesAndMoreTimeGivesPlayBack) {
    play(0);
    nap();
    timeOut();
    world.tick(2.1);
    EXPECT_FALSE(active("Canvas/StartPopup")) << "no emptied popup box stays";
    EXPECT_TRUE(active("Canvas/LevelFailed")) << "the script's resume does not cancel the time-out";
    moreTime();
    EXPECT_FALSE(active("Canvas/StartPopup"));
    EXPECT_TRUE(hudShown());
    EXPECT_EQ(task(), "-Take some rest on sofa downstairs.");
}

// Row 2: pause and resume inside a cut, then inside the closing.
TEST_F(Attempt, ResumeGivesBackTheCutOrTheClosingItFound) {
    play(0);
    feed();
    ASSERT_EQ(state(), State::InCut);
    pause();
    world.tick(2);
    ASSERT_TRUE(press("Canvas/Pause/Resume"));
    EXPECT_EQ(state(), State::InCut);
    EXPECT_FALSE(hudShown());
    EXPECT_FALSE(moves());
    EXPECT_FALSE(aimShown()) << "no aiming dot in a cut";
    EXPECT_EQ(world.engine().timeScale(), 1);
    EXPECT_EQ(popup(), "Take the baby to the room for a nap.") << "the cut goes on where it was";
    world.tick(1.6);
    EXPECT_EQ(state(), State::Playing);
    EXPECT_TRUE(hudShown());

    world.at("Levels/Night 1/Sofa")->setActive(true);
    standIn("Levels/Night 1/Sofa");
    ASSERT_EQ(state(), State::Closing);
    pause();
    ASSERT_TRUE(press("Canvas/Pause/Resume"));
    EXPECT_EQ(state(), State::Closing);
    EXPECT_FALSE(hudShown());
    EXPECT_FALSE(moves());
    world.tick(3.1);
    EXPECT_TRUE(active("Canvas/LevelComplete"));
    EXPECT_EQ(events("complete"), 1);
}

// Row 3: on nights 1 and 8 the group shown again by the resume holds the put-down baby in the nap volume.
TEST_F(Attempt, AResumeDuringTheClosingDoesNotRunTheNapAgain) {
    for (int level : {0, 7}) {
        SCOPED_TRACE(level);
        const std::string night = "Levels/Night " + std::to_string(level + 1);
        play(level);
        bringFeederTo(night + "/Feeding");
        world.tick(3.6);
        putDownIn(night + "/Baby", night + "/Nap");
        world.tick(2.1);
        ASSERT_EQ(popup(), "");
        standIn(night + "/Sofa");
        ASSERT_EQ(state(), State::Closing);
        pause();
        ASSERT_TRUE(press("Canvas/Pause/Resume"));
        world.frames(3);
        EXPECT_EQ(popup(), "");
        world.tick(3.1);
        EXPECT_TRUE(active("Canvas/LevelComplete"));
        EXPECT_EQ(popup(), "");
        EXPECT_EQ(task(), "") << "the task line is not rewritten after the win";
        EXPECT_EQ(events("complete"), 1);
        world.analytics.events.clear();
        if (world.ads.onScreen().covers()) world.ads.closeCover();
    }
}

// Rows 5 and 6: focus loss freezes the game wherever it is and opens the pause only where one may.
TEST_F(Attempt, FocusLossDuringTheIntroFreezesItAndFocusBackCarriesOn) {
    world.useGameScenes();
    GameManager::currentLevel = 0;
    world.load(3);
    gm = GameManager::instance;
    world.tick(2);
    setApplicationFocus(world.engine(), false);
    float clock = gm->timestart;
    world.tick(10);
    EXPECT_EQ(state(), State::Suspended);
    EXPECT_FLOAT_EQ(gm->timestart, clock);
    EXPECT_TRUE(world.engine().audio().suspended());
    EXPECT_FALSE(active("Canvas/Pause"));
    EXPECT_FALSE(active("Levels/Night 1")) << "the intro waits";
    setApplicationFocus(world.engine(), true);
    EXPECT_EQ(state(), State::Starting);
    world.tick(5.3);
    EXPECT_EQ(state(), State::Playing);
    EXPECT_FALSE(world.engine().audio().suspended());
}

TEST_F(Attempt, FocusLossInPlayPausesWithoutAnAdvertAndFocusBackLeavesThePauseOpen) {
    play(2);
    world.logged.clear();
    setApplicationFocus(world.engine(), false);
    EXPECT_TRUE(active("Canvas/Pause"));
    EXPECT_EQ(state(), State::Suspended);
    float clock = gm->timestart;
    world.tick(3);
    EXPECT_FLOAT_EQ(gm->timestart, clock);
    setApplicationFocus(world.engine(), true);
    EXPECT_EQ(state(), State::Paused);
    EXPECT_EQ(adverts(), 0) << "a focus change asks for no advert";

    // Lost again while paused: nothing is pressed again.
    setApplicationFocus(world.engine(), false);
    setApplicationFocus(world.engine(), true);
    EXPECT_EQ(adverts(), 0);
    ASSERT_TRUE(press("Canvas/Pause/Resume"));
    EXPECT_EQ(state(), State::Playing);
    EXPECT_EQ(world.engine().timeScale(), 1);
}

TEST_F(Attempt, UnderADecisionPopupFocusLossOnlyFreezesAndAResumeKeepsItsClockStopped) {
    play(4);
    GamePlayManager::Instance->OnClickPlusHints();
    ASSERT_EQ(world.engine().timeScale(), 0);
    setApplicationFocus(world.engine(), false);
    setApplicationFocus(world.engine(), true);
    EXPECT_FALSE(active("Canvas/Pause")) << "no pause over the hint offer";
    EXPECT_EQ(world.engine().timeScale(), 0);

    // The pause button pressed over the offer gives back the offer's stopped clock.
    pause();
    ASSERT_TRUE(press("Canvas/Pause/Resume"));
    EXPECT_EQ(world.engine().timeScale(), 0);
    float clock = gm->timestart;
    world.tick(5);
    EXPECT_FLOAT_EQ(gm->timestart, clock) << "game time stays stopped under the open offer";
}

TEST_F(Attempt, FocusLossUnderThePausesAdvertHoldsTheAdvertAndThePause) {
    play(3);
    ASSERT_TRUE(press("Canvas/PauseButton"));
    world.frames(2);
    ASSERT_TRUE(world.ads.onScreen().covers());
    world.logged.clear();
    setApplicationFocus(world.engine(), false);
    world.tick(2);
    setApplicationFocus(world.engine(), true);
    EXPECT_TRUE(world.ads.onScreen().covers());
    EXPECT_EQ(adverts(), 0);
    EXPECT_EQ(state(), State::Paused);
}

TEST_F(Attempt, OnTheLastNightFocusLossFreezesTheNightWithoutItsPausePanel) {
    play(8);
    setApplicationFocus(world.engine(), false);
    float clock = gm->timestart;
    world.tick(4);
    EXPECT_FALSE(active("Canvas/PauseLastNight"));
    EXPECT_FLOAT_EQ(gm->timestart, clock);
    setApplicationFocus(world.engine(), true);
    world.tick(1);
    EXPECT_LT(gm->timestart, clock);
    EXPECT_EQ(state(), State::Playing);
}

} // namespace
} // namespace nn::game
