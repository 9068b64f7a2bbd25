#include "levels/l1_first.h"

#include "flow/game_manager.h"
#include "flow/story_effects.h"
#include "levels/level_steps.h"
#include "levels/night_stories.h"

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
    // Nights 1 and 8 share this step; each writes its own task.
    runStoryEffects(StoryMoment::BabyWaits, *this);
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
    runStoryEffects(StoryMoment::BabyFed, *this);
    show(Nextr);
    hideHud();
    startSequence(Next());
    disarm(*this);
}

platform::Sequence L1first::Next() {
    announce("Take the baby to the room for a nap.");
    co_await wait(1.5);

    // Sent on every level, though only index 7 starts the movement.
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

void addNightOneStory() {
    constexpr int night = 0;
    setStoryEffect(night, StoryMoment::BabyWaits, "",
                   [](platform::Component&) { setTask("- Feed the baby from the feeder in the fridge"); });
    // The feeder taken from the fridge: its sound shows.
    setStoryEffect(night, StoryMoment::PickedUp, "Feed", [](platform::Component&) {
        if (L1first::instance) show(L1first::instance->DummySound);
    });
    setStoryEffect(night, StoryMoment::PickedUp, "Baby", [](platform::Component&) {
        if (GameManager* gm = manager()) show(gm->indicationl1);
    });
}

} // namespace nn::game
