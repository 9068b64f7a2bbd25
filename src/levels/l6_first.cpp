/*
 * Places the baby and the door state at start-up, then gives the task after two seconds. Putting
 * the baby down disarms the volume, swaps realBaby for dummy1 and announces the feeder.
 */
#include "levels/l6_first.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L6first::start() {
    if (realBaby) realBaby->setPosition({85.79f, 4.41f, 161.317f});
    show(dummythis);
    hide(dummylast);
    hide(locked);
    show(unloced);
    startSequence(bablu());
}

platform::Sequence L6first::bablu() {
    co_await wait(2);
    play(&GameManager::cryloop);
    setTask("- Bring baby in the room downstairs and feed him.");
}

void L6first::onTriggerEnter(SceneObject& other) {
    if (!babyPutDown(other)) return;
    clearTask();
    disarm(*this);
    show(dummy1);
    hide(realBaby);
    show(Next);
    announce("Bring the baby's feeder from the kitchen.");
    startSequence(Task());
}

platform::Sequence L6first::Task() {
    co_await wait(2);
    closeAnnouncementByManager("- Bring the baby's feeder from the kitchen.");
    co_await wait(2);
    // The cry is played again four seconds into the sequence, two after the announcement was
    // closed.
    play(&GameManager::cryloop);
}

} // namespace nn::game
