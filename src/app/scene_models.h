#pragma once

// Makes the furniture models of each newly loaded scene ready before its first frame is drawn, with a
// progress bar while models are imported rather than read from the cache.

#include <functional>
#include <memory>

#include "platform/assets/model_library.h"

namespace nn::platform {
class Engine;
class Log;
} // namespace nn::platform

namespace nn::app {

// The game's furniture models: the installed archives, cached under the XDG cache folder.
std::unique_ptr<platform::ModelLibrary> openModelLibrary(platform::Log& log);

// The loaded scene's models that need no import (the cache has them), with no progress shown and no GL:
// what a helper thread can read while the window opens, so that prepare() finds them in memory.
void readCachedModels(const platform::Engine& engine, platform::ModelLibrary& library, platform::Log& log);

class SceneModels {
public:
    // present(fraction) draws the bar and shows it.
    SceneModels(platform::ModelLibrary& library, platform::Log& log,
                std::function<void(float fraction)> present);

    // After each frame: when a scene was loaded since the last call, loads what it names.
    void prepare(const platform::Engine& engine);

private:
    platform::ModelLibrary& library_;
    platform::Log& log_;
    std::function<void(float)> present_;
    int seenLoads_ = -1;
};

} // namespace nn::app
