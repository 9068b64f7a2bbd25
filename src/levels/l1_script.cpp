/*
 * Leads from the nap to the rest once the baby is put down: the next task's object shows at once,
 * the written task 2 s later.
 */
#include "levels/l1_script.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L1Script::start() {
    clearPrompt(*this);
    show(OrigBaby);
}

void L1Script::onTriggerEnter(SceneObject& other) {
    if (!babyPutDown(other)) return;
    playIfSoundsOn(&GameManager::laughsimple);
    vibrate(*this);
    clearTask();
    // Without a manager the indication is left alone and the step goes on.
    if (GameManager* gm = manager()) hide(gm->indicationl1);
    show(Task2);
    announce("Take some rest downstairs.");
    startSequence(PopUp());
}

platform::Sequence L1Script::PopUp() {
    co_await wait(2);
    setTask("-Take some rest on sofa downstairs.");
    popUpOk();
}

} // namespace nn::game
