/*
 * Plays the end of the game once an object tagged "Feed" enters. The handler begins the closing,
 * removes the feeder and puts the first cut in place of the dummy baby; GameKhatam then runs the
 * second cut and the sounds on timed waits.
 */
#include "levels/game_end.h"

#include "levels/l9_first.h"
#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void GameEnd::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Feed")) return;
    beginClosing();
    play(&GameManager::laughloop);
    clearTask();
    hideHud();
    // The feeder that entered goes, held or not.
    removeCarried(*this, other);
    if (Milk) Milk->play();
    if (L9First::instance) hide(L9First::instance->dummybaby);
    show(CutScene);
    startSequence(GameKhatam());
}

platform::Sequence GameEnd::GameKhatam() {
    co_await wait(2);
    hide(CutScene);
    show(CutEnd);
    co_await wait(3);

    play(&GameManager::shocksound);
    co_await wait(3);

    play(&GameManager::laughloop);
    play(Doorsound);
    co_await wait(3);

    play(&GameManager::runningsound);
    co_await wait(1);

    stop(&GameManager::runningsound);
    // The waits add up to 2 + 3 + 3 + 3 + 1 = 12 s after the feeding.
    endGame();
}

} // namespace nn::game
