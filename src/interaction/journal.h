#pragma once

#include <string>
#include <vector>

#include "interaction/interactable_base.h"
#include "platform/core/audio.h"

namespace nn::game {

// Pages the player reads full-screen.
class KelInteractableJournalScript : public KelInteractableBaseScript {
public:
    std::string postReadInteractionString;
    std::vector<std::string> journalPages;

    void awake() override;
    void activateJournal();
    void deactivateJournal();

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableBaseScript>()
            .field("postReadInteractionString", &KelInteractableJournalScript::postReadInteractionString)
            .field("journalPages", &KelInteractableJournalScript::journalPages);
    }
};

// A recording that starts the first time the player looks at it.
class KelInteractableAudioDiaryScript : public KelInteractableBaseScript {
public:
    std::string audioDiaryTitle = "DEFAULT DIARY TITLE";
    platform::ClipRef audioDiaryClip;
    std::string postPlaybackInteractionString;
    // What the recording says, shown as its caption while it plays.
    std::string audioDiaryCaption;
    bool hasBeenPlayed = false;
    platform::ObjectRef interactionManager;

    void awake() override;
    void start() override;
    void discoverObject() override;
    void stopAudioDiary();

    template <class D>
    static void describe(D& d) {
        using A = KelInteractableAudioDiaryScript;
        d.template inherit<KelInteractableBaseScript>()
            .field("audioDiaryTitle", &A::audioDiaryTitle)
            .field("audioDiaryClip", &A::audioDiaryClip)
            .field("postPlaybackInteractionString", &A::postPlaybackInteractionString)
            .field("audioDiaryCaption", &A::audioDiaryCaption)
            .field("hasBeenPlayed", &A::hasBeenPlayed)
            .field("interactionManager", &A::interactionManager);
    }
};

} // namespace nn::game
