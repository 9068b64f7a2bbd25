// The loading screen both ways, the tutorial pass-through, and the two small helpers of the scene flow,
// on a build order of small scenes laid out as the game's.

#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "flow/loading_screen.h"
#include "flow/scene_flow.h"
#include "keys/persisted_keys.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::Image;

// A loading screen object: a bar, the two pictures, hidden or not.
std::string loader(bool active, float fill) {
    // Both pictures start hidden, so a test that finds one active knows the screen turned it on.
    // The bar, the pictures and the component refer to one another by paths from the root, so the
    // object has to keep the name Loading.
    return std::string(R"({"name": "Loading", "active": )") + (active ? "true" : "false") +
           R"(, "components": [{"class": "LoadingScreen", "filling": "Loading/Bar",
                "LoadingAD": "Loading/Online", "Loading": "Loading/Offline"}],
             "children": [
               {"name": "Bar", "components": [{"class": "Image", "fillAmount": )" +
           std::to_string(fill) + R"(}]},
               {"name": "Online", "active": false}, {"name": "Offline", "active": false}]})";
}

// The order of the addScene calls in SetUp fixes the build indexes: menu 0, tutorial 1, loading 2,
// house 3. Some tests use 0, 1 and 2 as literals, so a scene added in between would break them.
class SceneFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.addScene("Main Menu", R"({"name": "Main Menu", "objects": [{"name": "Menu"}]})");
        world.addScene("Tutorial", R"({"name": "Tutorial", "objects": [
            {"name": "Skip", "components": [{"class": "Button"}]},
            {"name": "Click", "components": [{"class": "SoundSource", "clip": null}]},
            {"name": "Tutorial", "components": [{"class": "Tutorial", "skipbut": "Skip", "Click": "Click"}]}]})");
        loadingScene = world.addScene("Loading", R"({"name": "Loading", "objects": [
            {"name": "Ads", "components": [{"class": "TarnAdsNetwork"}]}, )" +
                                                     loader(true, 0) + "]}");
        // The house's own loading screen starts inactive; a test has to switch it on before its
        // bar moves.
        gameplay = world.addScene("Zazoru Rozad Urar demo_scene",
                                  R"({"name": "Zazoru Rozad Urar demo_scene", "objects": [)" +
                                      loader(false, 0) + "]}");
    }
    float fill() { return world.at("Loading/Bar")->get<Image>()->fillAmount; }
    // Counts log lines that match the whole text, whatever their level. The log outlives a scene
    // change, so a request made before a load is still counted after it.
    int interstitials() {
        int n = 0;
        for (const auto& [level, line] : world.logged.lines())
            n += line == "ads: in-game interstitial requested";
        return n;
    }

    testing::TestWorld world;
    int loadingScene = 0;
    int gameplay = 0;
};

TEST_F(SceneFlowTest, TheLoadingSceneAsksForTheInterstitialAtHalfThenLoadsTheHouse) {
    // The ticks stop on either side of each threshold: 1.6 s gives 0.48 and 1.7 s gives 0.51
    // around the half, then 3.1 s gives 0.93 and 3.25 s gives 0.975 around the load at 0.95.
    world.load(loadingScene);
    // From empty at 0.3 a second: half at 1.67 s, the load at 3.17 s.
    world.tick(1.6);
    EXPECT_EQ(interstitials(), 0);
    world.tick(0.1);
    EXPECT_TRUE(world.at("Loading")->get<LoadingScreen>()->isOk);
    EXPECT_EQ(interstitials(), 1);
    EXPECT_TRUE(world.at("Loading/Online")->activeSelf());
    EXPECT_FALSE(world.at("Loading/Offline")->activeSelf());
    EXPECT_EQ(world.engine().audio().listenerVolume(), 0);
    world.tick(1.4);
    EXPECT_EQ(world.engine().activeSceneIndex(), loadingScene);
    world.tick(0.15);
    EXPECT_EQ(world.engine().activeSceneIndex(), gameplay);
    // The bar stayed above half for many frames, yet the request went out once.
    EXPECT_EQ(interstitials(), 1);
}

TEST_F(SceneFlowTest, AFullBarAsksOnItsFirstFrameAndLoadsOnItsSecond) {
    // Emptying the library restarts the indexes at 0. The Unused scene holds the tutorial's place,
    // so the loading scene is again 2 and the house 3.
    world.library = platform::SceneLibrary();
    world.addScene("Main Menu", R"({"name": "Main Menu", "objects": []})");
    world.addScene("Unused", R"({"name": "Unused", "objects": []})");
    int full = world.addScene("Loading", R"({"name": "Loading", "objects": [)" + loader(true, 0.97f) + "]}");
    int house = world.addScene("Zazoru Rozad Urar demo_scene",
                               R"({"name": "Zazoru Rozad Urar demo_scene", "objects": []})");
    // A fill of 0.97 is already past both thresholds, 0.5 and 0.95. The two steps still take
    // separate frames: the first sets isOk and stays in the scene, the second loads.
    world.load(full);
    world.frames(1);
    EXPECT_TRUE(world.at("Loading")->get<LoadingScreen>()->isOk);
    EXPECT_EQ(world.engine().activeSceneIndex(), full);
    world.frames(1);
    EXPECT_EQ(world.engine().activeSceneIndex(), house);
}

TEST_F(SceneFlowTest, OfflineShowsTheOtherPictureStillAsksAndLoads) {
    world.device.online = false;
    world.load(loadingScene);
    world.frames(1);
    EXPECT_TRUE(world.at("Loading/Offline")->activeSelf());
    EXPECT_FALSE(world.at("Loading/Online")->activeSelf());
    // With the frame before it, this takes the bar to about 0.99, past the load at 0.95.
    world.tick(3.3);
    EXPECT_EQ(interstitials(), 1);
    EXPECT_EQ(world.engine().activeSceneIndex(), gameplay);
}

TEST_F(SceneFlowTest, InsideTheHouseTheLoadingScreenGoesBackToTheMenuSilenced) {
    world.load(gameplay);
    world.tick(1);
    EXPECT_EQ(fill(), 0); // hidden: it does not run
    // The bar starts from 0 only now, so the second spent hidden does not shorten the 3.3 s. The
    // same component that leads from the loading scene to the house leads from here to scene 0.
    world.at("Loading")->setActive(true);
    world.tick(3.3);
    EXPECT_EQ(world.engine().activeSceneIndex(), 0);
    EXPECT_EQ(world.engine().activeSceneName(), "Main Menu");
    EXPECT_TRUE(world.engine().audio().listenerPaused());
    EXPECT_EQ(world.engine().audio().listenerVolume(), 0);
}

TEST_F(SceneFlowTest, ATutorialIsPassedThroughAtOnce) {
    world.store.setInt(keys::Sounds, 1);
    world.load(1);
    // One frame is enough to leave the tutorial, and far too short for the loading scene's bar to
    // fill, so the index rests at 2.
    world.frames(1);
    EXPECT_EQ(world.engine().activeSceneIndex(), 2);
}

TEST_F(SceneFlowTest, TutorialSkipMakesItsButtonUnusable) {
    // No frame may run after this load: the first one would leave the scene, and the pointers
    // taken below belong to it.
    world.load(1);
    auto* tutorial = world.at("Tutorial")->get<Tutorial>();
    auto* skip = world.at("Skip")->get<platform::Button>();
    EXPECT_TRUE(skip->usable); // not started yet
    tutorial->SkipButton();
    EXPECT_FALSE(skip->usable);
}

TEST(SceneFlowHelpers, LevelNamesTheLevelBeingPlayed) {
    testing::TestWorld world;
    world.addScene("S", R"({"name": "S", "objects": [
        {"name": "GameLevel", "components": [{"class": "Label"}]},
        {"name": "Level", "components": [{"class": "Level"}]}]})");
    world.load(0);
    // The level is counted from 0 and shown from 1, so 0 reads Level 1 and 8 reads Level 9. It is
    // static and keeps its last value after this test.
    for (auto [level, text] : {std::pair{0, "Level 1"}, std::pair{8, "Level 9"}}) {
        GameManager::currentLevel = level;
        world.at("Level")->get<Level>()->UpdateLevel();
        EXPECT_EQ(world.at("GameLevel")->get<platform::Label>()->text, text);
    }
    // With its label hidden, UpdateLevel logs an error instead of writing the text.
    world.at("GameLevel")->setActive(false);
    world.at("Level")->get<Level>()->UpdateLevel();
    EXPECT_FALSE(world.logged.errors().empty());
}

TEST(SceneFlowHelpers, LevelFiveReplayReArmsOnlyTheFirstPoint) {
    testing::TestWorld world;
    // The colliders are set the opposite way from the result expected below, so a replay that
    // touched none of them would fail.
    world.addScene("S", R"({"name": "S", "objects": [
        {"name": "P0", "components": [{"class": "BoxCollider", "isTrigger": true, "enabled": false}]},
        {"name": "P1", "components": [{"class": "BoxCollider", "isTrigger": true}]},
        {"name": "P2", "components": [{"class": "BoxCollider", "isTrigger": true}]},
        {"name": "Five", "components": [{"class": "LevelFiveScript", "Pickuppoints": ["P0", "P1", "P2"],
                                          "Pointsnumber": 3}]}]})");
    world.load(0);
    // The first frame sets the instance and brings the count of 3 from the scene down to 0.
    world.frames(1);
    auto* five = world.at("Five")->get<LevelFiveScript>();
    EXPECT_EQ(LevelFiveScript::instance, five);
    EXPECT_EQ(five->Pointsnumber, 0);
    // A count other than 0 is needed here, or the reset by ReplaySetting would not show.
    five->Pointsnumber = 2;
    five->ReplaySetting();
    EXPECT_EQ(five->Pointsnumber, 0);
    EXPECT_TRUE(world.at("P0")->get<platform::Collider>()->enabled());
    EXPECT_FALSE(world.at("P1")->get<platform::Collider>()->enabled());
    EXPECT_FALSE(world.at("P2")->get<platform::Collider>()->enabled());
}

} // namespace
} // namespace nn::game
