#pragma once

// A small world for the engine's tests: the engine with test doubles for every service and the engine's
// own classes, scene fixtures loaded from JSON text, and a hand-stepped clock. No game code.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/scene/scene_loader.h"
#include "platform/services/analytics_sdk.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"
#include "support/fake_device.h"
#include "support/scripted_ads_sdk.h"

namespace nn::testing {

class EngineWorld {
public:
    // Registers the engine's classes plus any extra ones a test adds before load().
    EngineWorld();
    virtual ~EngineWorld();
    EngineWorld(const EngineWorld&) = delete;
    EngineWorld& operator=(const EngineWorld&) = delete;

    platform::Log log;
    platform::LogCapture logged{log};
    platform::MemoryKeyValueStore store;
    platform::FakeDevice device;
    platform::RecordingAnalyticsSdk analytics;
    // Answers only when told; pumped at the start of every frame, as the game does.
    platform::ScriptedAdsSdk ads;
    platform::Settings settings;
    platform::MemorySettingsKeeper keeper;
    platform::Services services{log, store, device, analytics, ads, settings, keeper};
    platform::Registry registry;
    platform::SceneLibrary library;

    template <class T>
    void addClass(const std::string& name) {
        registry.add<T>(name);
    }

    platform::Engine& engine();

    // Scene fixtures: JSON text added to the build order under a name; the first one added is position 0.
    int addScene(const std::string& name, const std::string& json);
    // Loads the scene at once; fails the test with the loader's errors if it does not load.
    void load(int buildIndex);
    void load(const std::string& name);
    bool tryLoad(const std::string& json, std::vector<std::string>& errors);

    // Runs frames of dt until at least seconds of run time have passed.
    void tick(double seconds, float dt = 1.0f / 60.0f);
    void frames(int n, float dt = 1.0f / 60.0f);

    platform::SceneObject* at(const std::string& path);

protected:
    // What a world adds to its engine as it is made.
    virtual void prepare(platform::Engine&) {}
    void destroyEngine() {
        ads.watchCover(nullptr);
        engine_.reset();
    }

private:
    std::unique_ptr<platform::Engine> engine_;
    std::vector<std::string> texts_;
    std::string dir_;
};

} // namespace nn::testing
