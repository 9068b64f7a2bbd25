/*
 * Builds the engine lazily and steps it by hand. Loading, stepping and path lookup all go through
 * engine(), so whichever runs first creates it and calls prepare(). Layers reach it then only if
 * the library already has some. Fixture JSON is written to a directory the world owns and deletes.
 */
#include "support/engine_world.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/engine_classes.h"
#include "platform/physics/physics.h"

namespace nn::testing {

namespace fs = std::filesystem;

EngineWorld::EngineWorld() {
    platform::registerEngineClasses(registry);
    // Process id plus object address keeps parallel test processes, and worlds alive together in
    // one process, out of each other's files.
    dir_ = (fs::temp_directory_path() / ("nn-world-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(reinterpret_cast<std::uintptr_t>(this))))
               .string();
    fs::create_directories(dir_);
}

EngineWorld::~EngineWorld() {
    destroyEngine();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir_, ec);
}

platform::Engine& EngineWorld::engine() {
    if (!engine_) {
        engine_ = std::make_unique<platform::Engine>(services, registry);
        engine_->setSceneLibrary(&library);
        if (!library.layers().empty()) engine_->setLayers(library.layers());
        engine_->setPhysics(platform::createPhysicsWorld(*engine_));
        prepare(*engine_);
        // The ad layer's part, as the game has it: an advert that covers the screen suspends the engine,
        // and the notices come at the start of every frame.
        ads.watchCover([e = engine_.get()](bool covers) { e->setSuspended(covers); });
        engine_->addFrameHook(platform::FramePhase::Input, [this](platform::Engine&) { ads.pump(); });
    }
    return *engine_;
}

int EngineWorld::addScene(const std::string& name, const std::string& json) {
    // Files are named by build position, 0.json first, so scenes sharing a name do not overwrite
    // each other.
    fs::path file = fs::path(dir_) / (std::to_string(library.build().size()) + ".json");
    std::ofstream(file) << json;
    library.addScene({name, file});
    return static_cast<int>(library.build().size()) - 1;
}

void EngineWorld::load(int buildIndex) {
    std::vector<std::string> errors;
    bool ok = engine().loadSceneNow(buildIndex, &errors);
    std::string all;
    for (const auto& e : errors)
        all += e + "\n";
    // A fatal assertion returns only from this function; the calling test carries on.
    ASSERT_TRUE(ok) << all;
}

void EngineWorld::load(const std::string& name) {
    load(library.indexOf(name));
}

bool EngineWorld::tryLoad(const std::string& json, std::vector<std::string>& errors) {
    return platform::loadSceneText(engine(), library, json, "fixture.json", 0, errors);
}

void EngineWorld::tick(double seconds, float dt) {
    // The 1e-9 slack stops rounding in the summed steps from costing an extra frame.
    double end = engine().time().realTime + seconds - 1e-9;
    while (engine().time().realTime < end)
        engine().runFrame(dt);
}

void EngineWorld::frames(int n, float dt) {
    for (int i = 0; i < n; ++i)
        engine().runFrame(dt);
}

platform::SceneObject* EngineWorld::at(const std::string& path) {
    return engine().findByPath(path);
}

} // namespace nn::testing
