#pragma once

namespace nn::platform {
class Registry;
}

namespace nn::game {

// The level scripts, the cut components they show, and the story effects of the items they place.
void registerLevelClasses(platform::Registry& registry);

} // namespace nn::game
