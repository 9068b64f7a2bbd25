#pragma once

namespace nn::platform {
class Component;
}

namespace nn::game {

// Night 4's toys: the story effects of the items tagged "Car", "Horse" and "Ball".
void setToyStoryEffects();
// All three toys are in the inventory.
bool allToysFound(const platform::Component& from);

} // namespace nn::game
