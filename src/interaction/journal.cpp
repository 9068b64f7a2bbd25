/*
 * Switches journals and audio diaries between their states as the player uses them. A journal
 * drops its collider while it is open and gets it back, with an optional new prompt, when closed.
 * A diary looks up the interaction manager in start(), and the first discoverObject() call passes
 * the diary to it for playback.
 */
#include "interaction/journal.h"

#include "interaction/interaction_manager.h"
#include "platform/core/engine.h"
#include "platform/core/world_components.h"
#include "platform/services/log.h"

namespace nn::game {

void KelInteractableJournalScript::awake() {
    KelInteractableBaseScript::awake();
    canInteractWithWhileHoldingObject = false;
    interactionType = eInteractionType::JOURNAL;
}

void KelInteractableJournalScript::activateJournal() {
    if (auto* c = object().get<platform::Collider>()) c->setEnabled(false);
}

void KelInteractableJournalScript::deactivateJournal() {
    // An empty string means the prompt stays as it was.
    if (!postReadInteractionString.empty()) interactionString = postReadInteractionString;
    if (auto* c = object().get<platform::Collider>()) c->setEnabled(true);
}

void KelInteractableAudioDiaryScript::awake() {
    KelInteractableBaseScript::awake();
    interactionType = eInteractionType::AUDIODIARY;
}

void KelInteractableAudioDiaryScript::start() {
    interactionManager = platform::ObjectRef(engine().find("KelInteractionManager"));
    if (!interactionManager)
        services().log.error(
            "KelInteractableAudioDiaryScript:: Cannot find Interaction Manager in Kel Interaction Manager!");
}

void KelInteractableAudioDiaryScript::discoverObject() {
    hasBeenDiscovered = true;
    // Later looks stop here, so the manager is asked at most once.
    if (hasBeenPlayed) return;
    hasBeenPlayed = true;
    if (!interactionManager) return;
    if (auto* manager = interactionManager->get<KelInteractionManagerScript>())
        manager->playNewAudioDiary(object());
}

void KelInteractableAudioDiaryScript::stopAudioDiary() {
    if (!postPlaybackInteractionString.empty()) interactionString = postPlaybackInteractionString;
}

} // namespace nn::game
