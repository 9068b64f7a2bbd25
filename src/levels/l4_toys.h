#pragma once

namespace nn::platform {
class Component;
}

namespace nn::game {

// Night 4's toys are the story effects of the items tagged "Car", "Horse" and "Ball" (addNightFourStory).
// All three toys are in the inventory.
bool allToysFound(const platform::Component& from);

} // namespace nn::game
