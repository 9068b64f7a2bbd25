/*
 * Starting the step lays out the washroom scene, and BabyPamper writes the first task 2 s later. A
 * baby put down in the volume is swapped for dummy1, the next step is shown, and EndText closes
 * the announcement after 3 s. The picked-up and put-down indication is registered separately as
 * story effects.
 */
#include "levels/l3_first.h"

#include "flow/story_effects.h"
#include "levels/level_steps.h"
#include "levels/night_stories.h"

namespace nn::game {

using namespace steps;

void L3First::start() {
    playIfSoundsOn(&GameManager::cryloop);
    if (SceneObject* babyT = findNamed(*this, "BabyT")) babyT->setActive(true);
    hide(Feeeder);
    show(PamperGas);
    show(GasActual);
    show(dummybaaby);
    startSequence(BabyPamper());
}

platform::Sequence L3First::BabyPamper() {
    co_await wait(2);
    setTask("- Take the baby to the washroom tub to change diaper.");
}

void L3First::onTriggerEnter(SceneObject& other) {
    if (!babyPutDown(other)) return;
    clearTask();
    vibrate(*this);
    // Placed before it is shown, so dummy1 appears where the baby was set down. With either
    // reference empty it keeps its own position.
    if (dummy1 && realbaby) dummy1->setPosition(realbaby->position());
    show(dummy1);
    disarm(*this);
    hide(realbaby);
    show(next);
    announce("Change baby's diaper by putting on the new one.");
    startSequence(EndText());
}

platform::Sequence L3First::EndText() {
    co_await wait(3);
    closeAnnouncementDirectly("- Change baby's diaper by putting on the new one.");
}

void addNightThreeStory() {
    // Nights count from zero here, so 2 is night 3.
    constexpr int night = 2;
    setStoryEffect(night, StoryMoment::PickedUp, "Baby", [](platform::Component&) {
        if (GameManager* gm = manager()) show(gm->indicationl3);
    });
    setStoryEffect(night, StoryMoment::PutDown, "Baby", [](platform::Component&) {
        if (GameManager* gm = manager()) hide(gm->indicationl3);
    });
}

} // namespace nn::game
