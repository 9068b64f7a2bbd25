/*
 * Plays a sound once when the player enters, disarming its volume first, with a second sound at
 * level index 8.
 */
#include "levels/running_scrpit.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void RunningScrpit::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    disarm(*this);
    play(&GameManager::runningsound);
    if (GameManager::currentLevel == 8) play(&GameManager::utensilss);
}

} // namespace nn::game
