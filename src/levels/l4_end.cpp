/*
 * Closes the night when the player enters: the HUD goes, the closing scene takes the place of the
 * babies, and EndFour completes the level after 5 s of laughter.
 */
#include "levels/l4_end.h"

#include "levels/l4_first.h"
#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L4End::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    // A closing step runs once: the volume goes with the controls.
    disarm(*this);
    beginClosing();
    play(&GameManager::laughloop);
    hideHud();
    show(cutsene);
    if (GameManager* gm = manager()) hide(gm->l4cutscenebaby);
    // L4first may have no instance; its baby is then left alone.
    if (L4first* first = L4first::instance) hide(first->realBaby);
    if (L4text) L4text->object().setActive(false);
    startSequence(EndFour());
}

platform::Sequence L4End::EndFour() {
    co_await wait(5);
    stop(&GameManager::laughloop);
    completeLevel();
}

} // namespace nn::game
