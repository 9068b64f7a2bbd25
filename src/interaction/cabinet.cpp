/*
 * Opens and closes animated cabinets and doors when the player uses their handle. The handle's
 * activate reads the cabinet's cabinetOpen flag, calls openCabinet or closeCabinet, and plays its
 * own clip. Those methods change the handle's prompt and set animation triggers, but leave the
 * flag to the animations.
 */
#include "interaction/cabinet.h"

#include "flow/story_effects.h"
#include "platform/core/engine.h"
#include "platform/core/world_components.h"
#include "platform/services/log.h"

namespace nn::game {

void DemoCabinetScript::setOpenerLabel(const char* text) {
    auto* opener = doorOpenerLeft ? doorOpenerLeft->get<KelInteractableActivateScript>() : nullptr;
    if (!opener) {
        services().log.error("DemoCabinetScript:: '" + object().name() +
                             "' has no doorOpenerLeft with an activatable interactable");
        return;
    }
    opener->interactionString = text;
}

void DemoCabinetScript::fire(const char* first, const char* second) {
    // Both trigger names go to the same controller on this object; without a controller nothing
    // moves, though the prompt has already changed.
    auto* animator = object().get<platform::AnimationController>();
    if (!animator) {
        services().log.error("DemoCabinetScript:: '" + object().name() + "' has no animation controller");
        return;
    }
    animator->setTrigger(first);
    animator->setTrigger(second);
}

void DemoCabinetScript::openCabinet() {
    // The night being played adds its own story: a scare, the feeder given back.
    runStoryEffects(StoryMoment::CabinetOpened, *this, object().tag());
    setOpenerLabel("Close the door.");
    fire("OpenCabinet", "OpenCab");
}

void DemoCabinetScript::closeCabinet() {
    setOpenerLabel("Open the door.");
    fire("CloseCabinet", "CloseCab");
}

void DemoCabinetInteractionScript::awake() {
    // The plain creation step: a handle stays usable while the player carries something.
    KelInteractableBaseScript::awake();
    // Set after the base awake, so that the base step cannot overwrite these two values.
    canInteractWithWhileHoldingObject = true;
    interactionType = eInteractionType::ACTIVATE;
    if (!cabinet)
        services().log.error("DemoCabinetInteractionScript:: the cabinet object of '" + object().name() +
                             "' cannot be found");
}

void DemoCabinetInteractionScript::playOwn(const platform::ClipRef& clip) {
    auto* source = object().get<platform::SoundSource>();
    if (!source) return;
    source->clip = clip;
    source->play();
}

void DemoCabinetInteractionScript::activate() {
    auto* target = cabinet ? cabinet->get<DemoCabinetScript>() : nullptr;
    if (!target) {
        // Already reported at creation when the reference is missing.
        if (cabinet)
            services().log.error("DemoCabinetInteractionScript:: '" + cabinet->name() +
                                 "' carries no DemoCabinetScript");
        return;
    }
    // Here target->cabinetOpen is the cabinet's flag, while the plain cabinetOpen below is this
    // handle's sound clip. Until an animation changes the flag, a second use goes the same way as
    // the first.
    if (target->cabinetOpen) {
        target->closeCabinet();
        playOwn(cabinetClose);
        return;
    }
    target->openCabinet();
    playOwn(cabinetOpen);
    // Only opening starts the delayed story step; closing returned above.
    startSequence(Delay());
}

platform::Sequence DemoCabinetInteractionScript::Delay() {
    // The wait of 1 puts DoorOpened after the CabinetOpened effects that openCabinet ran at once,
    // and it passes the handle's tag, not the cabinet's.
    co_await wait(1);
    runStoryEffects(StoryMoment::DoorOpened, *this, object().tag());
}

} // namespace nn::game
