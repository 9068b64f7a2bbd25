#include "support/test_world.h"

#include <gtest/gtest.h>

#include "analytics/analytics.h"
#include "flow/game_manager.h"
#include "frontend/rate_us_script.h"
#include "game_classes.h"
#include "keys/persisted_keys.h"

namespace nn::testing {

TestWorld::TestWorld() {
    game::registerGameClasses(registry);
    // The game's statics outlive scenes, and tests share a process: start each test from launch state.
    game::GameManager::currentLevel = 0;
    game::GameManager::hintcounter = 0;
    game::RateUsScript::iterationCounter = 0;
    game::Analytics::attach(&analytics);
    // An install whose player has answered the advert question, with interstitials unpaced: tests of
    // the question start from an empty store, tests of the pacing set its settings.
    store.setInt(game::keys::ConsentSet, 1);
    settings.interstitialGapSeconds = 0;
    settings.interstitialFirstRunQuietSeconds = 0;
}

TestWorld::~TestWorld() {
    // The engine goes first: components may still report while they are destroyed.
    destroyEngine();
    game::Analytics::attach(nullptr);
}

void TestWorld::prepare(platform::Engine& engine) {
    game::registerGameContent(engine);
}

void TestWorld::useGameScenes() {
    std::string err;
    auto lib = platform::SceneLibrary::open(NINENIGHTS_SCENES_DIR, &err);
    ASSERT_TRUE(lib.has_value()) << err;
    // Replaces scenes added earlier. The engine's pointer stays good because the member is
    // assigned in place.
    library = std::move(*lib);
    engine().setLayers(library.layers());
}

void TestWorld::useGameScenesAsAReturningPlayer() {
    useGameScenes();
    settings.brightnessCalibrated = true;
    for (const char* key : {game::keys::FirstTime, game::keys::Sounds, game::keys::Music,
                            game::keys::VibrateMode, game::keys::ConsentSet})
        store.setInt(key, 1);
}

} // namespace nn::testing
