/*
 * Lays out the night's doors and babies, then lets the set-down baby start two sequences that run
 * side by side. Slam replaces the swinging door with its locked form, while Task raises a figure,
 * makes it jump and reveals the key. Collecting the key runs a static story effect that swaps the
 * doors back through the shared instance.
 */
#include "levels/l9_first.h"

#include "flow/camera_helpers.h"
#include "flow/story_effects.h"
#include "interaction/inventory.h"
#include "keys/persisted_keys.h"
#include "levels/level_steps.h"
#include "levels/night_stories.h"
#include "platform/core/engine.h"
#include "platform/core/tween.h"
#include "platform/core/world_components.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"

namespace nn::game {

using namespace steps;

namespace {

// How long the door takes to swing shut before its locked form replaces it.
constexpr double kSlamSeconds = 0.8;

// The music the player switched off stays off, and music already playing is not started over.
void playMusicIfOn(const platform::Component& from) {
    GameManager* gm = manager();
    // Only a stored value of exactly 1 counts as on. The manager and its source are checked first
    // because the next line dereferences both.
    if (!gm || !gm->BGMSound || from.services().store.getInt(keys::Music) != 1) return;
    if (!gm->BGMSound->isPlaying()) gm->BGMSound->play();
}

} // namespace

void L9First::start() {
    hide(actualdummy);
    show(Gas);
    show(DoorUnlocked);
    hide(lockeddoor);
    hide(dummy1);
    show(dummybaby);
    show(realBaby);
    // This overrides wherever the scene placed the baby.
    if (realBaby) realBaby->setPosition({85.79f, 4.5f, 161.317f});
    startSequence(Leveltext());
}

platform::Sequence L9First::Leveltext() {
    co_await wait(2);
    setTask("- Take the baby to the room downstairs for change.");
    co_await wait(2);
    play(&GameManager::cryloop);
}

void L9First::onTriggerEnter(SceneObject& other) {
    if (!babyPutDown(other)) return;
    play(&GameManager::shocksound);
    playerCamMove(true);
    playMusicIfOn(*this);
    disarm(*this);
    hide(realBaby);
    show(realbaby2);
    show(Fire);
    // The slam first: a hidden door cannot swing.
    SceneObject* cabinet = DoorUnlocked ? DoorUnlocked->child("cabinet") : nullptr;
    // slamShut returns false when the child is missing or has no cabinet script. The animation
    // trigger is tried next, and an error is logged if that is impossible too. The step goes on in
    // each case, so the key still appears.
    if (!slamShut(cabinet)) {
        if (auto* anim = cabinet ? cabinet->get<platform::AnimationController>() : nullptr)
            anim->setTrigger("CloseCab");
        else
            services().log.error("L9First: the door '" +
                                 (DoorUnlocked ? DoorUnlocked->name() : std::string("(none)")) +
                                 "' has no child named cabinet with an animation controller");
    }
    startSequence(Slam());
    show(Next);
    announce("Find the key to the room, then find the baby.");
    startSequence(Task());
}

platform::Sequence L9First::Slam() {
    co_await wait(kSlamSeconds);
    hide(DoorUnlocked);
    show(lockeddoor);
    if (auto* locked = lockeddoor ? lockeddoor->get<LockedDoor>() : nullptr)
        locked->LockedHai = "Find the key to unlock.";
}

platform::Sequence L9First::Task() {
    // Counted from here, the knock comes at 1 second, the jump at 1 + 4 = 5, the key at 5 + 2 = 7,
    // and the figure goes at 7 + 3 = 10.
    show(dummy1);
    if (dummy1) engine().tweens().moveAxis(*dummy1, platform::Axis::Y, 1.474f, 5);
    setTask("- Find the key to the room, then find the baby.");
    co_await wait(1);

    play(&GameManager::Knock);
    playerCamMove(false);
    co_await wait(4);

    if (dummy1) engine().tweens().jump(*dummy1, {86.3463f, 4.952f, 165.2f}, 1.0f, 1, 5);
    co_await wait(2);

    show(key);
    // Cleared separately, so the text goes even when popUpOk refuses to resume play.
    clearPopupText();
    popUpOk();
    co_await wait(3);

    hide(dummy1);
}

void L9First::KeyCollected(KelInteractableInventoryItemScript& item) {
    L9First* level = instance;
    if (!level) return;
    show(level->Next);
    setTask("- Find the baby.");
    // Reverses the swap made by Slam, then treats the upstairs pair of doors the same way.
    hide(level->lockeddoor);
    show(level->DoorUnlocked);
    show(level->updoorunlocked);
    hide(level->Updoorlocked);
    show(level->dummymid);
    // Delays belongs to the item, so the item runs it.
    item.startStorySequence(item.Delays());
}

void addNightNineStory() {
    constexpr int night = 8;
    setStoryEffect(night, StoryMoment::NightStart, "", hideFeeder);
    // Any cabinet opened on the last night gives the feeder back.
    setStoryEffect(night, StoryMoment::CabinetOpened, "", showFeeder);
    setItemStoryEffect(night, "Key", L9First::KeyCollected);
}

} // namespace nn::game
