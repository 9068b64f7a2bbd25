#pragma once

#include <memory>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/engine_classes.h"
#include "platform/services/analytics_sdk.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"
#include "support/fake_device.h"
#include "support/scripted_ads_sdk.h"

namespace nn::platform::bench {

// An engine with test doubles and the engine's own classes, for measuring the engine alone. The engine
// reads the registry as it goes, so a benchmark may register classes of its own afterwards.
struct BareEngine {
    Log log;
    MemoryKeyValueStore store;
    FakeDevice device;
    RecordingAnalyticsSdk analytics;
    ScriptedAdsSdk ads;
    Settings settings;
    MemorySettingsKeeper keeper;
    Services services{log, store, device, analytics, ads, settings, keeper};
    Registry registry;
    std::unique_ptr<Engine> engine;

    BareEngine() {
        registerEngineClasses(registry);
        engine = std::make_unique<Engine>(services, registry);
        ads.watchCover([e = engine.get()](bool covers) { e->setSuspended(covers); });
    }
    ~BareEngine() {
        ads.watchCover(nullptr);
        engine.reset();
    }
    BareEngine(const BareEngine&) = delete;
    BareEngine& operator=(const BareEngine&) = delete;
};

} // namespace nn::platform::bench
