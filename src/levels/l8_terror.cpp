#include "levels/l8_terror.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L8Terror::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player") && !tagged(other, "Baby")) return;
    // The player and the baby in their hands come in on the same frame: the second notice finds the
    // volume already disarmed.
    if (fired_) return;
    fired_ = true;
    playerCamMove(true);
    disarm(*this);
    show(Bats);
    show(Gas);
    startSequence(EndTerror());
}

platform::Sequence L8Terror::EndTerror() {
    play(&GameManager::ShockedCartoon);
    co_await wait(1);
    playerCamMove(false);
    play(&GameManager::runningsound);
    co_await wait(10);
    hide(Gas);
    hide(Bats);
}

} // namespace nn::game
