/*
 * Builds an engine around the test doubles and drives it by hand. The constructor registers
 * classes and resets game statics, the engine itself is made on first use, and scenes reach it
 * through the shared library member. Loading and stepping all go through engine(), so whichever
 * comes first triggers the setup.
 */
#include "support/test_world.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ads/tarn_ads_network.h"
#include "analytics/analytics.h"
#include "audio/audio_manager.h"
#include "flow/game_manager.h"
#include "flow/time_count.h"
#include "frontend/rate_us_script.h"
#include "game_classes.h"
#include "platform/engine_classes.h"
#include "platform/physics/physics.h"

namespace nn::testing {

namespace fs = std::filesystem;

TestWorld::TestWorld() {
    platform::registerEngineClasses(registry);
    game::registerGameClasses(registry);
    // The game's statics outlive scenes, and tests share a process: start each test from launch state.
    game::GameManager::currentLevel = 0;
    game::GameManager::hintcounter = 0;
    game::RateUsScript::iterationCounter = 0;
    game::Analytics::attach(&analytics);
    // Process id and object address keep the folders of parallel test runs and of coexisting
    // worlds apart.
    dir_ = (fs::temp_directory_path() / ("nn-world-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(reinterpret_cast<std::uintptr_t>(this))))
               .string();
    fs::create_directories(dir_);
}

TestWorld::~TestWorld() {
    // The engine goes first, while analytics is still attached and the scene files still exist.
    engine_.reset();
    game::Analytics::attach(nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

platform::Engine& TestWorld::engine() {
    if (!engine_) {
        engine_ = std::make_unique<platform::Engine>(services, registry);
        engine_->setSceneLibrary(&library);
        // Layers are copied over at creation only, so a library replaced later must set them
        // again.
        if (!library.layers().empty()) engine_->setLayers(library.layers());
        engine_->setPhysics(platform::createPhysicsWorld(*engine_));
        game::registerGameContent(*engine_);
        engine_->addFrameHook(platform::FramePhase::Input, [this](platform::Engine&) { ads.pump(); });
    }
    return *engine_;
}

int TestWorld::addScene(const std::string& name, const std::string& json) {
    // The count before adding names the file and becomes the returned index: with two scenes
    // present, this writes 2.json and returns 2.
    fs::path file = fs::path(dir_) / (std::to_string(library.build().size()) + ".json");
    std::ofstream(file) << json;
    library.addScene({name, file});
    return static_cast<int>(library.build().size()) - 1;
}

void TestWorld::load(int buildIndex) {
    std::vector<std::string> errors;
    bool ok = engine().loadSceneNow(buildIndex, &errors);
    std::string all;
    for (const auto& e : errors)
        all += e + "\n";
    // A failed assertion leaves only this function; the calling test carries on.
    ASSERT_TRUE(ok) << all;
}

void TestWorld::load(const std::string& name) {
    load(library.indexOf(name));
}

bool TestWorld::tryLoad(const std::string& json, std::vector<std::string>& errors) {
    return platform::loadSceneText(engine(), library, json, "fixture.json", 0, errors);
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

void TestWorld::tick(double seconds, float dt) {
    // The small slack stops rounding in the summed time from costing an extra frame.
    double end = engine().time().realTime + seconds - 1e-9;
    while (engine().time().realTime < end)
        engine().runFrame(dt);
}

void TestWorld::frames(int n, float dt) {
    for (int i = 0; i < n; ++i)
        engine().runFrame(dt);
}

platform::SceneObject* TestWorld::at(const std::string& path) {
    return engine().findByPath(path);
}

} // namespace nn::testing
