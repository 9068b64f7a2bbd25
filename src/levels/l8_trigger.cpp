/*
 * Places the feeder at start-up, then answers the player's entry with lightning and sounds, shows
 * Next and disarms. The sequence sets the snake looping along Z; after 20 seconds it hides the
 * lightning but leaves that loop running.
 */
#include "levels/l8_trigger.h"

#include "levels/level_steps.h"
#include "platform/core/engine.h"
#include "platform/core/tween.h"

namespace nn::game {

using namespace steps;

void L8Trigger::start() {
    if (Feeder) Feeder->setPosition({94.835f, 0.956f, 159.292f});
}

void L8Trigger::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    show(Thunder);
    play(&GameManager::thunder);
    show(Next);
    play(&GameManager::ShockedCartoon);
    disarm(*this);
    startSequence(L8Thund());
}

platform::Sequence L8Trigger::L8Thund() {
    if (snake) engine().tweens().moveAxis(*snake, platform::Axis::Z, 159.277f, 1).loopBackAndForth();
    co_await wait(20);
    hide(Thunder);
}

} // namespace nn::game
