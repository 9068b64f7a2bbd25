#pragma once

namespace nn::platform {
class Registry;
}

namespace nn::app {

// The one list of every component class the scene files may name: the engine's and the game's.
void registerAllClasses(platform::Registry& registry);

} // namespace nn::app
