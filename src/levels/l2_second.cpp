#include "levels/l2_second.h"

#include "levels/l2_first.h"
#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L2Second::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Feed")) return;
    setPrompt(*this, "Feed the baby");
    if (other.name() != "Feeder" || object().name() != "L22") return;
    beginClosing();
    stop(&GameManager::cryloop);
    playIfSoundsOn(&GameManager::laughsimple);
    vibrate(*this);
    clearTask();
    // The feeder that entered is the one named "Feeder"; the hands let go of it as it goes.
    hideCarried(*this, other);
    if (Milk) Milk->play();
    disarm(*this);
    startSequence(NextLvl());
}

void L2Second::onTriggerExit(SceneObject& other) {
    // The reminder belongs to the place: carried away, it would stay over the rest of the night.
    if (other.compareTag("Feed")) clearPrompt(*this);
}

platform::Sequence L2Second::NextLvl() {
    clearPrompt(*this);
    co_await wait(1);

    hideHud();
    show(Cut);
    if (L2First* first = L2First::instance) hide(first->newbaby);
    co_await wait(2);

    completeLevel();
}

} // namespace nn::game
