// The rate-us prompt in the real gameplay scene: which starts of one run show it, what its buttons do.

#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "flow/scene_names.h"
#include "frontend/rate_us_script.h"
#include "keys/persisted_keys.h"
#include "platform/core/ui.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

class RateUsTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        world.store.setInt(keys::Sounds, 1);
    }
    // One start of the gameplay scene; whether the popup came up.
    bool startScene() {
        // Loading alone does not run the components' start; the one frame after it does, so the
        // popup can only be judged after that frame.
        world.load(scenes::kGameplayPosition);
        world.frames(1);
        return popupUp();
    }
    bool popupUp() { return world.at("Canvas/RateUsPopup")->activeInHierarchy(); }
    // Returns the starts that prompted, numbered from 1 within this call, not from the beginning
    // of the test.
    std::vector<int> promptedStarts(int starts) {
        std::vector<int> out;
        for (int i = 1; i <= starts; ++i) {
            if (startScene()) {
                out.push_back(i);
                // Later closes the popup and lets time run again, so a prompt on the last start
                // does not leave the world paused.
                platform::pressButton(world.engine(), "Canvas/RateUsPopup/Later");
            }
        }
        return out;
    }
    testing::TestWorld world;
};

TEST_F(RateUsTest, FiveStartsShowThePopupOnTheFifthOnly) {
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(startScene()) << "start " << i;
    EXPECT_TRUE(startScene());
    // The night waits behind it, and the backdrop catches presses while it is up.
    EXPECT_EQ(world.engine().timeScale(), 0);
    EXPECT_TRUE(world.at("Canvas/RateUsPopup/Backdrop")->get<platform::Image>()->enabled());
}

TEST_F(RateUsTest, LaterResumesAndTheNextPromptComesFourStartsLater) {
    // The interval is four starts: 5 + 4 = 9 and 9 + 4 = 13. Ending on a due start lets the checks
    // below see the state right after Later was pressed.
    EXPECT_EQ(promptedStarts(13), (std::vector<int>{5, 9, 13}));
    EXPECT_FALSE(popupUp());
    EXPECT_EQ(world.engine().timeScale(), 1);
    EXPECT_EQ(world.store.getInt(keys::IsWeRated), 0);
}

TEST_F(RateUsTest, RatingOpensTheStorePageAndEndsThePrompts) {
    for (int i = 1; i <= 5; ++i)
        startScene();
    ASSERT_TRUE(popupUp());
    ASSERT_TRUE(platform::pressButton(world.engine(), "Canvas/RateUsPopup/Rate"));
    EXPECT_FALSE(popupUp());
    EXPECT_EQ(world.engine().timeScale(), 1);
    EXPECT_EQ(world.store.getInt(keys::IsWeRated), 1);
    ASSERT_EQ(world.device.openedPages.size(), 1u);
    EXPECT_EQ(world.device.openedPages[0], world.settings.storePageUrl);
    EXPECT_TRUE(GameManager::instance->Clicksss->isPlaying());
    // Starts 9 and 13 would be due again had the rating not ended the prompts, so the range has to
    // cover both.
    for (int i = 6; i <= 13; ++i)
        EXPECT_FALSE(startScene()) << "start " << i;
}

TEST_F(RateUsTest, OfflineAtADueStartTheCounterStillMovesOn) {
    world.device.online = false;
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(startScene()) << "start " << i;
    world.device.online = true;
    // Had the offline start left the prompt pending, it would come at start 6 and be listed as 1.
    EXPECT_EQ(promptedStarts(4), (std::vector<int>{4})); // the ninth start of the run
}

TEST_F(RateUsTest, NotCounterBasedNeverPromptsByItself) {
    world.load(scenes::kGameplayPosition);
    world.frames(1);
    // Cleared only after the scene's own start has run, so a counter still at 4 shows that the
    // three extra calls did not count.
    RateUsScript::instance->isCounterBased = false;
    for (int i = 0; i < 3; ++i)
        RateUsScript::instance->start();
    EXPECT_EQ(RateUsScript::iterationCounter, 4); // set by the scene's own start only
}

TEST_F(RateUsTest, EveryStartAfterTheFirstWithAnIntervalOfOne) {
    std::vector<int> prompted;
    for (int i = 1; i <= 4; ++i) {
        world.load(scenes::kGameplayPosition);
        // Has to be set between the load and the first frame, because start reads it in that
        // frame. With an interval of 1 the first due start is 1 + 1 = 2.
        RateUsScript::instance->afterHowMuchIteration = 1;
        world.frames(1);
        if (popupUp()) {
            prompted.push_back(i);
            RateUsScript::instance->WillRateUsLaterButton();
        }
    }
    EXPECT_EQ(prompted, (std::vector<int>{2, 3, 4}));
}

} // namespace
} // namespace nn::game
