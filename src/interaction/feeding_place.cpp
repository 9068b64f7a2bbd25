#include "interaction/feeding_place.h"

#include "platform/core/world_components.h"

namespace nn::game {

void KelFeedingPlaceScript::awake() {
    KelInteractableBaseScript::awake();
    interactionType = eInteractionType::STATIC;
    canInteractWithWhileHoldingObject = true;
}

bool KelFeedingPlaceScript::answersHands(const platform::SceneObject* held) const {
    auto* volume = object().get<platform::BoxCollider>();
    return held && held->compareTag(takes) && volume && volume->enabled();
}

void KelFeedingPlaceScript::interactHolding(platform::SceneObject& held) {
    if (!answersHands(&held)) return;
    // Into the middle of the volume: its step takes it from there at the next contact.
    held.setPosition(object().position());
}

} // namespace nn::game
