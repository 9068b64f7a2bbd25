/*
 * Sends the diaper on a scripted flight when the player enters, then swaps it for the one to be
 * caught. The handler gives the task and starts Fly, which lays axis moves, lightning and sounds
 * over timed waits.
 */
#include "levels/l3_second.h"

#include "levels/level_steps.h"
#include "platform/core/engine.h"

namespace nn::game {

using namespace steps;
using platform::Axis;

void L3Second::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    play(&GameManager::ShockedCartoon);
    startSequence(Fly());
    disarm(*this);
    setTask("- Catch the diaper and change baby's diaper.");
    show(next);
    play(&GameManager::thunder);
    // Fly turns this off again after seven waits of 0.2 s, 1.4 s in all.
    playerCamMove(true);
}

platform::Sequence L3Second::Fly() {
    platform::Tweens& tweens = engine().tweens();
    SceneObject* diaper = Diaper.get();
    // Later moves start on top of earlier ones still running on the same axis, as the flight was drawn.
    auto moveTo = [&](Axis axis, float to, float seconds) {
        // With no diaper set, the caller gets an empty handle and no tween is started.
        return diaper ? tweens.moveAxis(*diaper, axis, to, seconds) : platform::TweenHandle{};
    };
    moveTo(Axis::Z, 162, 1);
    moveTo(Axis::Y, 1.64f, 1);
    moveTo(Axis::X, 90.6f, 1);
    show(Lightening);
    co_await wait(0.2);
    hide(Lightening);
    co_await wait(0.2);
    show(Lightening);
    co_await wait(0.2);
    hide(Lightening);
    co_await wait(0.2);
    show(Lightening);
    // The fifth wait of 0.2 s makes 1 s, the length of the three opening moves.
    co_await wait(0.2);

    hide(Lightening);
    moveTo(Axis::Z, 155.96f, 5);
    moveTo(Axis::X, 87, 8);
    moveTo(Axis::Y, 2.049f, 8).loopBackAndForth();
    co_await wait(0.2);
    show(Lightening);
    co_await wait(0.2);

    playerCamMove(false);
    hide(Lightening);
    play(&GameManager::Knock);
    // With the two waits before it this makes 0.2 + 0.2 + 7.6 = 8 s, just the length of the X move
    // to 87.
    co_await wait(7.6);

    moveTo(Axis::Z, 159.299f, 5);
    moveTo(Axis::X, 86, 10);
    moveTo(Axis::Y, 4.2f, 5).loopBackAndForth();
    // Only 3 s of the 10 s move on X pass before the next one starts on that axis.
    co_await wait(3);

    moveTo(Axis::Z, 163.652f, 3);
    moveTo(Axis::X, 87.38f, 3);
    moveTo(Axis::Y, 4.559f, 3).loopBackAndForth();
    co_await wait(3);

    // Wherever the flight has got to, it ends here.
    if (diaper) tweens.killAll(*diaper);
    hide(Diaper);
    play(&GameManager::shocksound);
    show(REalDiaper);
}

} // namespace nn::game
