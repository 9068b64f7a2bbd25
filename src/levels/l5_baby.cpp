/*
 * Sets out the crying baby and waits for it to be put down. The trigger then swaps baby for
 * dummy5, exchanges the cupboards and announces the next task. Both task lines come from sequences
 * that wait two seconds first.
 */
#include "levels/l5_baby.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L5Baby::start() {
    play(&GameManager::cryloop);
    hide(dummyreal);
    show(dummy);
    if (baby) baby->setPosition({85.79f, 4.41f, 161.317f});
    show(babygas);
    startSequence(babyy());
}

platform::Sequence L5Baby::babyy() {
    co_await wait(2);
    setTask("- Change baby's clothes in the room upstairs.");
}

void L5Baby::onTriggerEnter(SceneObject& other) {
    if (!babyPutDown(other)) return;
    clearTask();
    // dummy5 takes over the spot where baby was left, so the swap happens in place.
    if (dummy5 && baby) dummy5->setPosition(baby->position());
    show(dummy5);
    hide(baby);
    disarm(*this);
    show(Next);
    show(REALALMARI);
    hide(FAKEALMARI);
    announce("Grab the baby's clothes from the cupboard.");
    startSequence(Task());
}

platform::Sequence L5Baby::Task() {
    co_await wait(2);
    closeAnnouncementByManager("- Grab the baby's clothes from the cupboard.");
}

} // namespace nn::game
