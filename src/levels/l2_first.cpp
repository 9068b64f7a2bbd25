/*
 * Opens the night with crying and writes the feeding task after 3 s. When the player enters, the
 * dummy baby gives way to the new one and both following objects are shown.
 */
#include "levels/l2_first.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L2First::start() {
    playIfSoundsOn(&GameManager::cryloop);
    if (SceneObject* babyT = findNamed(*this, "BabyT")) babyT->setActive(false);
    show(DummyBaby);
    startSequence(Texting());
}

platform::Sequence L2First::Texting() {
    co_await wait(3);
    setTask("- Feed the baby from the feeder in the fridge.");
}

void L2First::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    hide(DummyBaby);
    show(newbaby);
    show(Nextr);
    show(next2);
    disarm(*this);
}

} // namespace nn::game
