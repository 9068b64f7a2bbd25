/*
 * Makes the dummy ball bounce when the player enters, then swaps it for the real one. Each move
 * lasts 1 s and is followed by a 1 s wait, so one ends as the next begins.
 */
#include "levels/l4_fourth.h"

#include "levels/l4_toys.h"
#include "levels/level_steps.h"
#include "platform/core/engine.h"

namespace nn::game {

using namespace steps;
using platform::Axis;

void L4Fourth::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    play(&GameManager::shocksound);
    disarm(*this);
    startSequence(BallJump());
}

platform::Sequence L4Fourth::BallJump() {
    auto bounceTo = [&](float y) {
        // An empty reference skips the move, while waits and sounds go on.
        if (SceneObject* ball = Dummyball.get()) engine().tweens().moveAxis(*ball, Axis::Y, y, 1);
    };
    co_await wait(1);
    bounceTo(5.7f);
    co_await wait(1);
    bounceTo(4.221f);
    co_await wait(1);
    // The ball has just come down to 4.221, so this sounds on landing.
    play(&GameManager::Ballsound);
    bounceTo(5.7f);
    co_await wait(1);
    bounceTo(4.221f);
    play(&GameManager::Ballsound);
    co_await wait(1);

    hide(Dummyball);
    show(realBall);
    // The way back to the baby opens only with every toy found.
    if (allToysFound(*this)) show(next);
}

} // namespace nn::game
