/*
 * Presses the consent, settings and policy buttons of scene 0 in a simulated world and checks what
 * reaches the key store, the ad network and the device. One stored value, ConsentSet, links the
 * cases: a press writes 0 or 1, the network is told the same choice as a flag, and the next load
 * of the scene reads it back. Network replies are given by hand through answerAll, so a test
 * decides when requests are filled.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ads/tarn_ads_network.h"
#include "keys/persisted_keys.h"
#include "platform/core/ui.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::AdFormat;

class ConsentTest : public ::testing::Test {
protected:
    void SetUp() override { world.useGameScenes(); }
    bool shown(const char* path) { return world.at(path)->activeSelf(); }
    // Returns void because ASSERT_TRUE needs that; a failure ends this helper and names the path
    // that could not be pressed.
    void press(const char* path) { ASSERT_TRUE(platform::pressButton(world.engine(), path)) << path; }
    // The SDK answers the initialization and every load waiting.
    void answerAll() {
        // The frame after the initialization lets the game react before the waiting loads are
        // collected; the last frame lets it react to the fills.
        world.ads.completeInitialize();
        world.frames(1);
        for (AdFormat f : {AdFormat::Banner, AdFormat::Interstitial, AdFormat::Rewarded})
            for (platform::AdId ad : world.ads.loading(f))
                world.ads.fill(ad);
        world.frames(1);
    }
    testing::TestWorld world;
};

class ConsentAnswerTest : public ConsentTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConsentAnswerTest, NothingIsAskedOfTheNetworkUntilTheAnswerWhichGoesWithEveryRequest) {
    const int answer = GetParam();
    {
        // An empty store holds no answer, which is the state in which the question appears.
        world.store = platform::MemoryKeyValueStore();
        world.load(0);
        // Online, with the menu's banner due after a second: still nothing while the question waits.
        world.tick(5);
        EXPECT_TRUE(shown("Canvas/ConsentPanel"));
        EXPECT_EQ(world.ads.initializeCalls(), 0);
        EXPECT_TRUE(world.ads.loads().empty());
        // An empty optional means no choice was passed on at all, which differs from a passed
        // "false".
        EXPECT_FALSE(world.ads.personalisedAds().has_value());

        press(answer ? "Canvas/ConsentPanel/Accept" : "Canvas/ConsentPanel/Decline");
        EXPECT_FALSE(shown("Canvas/ConsentPanel"));
        EXPECT_EQ(world.store.getInt(keys::ConsentSet), answer);
        // Declining stores 0, so the key itself is checked too: 0 must be a written answer and not
        // an absent one.
        EXPECT_TRUE(world.store.hasKey(keys::ConsentSet));
        EXPECT_EQ(world.ads.initializeCalls(), 1);
        EXPECT_EQ(world.ads.personalisedAds(), answer == 1);
        answerAll();
        // Without this the loop below would pass on an empty list and prove nothing.
        ASSERT_FALSE(world.ads.loads().empty());
        for (const auto& load : world.ads.loads())
            EXPECT_EQ(load.personalised, answer == 1) << load.unitId;

        // Next start: the stored answer, whatever it is, keeps the panel away and goes to the network.
        world.load(0);
        world.frames(1);
        EXPECT_FALSE(shown("Canvas/ConsentPanel"));
        EXPECT_EQ(world.ads.personalisedAds(), answer == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Consent, ConsentAnswerTest, ::testing::Values(1, 0),
                         [](const auto& param) { return param.param ? "Personalised" : "NotPersonalised"; });

TEST_F(ConsentTest, SettingsShowTheAnswerChangeItAndLeadToThePolicy) {
    world.store.setInt(keys::FirstTime, 1);
    // With an answer stored before the load, the menu can be used without the question.
    world.store.setInt(keys::ConsentSet, 1);
    world.load(0);
    world.frames(1);
    answerAll();
    press("Canvas/Start/Settings");
    EXPECT_EQ(world.at("Canvas/Settings/Privacy/Label")->get<platform::Label>()->text, "Privacy and adverts");
    press("Canvas/Settings/Privacy");
    ASSERT_TRUE(world.at("Canvas/AdvertChoice")->activeInHierarchy());
    EXPECT_TRUE(shown("Canvas/AdvertChoice/PersonalisedOn"));
    EXPECT_FALSE(shown("Canvas/AdvertChoice/PersonalisedOff"));

    // Marks the end of the loads made under the old answer; entries from this index on belong to
    // the new one.
    const std::size_t before = world.ads.loads().size();
    // The control that shows the present choice is also the one that flips it: pressing
    // PersonalisedOn stores 0 and brings up PersonalisedOff.
    press("Canvas/AdvertChoice/PersonalisedOn");
    EXPECT_EQ(world.store.getInt(keys::ConsentSet), 0);
    EXPECT_EQ(world.ads.personalisedAds(), false);
    EXPECT_FALSE(shown("Canvas/AdvertChoice/PersonalisedOn"));
    EXPECT_TRUE(shown("Canvas/AdvertChoice/PersonalisedOff"));
    // What was loaded under the old answer is asked for again: banner, interstitials, video.
    ASSERT_GT(world.ads.loads().size(), before);
    for (std::size_t i = before; i < world.ads.loads().size(); ++i)
        EXPECT_FALSE(world.ads.loads()[i].personalised) << world.ads.loads()[i].unitId;
    EXPECT_EQ(world.ads.loadedUnits(AdFormat::Banner).size(), 2u);

    press("Canvas/AdvertChoice/PersonalisedOff");
    EXPECT_EQ(world.store.getInt(keys::ConsentSet), 1);
    EXPECT_EQ(world.ads.personalisedAds(), true);

    press("Canvas/AdvertChoice/Policy");
    EXPECT_TRUE(shown("Canvas/PolicyPanel"));
    press("Canvas/PolicyPanel/Read");
    EXPECT_THAT(world.device.openedPages, ::testing::ElementsAre(world.settings.privacyPolicyUrl));
    press("Canvas/AdvertChoice/Back");
    EXPECT_FALSE(world.at("Canvas/AdvertChoice")->activeInHierarchy());
    // The answer is read again at the next start.
    world.load(0);
    world.frames(1);
    // The last press stored 1, so the On control must be set although its panel has not been
    // opened since this load.
    EXPECT_TRUE(world.at("Canvas/AdvertChoice/PersonalisedOn")->activeSelf());
}

TEST_F(ConsentTest, PrivacyPanelOpensAndCloses) {
    world.store = platform::MemoryKeyValueStore();
    world.load(0);
    world.frames(1);
    press("Canvas/ConsentPanel/Privacy");
    EXPECT_TRUE(shown("Canvas/PrivacyPanel"));
    press("Canvas/PrivacyPanel/Okay");
    EXPECT_FALSE(shown("Canvas/PrivacyPanel"));
}

} // namespace
} // namespace nn::game
