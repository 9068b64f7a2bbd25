#pragma once

namespace nn::platform {
class Engine;
class Registry;
} // namespace nn::platform

namespace nn::game {

// Adds the game's component classes to a registry, beside the engine's (platform::registerEngineClasses):
// with both, every class the scene files may name.
void registerGameClasses(platform::Registry& registry);

// Fills the engine's content libraries with the game's own (the furniture props, the particle effects)
// and lets the flow ask the interaction layer what the player carries.
void registerGameContent(platform::Engine& engine);

} // namespace nn::game
