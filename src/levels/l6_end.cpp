/*
 * A feeder entering the volume turns the crying into laughter and disarms the step. Cut6 puts the
 * feeder away after 1 s, shows the closing scene for 5 s and completes the level.
 */
#include "levels/l6_end.h"

#include "levels/l6_second.h"
#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L6End::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Feed")) return;
    beginClosing();
    stop(&GameManager::cryloop);
    play(&GameManager::laughloop);
    disarm(*this);
    startSequence(Cut6());
}

platform::Sequence L6End::Cut6() {
    co_await wait(1);
    if (Feeder) hideCarried(*this, *Feeder);
    hideHud();
    show(Cut);
    if (L6Second::instance) hide(L6Second::instance->DummyBaby);
    co_await wait(5);

    hide(Cut);
    completeLevel();
}

} // namespace nn::game
