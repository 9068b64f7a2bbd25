#pragma once

#include <nlohmann/json_fwd.hpp>

namespace nn::platform {

class Engine;
class Component;
struct ComponentClass;

// Every object of the scene and the surviving ones: path, tag, active flags, world position, and each
// component's described fields (labels' text, buttons' usable flag, images' fill...), plus what only
// the run knows (whether a sound is playing, what reaches the output).
nlohmann::json dumpObjects(const Engine& engine, bool survivors);
nlohmann::json dumpComponent(const Component& component);

} // namespace nn::platform
