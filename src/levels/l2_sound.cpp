/*
 * Plays the shock sound on the player's first entry, then disarms its own volume.
 */
#include "levels/l2_sound.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L2Sound::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    play(&GameManager::shocksound);
    disarm(*this);
}

} // namespace nn::game
