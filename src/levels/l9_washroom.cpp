/*
 * Plays the bath once the set-down baby enters, then a coroutine moves the player, holds the cut,
 * fades and gives out the feeder task. It borrows two babies from L9First, hiding one at the start
 * and showing the other at the end.
 */
#include "levels/l9_washroom.h"

#include "levels/l9_first.h"
#include "levels/level_steps.h"
#include "platform/core/world_components.h"

namespace nn::game {

using namespace steps;

void L9Washroom::start() {
    show(Waters);
}

void L9Washroom::onTriggerEnter(SceneObject& other) {
    if (!babyPutDown(other)) return;
    // In the warm bath the crying gives way to laughter.
    stop(&GameManager::cryloop);
    play(&GameManager::laughloop);
    clearTask();
    if (auto* volume = object().get<platform::BoxCollider>()) volume->setEnabled(true);
    show(CutScene);
    hideHud();
    startSequence(Next());
}

platform::Sequence L9Washroom::Next() {
    if (L9First::instance) hide(L9First::instance->realbaby2);
    // Reading index 8 needs at least nine entries, so the size is tested first.
    if (GameManager* gm = manager(); gm && gm->Player && gm->PlayerPos.size() > 8 && gm->PlayerPos[8])
        gm->Player->setPosition(gm->PlayerPos[8]->position());
    co_await wait(5);

    // The manager is looked up again after each wait, as it may have gone while the sequence was
    // suspended.
    if (GameManager* gm = manager()) show(gm->FadeImg);
    hide(CutScene);
    co_await wait(1);

    if (GameManager* gm = manager()) hide(gm->FadeImg);
    announce("Take the baby's feeder to room upstairs.");
    showHud();
    co_await wait(3);

    hidePopup();
    clearPopupText();
    setTask("- Take the baby's feeder to room upstairs.");
    if (L9First::instance) show(L9First::instance->dummybaby);
    hide(gas);
    show(next);
}

} // namespace nn::game
