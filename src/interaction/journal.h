#pragma once

#include <string>
#include <vector>

#include "interaction/interactable_base.h"
#include "platform/core/audio.h"

namespace nn::game {

// Pages the player reads full-screen.
class KelInteractableJournalScript : public KelInteractableBaseScript {
public:
    NN_FIELDS(KelInteractableJournalScript);
    NN_FIELD(postReadInteractionString, std::string);
    NN_FIELD(journalPages, std::vector<std::string>);

    void awake() override;
    void activateJournal();
    void deactivateJournal();

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableBaseScript>();
        describeFields<NnSelf>(d);
    }
};

// A recording that starts the first time the player looks at it.
class KelInteractableAudioDiaryScript : public KelInteractableBaseScript {
public:
    NN_FIELDS(KelInteractableAudioDiaryScript);
    NN_FIELD(audioDiaryTitle, std::string) = "DEFAULT DIARY TITLE";
    NN_FIELD(audioDiaryClip, platform::ClipRef);
    NN_FIELD(postPlaybackInteractionString, std::string);
    // What the recording says, shown as its caption while it plays.
    NN_FIELD(audioDiaryCaption, std::string);
    NN_FIELD(hasBeenPlayed, bool) = false;
    NN_FIELD(interactionManager, platform::ObjectRef);

    void awake() override;
    void start() override;
    void discoverObject() override;
    void stopAudioDiary();

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableBaseScript>();
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
