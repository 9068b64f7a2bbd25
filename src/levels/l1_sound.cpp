/*
 * Plays one door sound on the player's first entry, then disarms itself.
 */
#include "levels/l1_sound.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void l1Sound::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    play(doors);
    disarm(*this);
}

} // namespace nn::game
