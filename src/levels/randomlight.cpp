#include "levels/randomlight.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void Randomlight::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    // Stays armed: each entry shows the light again and starts another wait.
    show(Light);
    startSequence(Off());
}

platform::Sequence Randomlight::Off() {
    co_await wait(4);
    hide(Light);
}

} // namespace nn::game
