/*
 * Starts the night with the bath props shown and a delayed task, then waits for the set-down baby
 * to enter the volume. That contact swaps the scene to blood and snakes and starts a timed cut,
 * which ends by giving the HUD back with an announcement. The item story effects carry the night
 * on from there: they are static, reach the scene through the shared instance and do nothing
 * without one.
 */
#include "levels/l7_first.h"

#include "flow/story_effects.h"
#include "interaction/inventory.h"
#include "levels/level_steps.h"
#include "levels/night_stories.h"
#include "platform/core/engine.h"
#include "platform/core/tween.h"

namespace nn::game {

using namespace steps;

void L7First::start() {
    show(dummyactual);
    show(RealBaby);
    show(Water);
    show(Gas);
    startSequence(babba());
}

platform::Sequence L7First::babba() {
    co_await wait(2);
    play(&GameManager::cryloop);
    setTask("- Take the baby to the washroom tub for a bath.");
}

void L7First::onTriggerEnter(SceneObject& other) {
    // A baby still in hand returns here, before disarm, so a later contact can fire the step.
    if (!babyPutDown(other)) return;
    play(&GameManager::shocksound);
    clearTask();
    disarm(*this);
    hideHud();
    hide(RealBaby);
    show(DummyBaby);
    show(CutScene);
    show(blood);
    hide(Water);
    playIfSoundsOn(SnakeSound);
    show(Shampoo);
    for (const Object& snake : Snake)
        show(snake);
    SnakeOut();
    startSequence(Bijli());
}

void L7First::SnakeOut() {
    platform::Tweens& tweens = engine().tweens();
    for (const Object& snake : Snake) {
        // show accepts an empty reference, but the tweens dereference the snake, so empty entries
        // are skipped here.
        if (!snake) continue;
        tweens.moveAxis(*snake, platform::Axis::Y, snakeLowY, 1).loopBackAndForth();
        tweens.moveAxis(*snake, platform::Axis::X, snakeCrawlX, 150).loopBackAndForth();
    }
}

platform::Sequence L7First::Bijli() {
    show(Thunder);
    co_await wait(5);

    hide(Thunder);
    hide(CutScene);
    stop(SnakeSound);
    showHud();
    announce("Bring the shampoo and soap quickly.");
    co_await wait(3);

    // This form leaves the HUD alone; showHud already gave it back three seconds earlier.
    closeAnnouncementDirectly("- Bring the shampoo and soap");
}

void L7First::ShampooCollected(KelInteractableInventoryItemScript& /*item*/) {
    if (!instance) return;
    show(instance->soap);
    setTask("- Grab the soap.");
}

void L7First::SoapCollected(KelInteractableInventoryItemScript& /*item*/) {
    if (!instance) return;
    show(instance->next);
    setTask("- Give baby a bath.");
}

void addNightSevenStory() {
    // Nights count from zero here, so 6 is the seventh night.
    constexpr int night = 6;
    setStoryEffect(night, StoryMoment::NightStart, "", hideFeeder);
    setStoryEffect(night, StoryMoment::PickedUp, "Baby", [](platform::Component&) {
        if (GameManager* gm = manager()) show(gm->indicationl7);
    });
    setStoryEffect(night, StoryMoment::PutDown, "Baby", [](platform::Component&) {
        if (GameManager* gm = manager()) hide(gm->indicationl7);
    });
    setItemStoryEffect(night, "Shampoo", L7First::ShampooCollected);
    setItemStoryEffect(night, "Soap", L7First::SoapCollected);
}

} // namespace nn::game
