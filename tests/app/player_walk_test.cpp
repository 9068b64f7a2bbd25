// A new player's way from a fresh data folder into a night and back to the menu, in the real game with
// its real scenes: the scene, the stored keys and the analytics lines checked at every step.

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/game_app.h"
#include "flow/game_manager.h"
#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "platform/services/key_value_store.h"
#include "platform/services/settings.h"
#include "support/temp_dir.h"

namespace nn::app {
namespace {

using nlohmann::json;

class PlayerWalk : public ::testing::Test {
protected:
    void SetUp() override {
        game::GameManager::currentLevel = 0;
        AppOptions o;
        o.dataDir = temp.path();
        o.online = "yes";
        // The stand-in ad network answers at once, so the adverts come where the game asks for them.
        // Adverts unpaced, so that each placement on the way shows one.
        std::ofstream(temp / "settings.json")
            << R"({"adLoadSeconds": 0, "interstitialGapSeconds": 0, "interstitialFirstRunQuietSeconds": 0})";
        app = std::make_unique<GameApp>(o);
        std::string error;
        ASSERT_TRUE(app->start(&error)) << error;
    }
    platform::Engine& engine() { return app->engine(); }
    // Runs frames until the condition holds; false after the given run time.
    bool runUntil(const std::function<bool()>& done, double seconds) {
        double end = app->runTime() + seconds;
        while (!done()) {
            if (app->runTime() > end) return false;
            app->frame();
        }
        return true;
    }
    void run(double seconds) {
        double end = app->runTime() + seconds;
        while (app->runTime() < end)
            app->frame();
    }
    bool inScene(const std::string& name) { return engine().activeSceneName() == name; }
    bool shown(const std::string& path) {
        auto* o = engine().findByPath(path);
        return o && o->activeInHierarchy();
    }
    bool press(const std::string& path) {
        bool ok = platform::pressButton(engine(), path);
        app->frame();
        return ok;
    }
    // The analytics lines written since the last call.
    std::vector<json> newEvents() {
        std::ifstream in(temp / "analytics.jsonl");
        std::vector<json> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(json::parse(line));
        std::vector<json> fresh(all.begin() + static_cast<long>(seen), all.end());
        seen = all.size();
        return fresh;
    }
    static std::vector<std::string> ids(const std::vector<json>& events) {
        std::vector<std::string> out;
        for (const json& e : events)
            out.push_back(e.contains("id") ? e["id"].get<std::string>() : e["kind"].get<std::string>());
        return out;
    }
    int key(const char* name) { return app->store().getInt(name); }
    // An interstitial covers the screen: the game stands still until the player closes it, which its
    // close button allows after 3 s.
    void closeInterstitial() {
        const std::string close = "AdsManager/Advert/Ad/Interstitial/Close";
        ASSERT_TRUE(runUntil([&] { return shown(close); }, 3.0)) << "no advert came";
        const double clock = engine().time().time;
        EXPECT_FALSE(press(close));
        run(3);
        EXPECT_EQ(engine().time().time, clock) << "no game time passes under an advert";
        ASSERT_TRUE(press(close));
        EXPECT_FALSE(shown("AdsManager/Advert/Ad/Interstitial"));
    }

    platform::test::TempDir temp;
    std::unique_ptr<GameApp> app;
    std::size_t seen = 0;
};

TEST_F(PlayerWalk, FromAFreshInstallIntoTheNightOfTheMarkAndBackToTheMenu) {
    // Launch: the consent prompt over the policy panel, in the menu.
    app->frame();
    ASSERT_TRUE(inScene("Main Menu"));
    EXPECT_TRUE(shown("Canvas/ConsentPanel"));
    EXPECT_TRUE(shown("Canvas/PolicyPanel"));
    EXPECT_EQ(key("Sounds"), 1);
    EXPECT_EQ(key("Music"), 1);
    EXPECT_EQ(key("VibrateMode"), 1);
    EXPECT_FALSE(app->store().hasKey("levelAt"));
    auto launch = newEvents();
    ASSERT_EQ(ids(launch), (std::vector<std::string>{"session_start", "screenName:Main Menu"}));
    std::string session = launch[0]["session"];
    EXPECT_EQ(launch[1]["session"], session);

    ASSERT_TRUE(press("Canvas/ConsentPanel/Accept"));
    EXPECT_EQ(key("ConsentSet"), 1);
    ASSERT_TRUE(press("Canvas/PolicyPanel/Accept"));
    app->frame();
    // Then the brightness check, once.
    ASSERT_TRUE(shown("Canvas/Calibration"));
    ASSERT_TRUE(press("Canvas/Calibration/Done"));
    EXPECT_FALSE(shown("Canvas/Calibration"));
    EXPECT_NE(platform::test::readFile(temp / "settings.json").find("\"brightnessCalibrated\": true"),
              std::string::npos);
    EXPECT_TRUE(shown("Canvas/Start"));

    // The progress mark says the third night, whichever night's button is pressed.
    app->store().setInt("levelAt", 2);
    ASSERT_TRUE(press("Canvas/Start/Play"));
    EXPECT_TRUE(shown("Canvas/Page1"));
    ASSERT_TRUE(press("Canvas/Page1/Night 1"));
    EXPECT_TRUE(shown("Canvas/Page1/Night 1/Marker"));
    EXPECT_EQ(key("OnceOnly"), 0);
    EXPECT_TRUE(newEvents().empty());

    ASSERT_TRUE(runUntil([&] { return inScene("Loading"); }, 1.0));
    EXPECT_EQ(engine().activeSceneIndex(), 2);
    EXPECT_TRUE(shown("Canvas/Bar"));
    // At half fill the loading screen asks for an interstitial.
    closeInterstitial();
    ASSERT_TRUE(runUntil([&] { return inScene("Zazoru Rozad Urar demo_scene"); }, 4.0));
    app->frame();
    EXPECT_EQ(game::GameManager::currentLevel, 2);
    EXPECT_EQ(key("levelAt"), 2);
    auto night = newEvents();
    ASSERT_EQ(ids(night),
              (std::vector<std::string>{"screenName:Gameplay2", "progression", "LevelStart:levelNumber:2"}));
    for (const json& e : night)
        EXPECT_EQ(e["session"], session);
    EXPECT_EQ(night[1]["score"], 2);

    // After the intro the night is heard, and the pause button answers.
    ASSERT_TRUE(runUntil([&] { return shown("Canvas/PauseButton"); }, 5.0));
    EXPECT_EQ(engine().audio().listenerVolume(), 1);
    ASSERT_TRUE(press("Canvas/PauseButton"));
    closeInterstitial();
    EXPECT_TRUE(shown("Canvas/Pause"));
    EXPECT_TRUE(shown("AdsManager/Advert/Ad/Banner")) << "the pause asks for the banner";
    EXPECT_EQ(engine().timeScale(), 0);
    EXPECT_TRUE(engine().audio().listenerPaused());

    // Options from the pause: the volume and the look, kept in the settings file at once.
    ASSERT_TRUE(press("Canvas/Pause/Options"));
    engine().findByPath("Canvas/Options/MasterVolume/Slider")->get<platform::Slider>()->setValue(0.6f);
    engine().findByPath("Canvas/Options/LookSensitivity/Slider")->get<platform::Slider>()->setValue(2);
    ASSERT_TRUE(press("Canvas/Options/Back"));
    EXPECT_TRUE(shown("Canvas/Pause"));
    std::string settings = platform::test::readFile(temp / "settings.json");
    EXPECT_NE(settings.find("\"masterVolume\": 0.6"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"lookSensitivity\": 2"), std::string::npos) << settings;

    ASSERT_TRUE(press("Canvas/Pause/Menu"));
    EXPECT_TRUE(shown("Canvas/Loading"));
    EXPECT_EQ(engine().timeScale(), 1);
    closeInterstitial();
    ASSERT_TRUE(runUntil([&] { return inScene("Main Menu"); }, 4.0));
    EXPECT_EQ(key("levelAt"), 2);
    app->frame();
    EXPECT_TRUE(shown("Canvas/Start"));
    EXPECT_FALSE(shown("Canvas/PolicyPanel"));
    EXPECT_FALSE(shown("Canvas/ConsentPanel"));
    EXPECT_FALSE(shown("Canvas/Calibration"));
    EXPECT_FALSE(engine().audio().listenerPaused());
    EXPECT_EQ(engine().audio().listenerVolume(), 1);
    auto back = newEvents();
    EXPECT_EQ(ids(back), (std::vector<std::string>{"screenName:Main Menu"}));

    // And into play again.
    ASSERT_TRUE(press("Canvas/Start/Play"));
    ASSERT_TRUE(press("Canvas/Page1/Night 1"));
    closeInterstitial();
    ASSERT_TRUE(runUntil([&] { return inScene("Zazoru Rozad Urar demo_scene"); }, 5.0));
    EXPECT_EQ(game::GameManager::currentLevel, 2);

    // A restart keeps the options and passes the first-run screens.
    app.reset();
    game::GameManager::currentLevel = 0;
    AppOptions o;
    o.dataDir = temp.path();
    app = std::make_unique<GameApp>(o);
    std::string error;
    ASSERT_TRUE(app->start(&error)) << error;
    app->frame();
    app->frame();
    EXPECT_FLOAT_EQ(engine().services().settings.masterVolume, 0.6f);
    EXPECT_FLOAT_EQ(engine().services().settings.lookSensitivity, 2);
    EXPECT_TRUE(shown("Canvas/Start"));
    for (const char* first : {"Canvas/ConsentPanel", "Canvas/PolicyPanel", "Canvas/Calibration"})
        EXPECT_FALSE(shown(first)) << first;
}

} // namespace
} // namespace nn::app
