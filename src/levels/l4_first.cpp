/*
 * Stages the play room step, then swaps the baby for the dummy bed and brings out the car once the
 * baby is put down. Baba and Task handle the timed texts.
 */
#include "levels/l4_first.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L4first::start() {
    show(DoorUnlocked);
    hide(lockeddoor);
    hide(dummy1);
    show(dummybaby);
    // The baby starts the night at this fixed spot, wherever it was before.
    if (realBaby) realBaby->setPosition({85.79f, 4.41f, 161.317f});
    startSequence(Baba());
}

platform::Sequence L4first::Baba() {
    co_await wait(2);
    setTask("- Take the baby to the play room on the ground floor.");
    co_await wait(10);
    // Comes 2 + 10 = 12 s after the start of the sequence.
    play(&GameManager::laughloop);
}

void L4first::onTriggerEnter(SceneObject& other) {
    if (!babyPutDown(other)) return;
    vibrate(*this);
    clearTask();
    disarm(*this);
    if (GameManager* gm = manager()) hide(gm->indicationl4);
    show(Next);
    show(car);
    announce("Find the baby's toy car.");
    hide(realBaby);
    show(dummybed);
    startSequence(Task());
}

platform::Sequence L4first::Task() {
    co_await wait(2);
    closeAnnouncementByManager("- Find the baby's toy car.");
}

} // namespace nn::game
