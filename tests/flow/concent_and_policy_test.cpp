/*
 * Drives the consent and privacy panels of the first scene by pressing their buttons through the
 * engine. Each test loads scene 0 into the fixture's world, runs one frame so that the scene can
 * start, then presses buttons by path and reads back the panels. The consent test also follows the
 * answer into the key-value store and on to the ad network.
 */
#include <gtest/gtest.h>

#include "ads/tarn_ads_network.h"
#include "flow/persisted_keys.h"
#include "platform/core/ui.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

class ConsentTest : public ::testing::Test {
protected:
    void SetUp() override { world.useGameScenes(); }
    bool shown(const char* path) { return world.at(path)->activeSelf(); }
    testing::TestWorld world;
};

TEST_F(ConsentTest, AskedOnceThenAdvertisingStartsWhicheverTheAnswer) {
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        // A fresh store for each pass; with the answer from the first pass still in it, the panel
        // would stay away in the second.
        world.store = platform::MemoryKeyValueStore();
        world.load(0);
        world.frames(1);
        EXPECT_TRUE(shown("Canvas/ConsentPanel"));
        platform::pressButton(world.engine(),
                              answer ? "Canvas/ConsentPanel/Accept" : "Canvas/ConsentPanel/Decline");
        EXPECT_FALSE(shown("Canvas/ConsentPanel"));
        EXPECT_EQ(world.store.getInt(keys::ConsentSet), answer);
        // A stored 0 has to count as an answer, so the presence of the key is checked besides its
        // value.
        EXPECT_TRUE(world.store.hasKey(keys::ConsentSet));
        ASSERT_NE(TarnAdsNetwork::instance, nullptr);
        EXPECT_TRUE(TarnAdsNetwork::instance->initializing());
        EXPECT_EQ(world.ads.initializeCalls(), 1);

        // Next start: the stored answer, whatever it is, keeps the panel away.
        world.load(0);
        world.frames(1);
        EXPECT_FALSE(shown("Canvas/ConsentPanel"));
    }
}

TEST_F(ConsentTest, PrivacyPanelOpensAndCloses) {
    world.load(0);
    world.frames(1);
    platform::pressButton(world.engine(), "Canvas/ConsentPanel/Privacy");
    EXPECT_TRUE(shown("Canvas/PrivacyPanel"));
    platform::pressButton(world.engine(), "Canvas/PrivacyPanel/Okay");
    EXPECT_FALSE(shown("Canvas/PrivacyPanel"));
}

} // namespace
} // namespace nn::game
