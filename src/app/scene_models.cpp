/*
 * Loads the models a scene asks for into a shared ModelLibrary, in up to two passes. The early
 * pass takes just the requests the library calls quick; prepare() then hands over the full list,
 * once per scene load, and reports progress if some request was not quick. Both log differences
 * between the library's running totals, so each line counts its own load alone.
 */
#include "app/scene_models.h"

#include <chrono>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/render/scene_models.h"
#include "platform/services/log.h"
#include "platform/services/paths.h"

namespace nn::app {

using namespace nn::platform;

namespace {

// Below this the bar would only flicker.
constexpr double kBarAfterSeconds = 0.3;

} // namespace

std::unique_ptr<ModelLibrary> openModelLibrary(Log& log) {
    ModelLibrary::Options o;
    std::filesystem::path cache = resolveCacheDir();
    // Without a cache folder the option keeps its default and the library is still made.
    if (!cache.empty()) o.cacheFolder = cache / "models";
    return std::make_unique<ModelLibrary>(log, o);
}

void readCachedModels(const Engine& engine, ModelLibrary& library, Log& log) {
    if (!library.available()) return;
    std::vector<ModelLibrary::Request> cached;
    for (auto& r : modelRequests(engine))
        if (library.quick(r.id, r.parts)) cached.push_back(std::move(r));
    if (cached.empty()) return;
    // Copied before the load, so that the subtraction below has the old count.
    const ModelLibrary::Stats before = library.stats();
    library.load(cached);
    log.info("models: " + std::to_string(library.stats().fromCache - before.fromCache) +
             " read from the cache while the window opened");
}

SceneModels::SceneModels(ModelLibrary& library, Log& log, std::function<void(float)> present)
    : library_(library), log_(log), present_(std::move(present)) {}

void SceneModels::prepare(const Engine& engine) {
    // seenLoads_ starts at -1, so the first call gets past this even at a count of 0. It is
    // updated before the availability check, so an unavailable library is not asked again until
    // another scene loads.
    if (engine.sceneLoads() == seenLoads_) return;
    seenLoads_ = engine.sceneLoads();
    if (!library_.available()) return;
    auto requests = modelRequests(engine);
    int slow = 0;
    for (const auto& r : requests)
        if (!library_.quick(r.id, r.parts)) ++slow;
    if (requests.empty()) return;
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    ModelLibrary::Stats before = library_.stats();
    // With slow at 2, a callback at 0.2 s draws nothing, while one at 0.4 s with 3 of 12 done
    // presents 0.25. With slow at 0 no bar shows, however long the load takes.
    library_.load(requests, [&](int done, int total) {
        if (slow > 0 && present_ && elapsed() > kBarAfterSeconds)
            present_(static_cast<float>(done) / static_cast<float>(total));
    });
    const ModelLibrary::Stats& after = library_.stats();
    char line[200];
    std::snprintf(line, sizeof line,
                  "models: %zu ready in %.2f s (%d imported, %d from the cache, %d failed)", requests.size(),
                  elapsed(), after.imported - before.imported, after.fromCache - before.fromCache,
                  after.failed - before.failed);
    log_.info(line);
}

} // namespace nn::app
