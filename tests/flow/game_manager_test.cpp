/*
 * Plays the gameplay scene in simulated time and checks the intro, countdown, pausing, completion,
 * replay and exit of a night. A test picks a level index, loads the scene through start(), moves
 * time on with frames and tick, then presses buttons by path or calls the manager directly.
 * Results are read from scene objects, the key store and the recorded analytics. Level indexes
 * count from 0 while the night names count from 1, so index 3 is "Night 4".
 */
#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "flow/scene_names.h"
#include "keys/persisted_keys.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"
#include "support/named_case.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::Button;
using platform::Image;
using platform::Label;
using platform::RecordedAnalyticsEvent;

// The real gameplay scene at a given level index, with the settings a first run leaves behind.
class GameplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        world.store.setInt(keys::Sounds, 1);
        world.store.setInt(keys::Music, 1);
        world.store.setInt(keys::VibrateMode, 1);
    }
    // The level index is a static that outlives both the scene and the test, so it is set on each
    // start, and before the load because the scene's start-up reads it. The manager pointer is
    // taken afresh since each load brings its own instance.
    void start(int level) {
        GameManager::currentLevel = level;
        world.load(scenes::kGameplayPosition);
        gm = GameManager::instance;
        ASSERT_NE(gm, nullptr);
    }
    // The path must name an object that carries a Label, as the result is dereferenced without a
    // check.
    std::string text(const std::string& path) { return world.at(path)->get<Label>()->text; }
    bool active(const std::string& path) { return world.at(path)->activeInHierarchy(); }
    // Keeps only progression events with status "fail", in recorded order, so the size of the
    // result tells how often a time-out was reported.
    std::vector<RecordedAnalyticsEvent> failEvents() {
        std::vector<RecordedAnalyticsEvent> out;
        for (const auto& e : world.analytics.events)
            if (e.kind == "progression" && e.status == "fail") out.push_back(e);
        return out;
    }

    testing::TestWorld world;
    // Not owned here. It is valid for the scene loaded last, so a test that changes scene through
    // a button has to fetch it again before using it.
    GameManager* gm = nullptr;
};

TEST_F(GameplayTest, FirstNightShowsTheCutThenTheCaptionThenHandsOverAtSevenSeconds) {
    start(0);
    world.frames(1);
    EXPECT_TRUE(active("Cuts/Intro"));
    EXPECT_FALSE(world.at("KelInteractionManager/UI/Reticle")->get<Image>()->enabled());
    // The listener is silent during the cut although Sounds is stored as 1; the setting takes
    // effect only at the hand-over checked at the end.
    EXPECT_EQ(world.engine().audio().listenerVolume(), 0);

    // One frame plus 3.9 s is about 3.92 s, just short of the cut's end at 4 s; the next 0.2 s
    // crosses it.
    world.tick(3.9);
    EXPECT_EQ(text("Canvas/NightNumber"), "");
    world.tick(0.2);
    EXPECT_FALSE(active("Cuts/Intro"));
    EXPECT_EQ(text("Canvas/NightNumber"), "Night 1");
    EXPECT_TRUE(active("Canvas/StartPopup"));
    EXPECT_EQ(text("Canvas/StartPopup/Text"), gm->Starttext[0]);
    EXPECT_FALSE(world.at("KelInteractionManager/UI/Reticle")->get<Image>()->enabled())
        << "the dot is not drawn over the popup's words";
    EXPECT_EQ(world.store.getInt(keys::PehliBaar), 1);
    EXPECT_FALSE(active("Levels/Night 1"));

    // The total is now about 7.12 s: 4 s of cut and 3 s of caption have both passed.
    world.tick(3.0);
    EXPECT_FALSE(active("Canvas/StartPopup"));
    EXPECT_TRUE(active("Levels/Night 1"));
    EXPECT_TRUE(active("Canvas/HUD"));
    EXPECT_TRUE(active("Canvas/Controls"));
    EXPECT_TRUE(world.at("Canvas/PauseButton")->get<Button>()->usable);
    EXPECT_TRUE(world.at("KelInteractionManager/UI/Reticle")->get<Image>()->enabled());
    EXPECT_EQ(world.engine().audio().listenerVolume(), 1);
    EXPECT_EQ(text("Canvas/NightNumber"), "") << "the title goes as play starts";
}

TEST_F(GameplayTest, LaterNightsSkipTheCut) {
    start(5);
    world.frames(1);
    EXPECT_FALSE(active("Cuts/Intro"));
    EXPECT_EQ(text("Canvas/NightNumber"), "Night 6");
    EXPECT_EQ(text("Canvas/StartPopup/Text"), gm->Starttext[5]);
    // Without the cut the caption starts at once and lasts 3 s. One frame plus 2.95 s gives about
    // 2.97 s, still inside it; another 0.1 s ends it.
    world.tick(2.95);
    EXPECT_FALSE(active("Levels/Night 6"));
    EXPECT_EQ(text("Canvas/NightNumber"), "Night 6");
    world.tick(0.1);
    EXPECT_TRUE(active("Levels/Night 6"));
    EXPECT_EQ(text("Canvas/NightNumber"), "");
    // Only the current night's group is ever switched on.
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(active("Levels/Night " + std::to_string(i)), i == 6) << i;
}

TEST_F(GameplayTest, SceneStartPerLevel) {
    // Indexed by level: the feeder is hidden for indexes 3 to 6 and 8, but present again for 7, so
    // no simple threshold describes it.
    const bool feederHidden[] = {false, false, false, true, true, true, true, false, true};
    for (int level = 0; level <= 8; ++level) {
        SCOPED_TRACE(level);
        // These are set again on every pass because the previous start overwrote levelAt with its
        // own index and Ekbaar with 0.
        world.store.setInt(keys::levelAt, 8);
        world.store.setInt(keys::Ekbaar, 1);
        world.store.setInt(keys::Cash, 0);
        start(level);
        world.frames(1);
        // Indexes 0 to 3 start with 4 hints and indexes 4 to 8 with 7. The counter is static, so
        // each start has to set it anew.
        EXPECT_EQ(GameManager::hintcounter, level < 4 ? 4 : 7);
        EXPECT_EQ(text("Canvas/HUD/HintButton/Count"), std::to_string(level < 4 ? 4 : 7));
        EXPECT_EQ(world.at("House/Kitchen/Fridge/Feeder")->activeSelf(), !feederHidden[level]);
        // A replay writes its own index over a higher mark.
        EXPECT_EQ(world.store.getInt(keys::levelAt), level);
        EXPECT_EQ(world.store.getInt(keys::Ekbaar), 0);
        EXPECT_EQ(text("Canvas/HUD/Coins"), "0");
        EXPECT_FALSE(active("Canvas/HUD/TaskLine"));
        auto* startPoint = world.at("StartPoints/Night " + std::to_string(level + 1));
        auto* player = world.at("Player");
        // Placed at the start point; by the end of the frame its body has settled onto the floor.
        EXPECT_NEAR(player->position().x, startPoint->position().x, 1e-3f);
        EXPECT_NEAR(player->position().z, startPoint->position().z, 1e-3f);
        EXPECT_NEAR(player->position().y, startPoint->position().y, 0.15f);
        EXPECT_LT(glm::length(player->eulerAngles() - startPoint->eulerAngles()), 1e-3f);
        // The size is unsigned, so n - 3 would wrap round to a huge index if fewer than three
        // events were recorded; the ASSERT stops the test first.
        ASSERT_GE(world.analytics.events.size(), 3u);
        auto n = world.analytics.events.size();
        // The order of the last three events matters here: the screen name, then the progression
        // start, then the LevelStart event, each carrying the zero-based level.
        EXPECT_EQ(world.analytics.events[n - 3].id, "screenName:Gameplay" + std::to_string(level));
        EXPECT_EQ(world.analytics.events[n - 2].status, "start");
        EXPECT_EQ(world.analytics.events[n - 2].score, level);
        EXPECT_EQ(world.analytics.events[n - 1].id, "LevelStart:levelNumber:" + std::to_string(level));
    }
}

TEST_F(GameplayTest, MusicFollowsItsSettingAndIgnoresTheListener) {
    world.store.setInt(keys::Music, 0);
    start(1);
    world.frames(1);
    EXPECT_FALSE(gm->BGMSound->isPlaying());

    world.store.setInt(keys::Music, 1);
    // Sounds off and music on is the telling pair: the listener stays at 0 after the hand-over,
    // yet the music must still be heard while the cry loop stays subject to the listener.
    world.store.setInt(keys::Sounds, 0);
    start(1);
    world.tick(3.5);
    EXPECT_EQ(world.engine().audio().listenerVolume(), 0);
    EXPECT_TRUE(gm->BGMSound->audible());
    EXPECT_FALSE(gm->cryloop->ignoreListenerVolume);
}

TEST_F(GameplayTest, AnOddSoundsValueLeavesTheListenerAsItWas) {
    // 7 is neither of the two values, 0 and 1, that other tests use for off and on.
    world.store.setInt(keys::Sounds, 7);
    start(2);
    world.frames(1);
    // A volume of 0.5 matches neither off nor on, so any write at the hand-over, 3 s into the
    // scene, would show up in the check below.
    world.engine().audio().setListenerVolume(0.5f);
    world.tick(3.5);
    EXPECT_FLOAT_EQ(world.engine().audio().listenerVolume(), 0.5f);
}

struct ClockCase {
    const char* name;
    float seconds;
    const char* text;
};
class ClockFormat : public ::testing::TestWithParam<ClockCase> {};
// Seconds are cut down and not rounded, so 349.98 gives 05:49. Negative time shows as 00:00, and
// minutes are not wrapped into hours: 6000 s is 100:00.
TEST_P(ClockFormat, MinutesAndSecondsWithTwoDigits) {
    EXPECT_EQ(GameManager::formatClock(GetParam().seconds), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Countdown, ClockFormat,
                         ::testing::Values(ClockCase{"MinutesAndSeconds", 350, "05:50"},
                                           ClockCase{"PartSecondsRoundDown", 349.98f, "05:49"},
                                           ClockCase{"WholeMinutes", 120, "02:00"},
                                           ClockCase{"UnderAMinute", 59.5f, "00:59"},
                                           ClockCase{"OneMinute", 60, "01:00"}, ClockCase{"Zero", 0, "00:00"},
                                           ClockCase{"BelowZero", -0.02f, "00:00"},
                                           ClockCase{"HundredMinutes", 6000, "100:00"}),
                         nn::testing::caseName);

TEST_F(GameplayTest, CountdownStartsAtTheLevelsTimeAndRunsThroughTheIntro) {
    struct Night {
        int level;
        float seconds;
        const char* shown; // a frame into the intro
    };
    // One frame of 1/60 s is already gone when the text is read: 350 becomes about 349.98, which
    // is cut to 05:49. The clock therefore runs during the intro and does not wait for the
    // hand-over.
    for (const Night& n : {Night{0, 350, "05:49"}, Night{4, 220, "03:39"}, Night{8, 250, "04:09"}}) {
        start(n.level);
        world.frames(1);
        EXPECT_NEAR(gm->timestart, n.seconds - 1.0f / 60.0f, 1e-3f);
        EXPECT_EQ(text("Canvas/HUD/Timer"), n.shown);
    }
}

// The player's time limits: half as long again, or none at all (the clock stands and nothing runs out).
TEST_F(GameplayTest, TimeLimitsRelaxedOrOff) {
    world.settings.timeLimits = platform::TimeLimits::Relaxed;
    start(0);
    world.frames(1);
    // Night 1 has 350 s, and half as long again is 525 s. After one frame about 524.98 s remain,
    // shown as 08:44.
    EXPECT_NEAR(gm->timestart, 525 - 1.0f / 60.0f, 1e-3f);
    EXPECT_EQ(text("Canvas/HUD/Timer"), "08:44");

    world.settings.timeLimits = platform::TimeLimits::Off;
    start(7);
    // Index 7 normally has 200 s, so 400 s would be twice enough to fail the level if the clock
    // were running.
    world.tick(400, 0.5f);
    EXPECT_EQ(text("Canvas/HUD/Timer"), "--:--");
    EXPECT_FALSE(active("Canvas/LevelFailed"));
    EXPECT_TRUE(failEvents().empty());
}

TEST_F(GameplayTest, RunningOutShowsTheFailurePanelAndReportsOnce) {
    start(2);
    world.tick(8);
    // Sets the remaining time directly instead of playing the night through. The next frame takes
    // 0.03 s from 0.01 s, so the clock passes below zero and the text must still read 00:00.
    gm->timestart = 0.01f;
    world.frames(1, 0.03f);
    EXPECT_TRUE(active("Canvas/LevelFailed"));
    EXPECT_EQ(text("Canvas/HUD/Timer"), "00:00");
    // The clock stays expired for 120 more frames, which must not add a second report.
    world.frames(120);
    auto fails = failEvents();
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].score, 2);
    EXPECT_EQ(world.analytics.events.back().id, "LevelFail:levelNumber:2");
    EXPECT_EQ(text("Canvas/HUD/Timer"), "00:00");
    // Play is not stopped by the time-out itself.
    EXPECT_EQ(world.engine().timeScale(), 1);

    // More time: the clock refills, and a second expiry fails again.
    gm->continuegame();
    // The refill gives 120 s, so one frame later the text is 01:59.
    world.frames(1);
    EXPECT_EQ(text("Canvas/HUD/Timer"), "01:59");
    // 121 s is more than what remains. The count of two shows that the once-only report applies to
    // each expiry and is armed again by continuegame().
    world.tick(121);
    EXPECT_EQ(failEvents().size(), 2u);
}

// 200 s of night 8 in steps of 0.5 s lands on 0 exactly: that is the time-out too.
TEST_F(GameplayTest, AFrameDeltaThatDividesTheTimeStillRunsOut) {
    // Both steps are exact in binary floating point, so 400 steps of 0.5 s or 800 of 0.25 s reach
    // exactly 0 without going below. A test for less than zero alone would miss that frame and
    // report a frame late.
    for (float dt : {0.5f, 0.25f}) {
        // Clears the events of the previous pass, so that the count of one below belongs to this
        // step size alone.
        world.analytics.events.clear();
        start(7);
        world.tick(201, dt);
        EXPECT_TRUE(active("Canvas/LevelFailed")) << dt;
        EXPECT_EQ(failEvents().size(), 1u) << dt;
        EXPECT_EQ(text("Canvas/HUD/Timer"), "00:00") << dt;
    }
}

TEST_F(GameplayTest, PauseFreezesTheClockAndKeepsTheLevelsSequencesAlive) {
    start(3);
    world.tick(4);
    std::string before = text("Canvas/HUD/Timer");
    ASSERT_TRUE(platform::pressButton(world.engine(), "Canvas/PauseButton"));
    EXPECT_EQ(world.engine().timeScale(), 0);
    EXPECT_TRUE(active("Canvas/Pause"));
    EXPECT_FALSE(active("Levels/Night 4"));
    EXPECT_TRUE(world.engine().audio().listenerPaused());
    // Taken after the pause so it can be compared exactly: with the time scale at 0, the 30 s that
    // follow must not change it by the smallest amount.
    float left = gm->timestart;
    world.tick(30);
    EXPECT_EQ(gm->timestart, left);
    EXPECT_EQ(text("Canvas/HUD/Timer"), before);

    ASSERT_TRUE(platform::pressButton(world.engine(), "Canvas/Pause/Resume"));
    EXPECT_EQ(world.engine().timeScale(), 1);
    EXPECT_TRUE(active("Levels/Night 4"));
    EXPECT_FALSE(active("Canvas/Pause"));
    EXPECT_FALSE(world.engine().audio().listenerPaused());
    // A frame has to run after resuming before the clock can show that it moves again.
    world.frames(1);
    EXPECT_LT(gm->timestart, left);
}

TEST_F(GameplayTest, PauseOnTheLastNightOnlyShowsItsPanel) {
    start(8);
    world.tick(4);
    float left = gm->timestart;
    platform::pressButton(world.engine(), "Canvas/PauseButton");
    EXPECT_TRUE(active("Canvas/PauseLastNight"));
    EXPECT_FALSE(active("Canvas/Pause"));
    // Index 8 opens its own panel and leaves the time scale at 1, so the countdown goes on behind
    // it, as the check after one more second confirms.
    EXPECT_EQ(world.engine().timeScale(), 1);
    world.tick(1);
    EXPECT_LT(gm->timestart, left);
}

TEST_F(GameplayTest, LevelCompleteVolumeOnlyWithoutPanels) {
    start(1);
    world.tick(4);
    EXPECT_FLOAT_EQ(gm->LevelCom->volume, 0.8f);
    EXPECT_FLOAT_EQ(gm->TimeOutttt->volume, 0.0f);
    platform::pressButton(world.engine(), "Canvas/PauseButton");
    // The volume is checked after a frame with the time scale at 0, so its update has to work
    // while the game is paused.
    world.frames(1);
    EXPECT_FLOAT_EQ(gm->LevelCom->volume, 0.0f);
}

TEST_F(GameplayTest, CompletingALevelRaisesTheMarkAndNextStartsTheNextLevel) {
    // Starts from a mark below the level played, so that the 4 read later can only come from this
    // run.
    world.store.setInt(keys::levelAt, 0);
    start(3);
    world.tick(4);
    gm->CompleteLevel();
    // Completion moves the static index on at once, before any button is pressed. The event below
    // therefore carries 4, the new index, although index 3 was the level played.
    EXPECT_EQ(GameManager::currentLevel, 4);
    EXPECT_EQ(world.store.getInt(keys::levelAt), 4);
    EXPECT_TRUE(active("Canvas/LevelComplete"));
    EXPECT_EQ(world.analytics.events.back().id, "LevelComplete:levelNumber:4");

    ASSERT_TRUE(platform::pressButton(world.engine(), "Canvas/LevelComplete/Nextt1"));
    EXPECT_FALSE(world.at("Canvas/LevelComplete/Menu1")->get<Button>()->usable);
    EXPECT_FALSE(world.at("Canvas/LevelComplete/REplay1")->get<Button>()->usable);
    // A second press in the same frame cannot start another transition.
    EXPECT_FALSE(platform::pressButton(world.engine(), "Canvas/LevelComplete/Menu1"));
    world.frames(1);
    // The first load came from start() and the second from the button, so exactly one transition
    // took place.
    EXPECT_EQ(world.engine().sceneLoads(), 2);
    // The pointer from start() belongs to the scene that was just replaced.
    gm = GameManager::instance;
    world.frames(1);
    EXPECT_EQ(world.store.getInt(keys::levelAt), 4);
    EXPECT_EQ(text("Canvas/NightNumber"), "Night 5");
}

TEST_F(GameplayTest, ReplayAfterCompletionStartsTheSameLevelAndLowersTheMark) {
    start(2);
    world.tick(4);
    gm->CompleteLevel();
    EXPECT_EQ(world.store.getInt(keys::levelAt), 3);
    // CompleteLevel() has already moved the index from 2 to 3, so a replay must step it back. The
    // scene's start then writes that 2 over the stored mark of 3.
    platform::pressButton(world.engine(), "Canvas/LevelComplete/REplay1");
    world.frames(2);
    EXPECT_EQ(GameManager::currentLevel, 2);
    EXPECT_EQ(world.store.getInt(keys::levelAt), 2);
}

TEST_F(GameplayTest, MenuFromTheLastNightResetsTheLevelButNotTheMark) {
    world.store.setInt(keys::levelAt, 8);
    start(8);
    world.tick(4);
    gm->Menu();
    // Only the index in memory goes back to 0; the stored mark stays at 8. No frame runs in
    // between, so the loading panel and the paused audio must be set within the Menu() call
    // itself.
    EXPECT_EQ(GameManager::currentLevel, 0);
    EXPECT_EQ(world.store.getInt(keys::levelAt), 8);
    EXPECT_TRUE(active("Canvas/Loading"));
    EXPECT_TRUE(world.engine().audio().listenerPaused());
}

TEST_F(GameplayTest, UpstairsDoorIsResetOnEveryResume) {
    start(1);
    auto* door = world.at("House/Upstairs/Up door Unused");
    // Turns the door away from its 90 degrees so that the reset is visible. The 3.5 s that follow
    // cover the 3 s caption and reach the hand-over.
    door->setEulerAngles({0, 10, 0});
    world.tick(3.5);
    EXPECT_FALSE(door->get<platform::AnimationController>()->enabled());
    EXPECT_NEAR(door->eulerAngles().y, 90, 1e-3);
    // The door is turned again because the reset must happen on a direct PopUpOkBtn() call too,
    // not just at the first hand-over.
    door->setEulerAngles({0, 10, 0});
    gm->PopUpOkBtn();
    EXPECT_NEAR(door->eulerAngles().y, 90, 1e-3);
}

TEST_F(GameplayTest, QuitButtonsAskTheDeviceToQuit) {
    start(1);
    world.tick(4);
    platform::pressButton(world.engine(), "Canvas/PauseButton");
    platform::pressButton(world.engine(), "Canvas/Pause/Quit");
    EXPECT_TRUE(active("Canvas/InGameQuit"));
    EXPECT_FALSE(active("Canvas/Pause"));
    // Declining leads back to the pause panel, from which Quit has to work a second time.
    platform::pressButton(world.engine(), "Canvas/InGameQuit/No");
    EXPECT_TRUE(active("Canvas/Pause"));
    platform::pressButton(world.engine(), "Canvas/Pause/Quit");
    platform::pressButton(world.engine(), "Canvas/InGameQuit/Yes");
    EXPECT_TRUE(world.device.quitCalled);
}

} // namespace
} // namespace nn::game
