/*
 * Plays the water when the player enters, again two seconds later, and stops it after two more;
 * waterDrop stays shown.
 */
#include "levels/watersound.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void watersound::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    play(&GameManager::water);
    show(waterDrop);
    disarm(*this);
    startSequence(Drip());
}

platform::Sequence watersound::Drip() {
    co_await wait(2);
    play(&GameManager::water);
    co_await wait(2);
    stop(&GameManager::water);
}

} // namespace nn::game
