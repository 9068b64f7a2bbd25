/*
 * Ends the night on the player's contact: the trigger restores the tub through L7First's shared
 * instance, then a coroutine holds the closing cut for five seconds before the level completes.
 */
#include "levels/l7_end.h"

#include "levels/l7_first.h"
#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L7End::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    beginClosing();
    // Bathed, the baby stops crying.
    stop(&GameManager::cryloop);
    play(&GameManager::laughsimple);
    clearTask();
    disarm(*this);
    // Without a live L7First the props stay as they are, and the cut still plays.
    if (L7First* level = L7First::instance) {
        hide(level->blood);
        show(level->Water);
        hide(level->DummyBaby);
        for (const platform::ObjectRef& snake : level->Snake)
            hide(snake);
    }
    startSequence(EndCut());
}

platform::Sequence L7End::EndCut() {
    hideHud();
    show(CutEnd);
    co_await wait(5);

    clearPrompt(*this);
    completeLevel();
}

} // namespace nn::game
