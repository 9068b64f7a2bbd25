/*
 * Sends the car off on X and Z together over 4 s when the player enters, and shows the next object
 * without waiting for it to arrive.
 */
#include "levels/l4_second.h"

#include "levels/level_steps.h"
#include "platform/core/engine.h"

namespace nn::game {

using namespace steps;
using platform::Axis;

void L4Second::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    play(&GameManager::ShockedCartoon);
    if (SceneObject* car = Car.get()) {
        engine().tweens().moveAxis(*car, Axis::X, 84.248f, 4);
        engine().tweens().moveAxis(*car, Axis::Z, 163.172f, 4);
    }
    disarm(*this);
    show(Next);
}

} // namespace nn::game
