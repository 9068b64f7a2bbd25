#include "levels/l8_first.h"

#include "flow/story_effects.h"
#include "levels/l1_first.h"
#include "levels/level_steps.h"
#include "levels/night_stories.h"

namespace nn::game {

using namespace steps;

void L8First::start() {
    babyT_ = Object(findNamed(*this, "BabyT"));
    hide(babyT_);
    show(babydummy);
}

void L8First::onTriggerEnter(SceneObject& other) {
    if (!tagged(other, "Feed")) return;
    clearTask();
    // The feeder that entered goes, held or not.
    removeCarried(*this, other);
    show(dummy);
    if (Milk) Milk->play();
    show(Nextr);
    startSequence(Next());
    disarm(*this);
}

platform::Sequence L8First::Next() {
    co_await wait(1);
    clearPrompt(*this);
    show(babyT_);
    announce("Take the baby to the room for a nap.");
    co_await wait(2);
    setTask("- Take the baby to the room on first floor for a nap.");
    popUpOk();
}

void L8First::onTriggerExit(SceneObject& other) {
    // Also after it fired: the player who was inside when it disarmed still walks out of it.
    if (tagged(other, "Player")) clearPrompt(*this);
}

void addNightEightStory() {
    constexpr int night = 7;
    // The eighth night leaves its feeder on the kitchen island: the task says where it really is.
    setStoryEffect(night, StoryMoment::BabyWaits, "", [](platform::Component&) {
        setTask("- Feed the baby from the feeder on the kitchen island");
    });
    // The feeding lights the fire and shakes the camera for the feeding scene.
    setStoryEffect(night, StoryMoment::BabyFed, "", [](platform::Component& where) {
        if (auto* bouncer = dynamic_cast<L1first*>(&where); bouncer && bouncer->fire) show(bouncer->fire);
        playerCamMove(true);
    });
    setStoryEffect(night, StoryMoment::DoorOpened, "UpdoorFree", screamOnce);
}

} // namespace nn::game
