/*
 * Runs one TimeCount on labels of its own inside the loaded gameplay scene. Tests write its public
 * fields between frames, then read back the time left, the label text and the flags. The fixture
 * runs no frame after adding the component, so a test's first frame is the one that starts it.
 * That start replaces timeRemaining, so a test that needs a certain time sets it after that frame.
 */
#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "flow/time_count.h"
#include "keys/persisted_keys.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

// The gameplay scene with a second, self-contained countdown.
class TimeCountTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        world.load(3);
        gm = GameManager::instance;
        auto* holder = world.engine().createObject("Count", world.at("Canvas"));
        holder->add<platform::Label>();
        auto* scoreHolder = world.engine().createObject("Score", world.at("Canvas"));
        score = scoreHolder->add<platform::Label>();
        tc = holder->add<TimeCount>();
        tc->gameManager = platform::CompRef<GameManager>(gm);
        tc->scoretext = platform::CompRef<platform::Label>(score);
        tc->timeRemaining = 12.5f;
        label = holder->get<platform::Label>();
    }
    testing::TestWorld world;
    GameManager* gm = nullptr;
    TimeCount* tc = nullptr;
    platform::Label* label = nullptr;
    platform::Label* score = nullptr;
};

TEST_F(TimeCountTest, StartShowsTheDesignValueThenCountsTheLevelsTime) {
    GameManager::currentLevel = 4;
    world.frames(1);
    EXPECT_EQ(score->text, "12.5");
    EXPECT_EQ(TimeCount::instance, tc);
    // Its first count runs in the frame it starts.
    EXPECT_NEAR(tc->timeRemaining, 280 - 1.0f / 60, 1e-3);
    // 280 less one frame is about 279.98; the part second is dropped, and 279 = 4 * 60 + 39.
    EXPECT_EQ(label->text, "04:39");
}

TEST_F(TimeCountTest, WarnsOnceBelowTenSecondsAndFailsBelowOne) {
    world.store.setInt(keys::VibrateMode, 1);
    world.frames(1);
    // Half a second later 9.9 is left, just under the limit of ten.
    tc->timeRemaining = 10.4f;
    world.tick(0.5);
    EXPECT_TRUE(tc->TickSound);
    EXPECT_TRUE(gm->TimeOutttt->isPlaying());
    // Silenced by hand, so that a second start at about 8.9 would show up as playing.
    gm->TimeOutttt->stop();
    world.tick(1);
    EXPECT_FALSE(gm->TimeOutttt->isPlaying()) << "the warning starts once per count";

    tc->timeRemaining = 0.5f;
    world.frames(1);
    EXPECT_FALSE(tc->timerIsRunning);
    EXPECT_TRUE(tc->TimeOver);
    EXPECT_TRUE(tc->LevelFail);
    EXPECT_TRUE(gm->FailLevel->activeSelf());
    EXPECT_EQ(label->text, "00:00");
    EXPECT_EQ(world.device.vibrations, 1);
    world.frames(10);
    EXPECT_EQ(world.device.vibrations, 1);
}

TEST_F(TimeCountTest, ALevelCompleteFrameSkipsOneCount) {
    world.frames(1);
    float left = tc->timeRemaining;
    // The flag lasts one frame: the count clears it and leaves the time exactly as it was.
    tc->LevelCompleteBool = true;
    world.frames(1);
    EXPECT_EQ(tc->timeRemaining, left);
    EXPECT_FALSE(tc->LevelCompleteBool);
    world.frames(1);
    EXPECT_LT(tc->timeRemaining, left);
}

TEST(TimeCountFormat, FloatsReadAsWritten) {
    EXPECT_EQ(TimeCount::formatFloat(300), "300");
    // The nearest float is about 10.3999996, so printing more digits would spoil the text.
    EXPECT_EQ(TimeCount::formatFloat(10.4f), "10.4");
    EXPECT_EQ(TimeCount::formatFloat(0), "0");
}

} // namespace
} // namespace nn::game
