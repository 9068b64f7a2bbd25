/*
 * Passes its start on to the game manager, when one exists.
 */
#include "flow/levelcompletead.h"

#include "flow/game_manager.h"

namespace nn::game {

void levelcompletead::start() {
    if (GameManager::instance) GameManager::instance->levelcompleteAd();
}

} // namespace nn::game
