/*
 * Entering the volume shuts the player in: the door slams, the walls are exchanged and, 1 s later,
 * the camera is released and the search for the key begins. Collecting the key, which arrives as
 * an item story effect, reverses the doors and walls and shows the next step.
 */
#include "levels/l6_second.h"

#include "flow/story_effects.h"
#include "interaction/inventory.h"
#include "levels/l6_first.h"
#include "levels/level_steps.h"
#include "levels/night_stories.h"
#include "platform/core/world_components.h"

namespace nn::game {

using namespace steps;

void L6Second::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Player")) return;
    playerCamMove(true);
    play(&GameManager::ShockedCartoon);
    show(DoorLocked);
    if (L6first::instance) hide(L6first::instance->dummy1);
    show(DummyBaby);
    // The animation trigger is only the fallback for when slamShut reports false; a DoorAnim
    // without a controller is skipped.
    if (!slamShut(DoorAnim.get())) {
        if (auto* anim = DoorAnim ? DoorAnim->get<platform::AnimationController>() : nullptr)
            anim->setTrigger("CloseCabinet");
    }
    hide(DoorUnlocked);
    for (const Object& wall : RealWall)
        hide(wall);
    for (const Object& wall : DummyWall)
        show(wall);
    show(KLight);
    disarm(*this);
    show(Key);
    startSequence(findkey());
}

platform::Sequence L6Second::findkey() {
    co_await wait(1);
    playerCamMove(false);
    play(&GameManager::Knock);
    setTask("- Find the key to get out.");
}

platform::Sequence L6Second::KeyPopup() {
    co_await wait(2);
    // Closes, 2 s later, the popup that KeyCollected announced.
    closeAnnouncementDirectly("- Take the feeder to the baby.");
}

void L6Second::KeyCollected(KelInteractableInventoryItemScript& /*item*/) {
    // Registered as a plain function, so it has no object of its own and works through the
    // instance; without one, collecting the key changes nothing here.
    L6Second* level = instance;
    if (!level) return;
    show(level->Next);
    hide(level->DoorLocked);
    show(level->DoorUnlocked);
    // The popup says what the task line says, and closes again: an empty one would stay all night.
    announce("Take the feeder to the baby.");
    play(&GameManager::shocksound);
    show(level->KLight);
    setTask("- Take the feeder to the baby.");
    for (const Object& wall : level->RealWall)
        show(wall);
    for (const Object& wall : level->DummyWall)
        hide(wall);
    play(&GameManager::Scream);
    level->startSequence(level->KeyPopup());
}

void addNightSixStory() {
    // Counted from zero: 5 is night 6.
    constexpr int night = 5;
    setStoryEffect(night, StoryMoment::NightStart, "", hideFeeder);
    setStoryEffect(night, StoryMoment::PutDown, "Baby", showFeeder);
    setItemStoryEffect(night, "Key", L6Second::KeyCollected);
}

} // namespace nn::game
