#pragma once

namespace nn::platform {
class Registry;
}

namespace nn::game {

// Adds the game's component classes to a registry, beside the engine's (platform::registerEngineClasses):
// with both, every class the scene files may name.
void registerGameClasses(platform::Registry& registry);

} // namespace nn::game
