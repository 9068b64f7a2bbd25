#pragma once

namespace nn::platform {

class Registry;

// Adds the engine's own component classes (user interface, audio, lights, colliders...) to a registry.
void registerEngineClasses(Registry& registry);

} // namespace nn::platform
