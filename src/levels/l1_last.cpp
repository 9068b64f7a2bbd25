#include "levels/l1_last.h"

#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L1Last::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    // A closing step runs once, whatever brings the player back into the volume.
    disarm(*this);
    beginClosing();
    play(&GameManager::LevelCom);
    clearTask();
    vibrate(*this);
    show(fade);
    startSequence(Next());
}

platform::Sequence L1Last::Next() {
    hideHud();
    co_await wait(1);

    hide(fade);
    show(LAstAnim);
    co_await wait(2);

    completeLevel();
}

} // namespace nn::game
