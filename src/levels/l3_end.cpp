#include "levels/l3_end.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L3End::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Diaper")) return;
    setPrompt(*this, "Change the baby's diaper.");
    if (other.name() != "Diaper" || object().name() != "DiaperChange") return;
    beginClosing();
    stop(&GameManager::cryloop);
    playIfSoundsOn(&GameManager::laughsimple);
    vibrate(*this);
    hideCarried(*this, other);
    clearTask();
    disarm(*this);
    startSequence(NextLvl());
}

void L3End::onTriggerExit(SceneObject& other) {
    if (other.compareTag("Diaper")) clearPrompt(*this);
}

platform::Sequence L3End::NextLvl() {
    clearPrompt(*this);
    hideHud();
    show(Cut3);
    co_await wait(2);

    // The level index and the progress mark rise with the panel, not 2 s before it: a time-out in
    // between would report the wrong night, and a restart would start the next one.
    completeLevel();
}

} // namespace nn::game
