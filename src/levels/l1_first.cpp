#include "levels/l1_first.h"

#include "flow/game_manager.h"
#include "levels/level_steps.h"

namespace nn::game {

using namespace steps;

void L1first::start() {
    playIfSoundsOn(&GameManager::cryloop);
    if (SceneObject* babyT = findNamed(*this, "BabyT")) babyT->setActive(false);
    show(babydummy);
    startSequence(StartText());
}

platform::Sequence L1first::StartText() {
    co_await wait(3);
    // The eighth night leaves its feeder on the kitchen island: the task says where it really is.
    if (GameManager::currentLevel == 0)
        setTask("- Feed the baby from the feeder in the fridge");
    else if (GameManager::currentLevel == 7)
        setTask("- Feed the baby from the feeder on the kitchen island");
}

void L1first::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Feed")) return;
    // Fed, the baby has nothing left to cry about.
    stop(&GameManager::cryloop);
    vibrate(*this);
    clearTask();
    // The feeder that entered goes, held or not; a name lookup might find another one.
    removeCarried(*this, other);
    if (Milk) Milk->play();
    if (CutBaby) {
        hide(babydummy);
        show(CutBaby);
    }
    if (GameManager::currentLevel == 7) {
        if (fire) show(fire);
        playerCamMove(true);
    }
    show(Nextr);
    hideHud();
    startSequence(Next());
    disarm(*this);
}

platform::Sequence L1first::Next() {
    announce("Take the baby to the room for a nap.");
    co_await wait(1.5);

    playerCamMove(false);
    if (CutBaby) {
        hide(CutBaby);
        show(babydummy);
    }
    show(dummy);
    showHud();
    clearPrompt(*this);
    hidePopup();
    setTask("- Take the baby to the room on first floor for a nap.");
    show(baby);
    co_await wait(2);

    popUpOk();
    stop(&GameManager::laughloop);
}

void L1first::onTriggerExit(SceneObject& other) {
    if (tagged(other, "Player")) clearPrompt(*this);
}

} // namespace nn::game
