#pragma once

#include <string>
#include <vector>

#include "platform/core/audio.h"
#include "platform/core/component.h"
#include "platform/core/render_components.h"
#include "platform/services/key_bindings.h"

namespace nn::platform {
// Only pointers and a CompRef to these types appear below, so declarations are enough here. Code
// that calls their members has to include the full definitions.
class Camera;
class FirstPersonController;
} // namespace nn::platform

namespace nn::game {

// These two are used only as reference parameters. Declaring them keeps this header free of the
// interactable headers, whose implementations may include it in turn, as journal.cpp does.
class KelInteractableBaseScript;
class KelInteractablePickupScript;

// The first-person interaction layer: targets what the view centre rests on, picks up, carries, examines
// and puts back, uses props in place, collects items, and shows journals and audio diaries.
class KelInteractionManagerScript : public platform::Component {
public:
    NN_FIELDS(KelInteractionManagerScript);
    using Vec2 = platform::Vec2;
    using Vec3 = platform::Vec3;
    using Object = platform::ObjectRef;

    NN_FIELD(examinationDeadzone, float) = 0.1f;
    NN_FIELD(examineRotationSpeed, float) = 5.8f;
    NN_FIELD(reticleEnabled, bool) = true;
    NN_FIELD(interactionTextEnabled, bool) = true;
    NN_FIELD(inactiveReticle, std::string) = "dot";
    NN_FIELD(activeReticle, std::string) = "dot_active";
    NN_FIELD(putbackLayerMask, std::vector<std::string>){"KelPutBackObjects"};
    NN_FIELD(interactionLayerMask, std::vector<std::string>){"Default", "Interactable", "KelPickupObjects"};
    NN_FIELD(interactionRange, float) = 1.5f;
    // Forgiving aim: with the centre of a thing within aimReach of the eyes, the dot anywhere on its box
    // (a door's leaf end to end, the baby head to toe) or near its centre (within this many degrees)
    // targets it as if the dot were on it; the task's own item first.
    NN_FIELD(aimForgiveness, float) = 0;
    NN_FIELD(aimReach, float) = 2.3f;
    NN_FIELD(interactionLabel, Object);
    NN_FIELD(interactionLabelTargetScale, Vec3){0};
    NN_FIELD(interactionLabelLargestScale, Vec3){1};
    NN_FIELD(interactionLabelSmallestScale, Vec3){0};
    NN_FIELD(reticle, Object);
    NN_FIELD(journalCloseButton, Object);
    NN_FIELD(journalPreviousButton, Object);
    NN_FIELD(journalNextButton, Object);
    NN_FIELD(journalBackground, Object);
    NN_FIELD(journalPage, Object);
    // A page that names no picture is text, written on the page in ink, with its number and the keys.
    NN_FIELD(journalText, Object);
    NN_FIELD(journalPageNumber, Object);
    NN_FIELD(journalKeys, Object);
    NN_FIELD(currentJournalPages, std::vector<std::string>);
    NN_FIELD(currentJournalPageIndex, int) = 0;
    NN_FIELD(audioDiaryLabel, Object);
    NN_FIELD(audioDiaryLabelTargetScale, Vec3){1};
    NN_FIELD(audioDiaryLabelLargestScale, Vec3){1.1f};
    NN_FIELD(audioDiaryLabelSmallestScale, Vec3){0.9f};
    NN_FIELD(playingAudioDiary, bool) = false;
    NN_FIELD(currentAudioDiary, Object);
    NN_FIELD(fadingDiaryText, bool) = false;
    NN_FIELD(defaultDiaryColor, platform::Color){1, 1, 1, 1};
    NN_FIELD(diaryFadeColor, platform::Color){1, 1, 1, 0};
    NN_FIELD(currentInteractableObject, Object);
    NN_FIELD(currentHeldObject, Object);
    NN_FIELD(currentPutbackObject, Object);
    NN_FIELD(interactionObjectPickupLocation, Object);
    NN_FIELD(interactionObjectExamineLocation, Object);
    NN_FIELD(interactionObjectTossLocation, Object);
    NN_FIELD(audioDiaryPlayer, Object);
    NN_FIELD(journalSFXPlayer, Object);
    NN_FIELD(examiningObject, bool) = false;
    NN_FIELD(zoomedFOV, float) = 24.0f;
    NN_FIELD(unZoomedFOV, float) = 60.0f;
    NN_FIELD(cameraZoomedIn, bool) = false;
    NN_FIELD(cameraZoomChangeRate, float) = 0.1f;
    NN_FIELD(zoomedMouseSensitivity, Vec2){1.5f, 1.5f};
    NN_FIELD(slowMouseOnInteractableObjectHighlight, bool) = true;
    NN_FIELD(highlightedMouseSensitivity, Vec2){1.5f, 1.5f};
    NN_FIELD(startingMouseSensitivity, Vec2){2, 2};
    NN_FIELD(targetMouseSensitivity, Vec2){2, 2};
    NN_FIELD(smoothMouseChange, bool) = false;
    NN_FIELD(smoothMouseChangeRate, float) = 0.5f;
    NN_FIELD(thePlayer, Object);
    NN_FIELD(mouseLookEnabled, bool) = true;
    platform::Quat lastObjectHeldRotation{1, 0, 0, 0};
    NN_FIELD(tossImpulseFactor, float) = 2.5f;
    NN_FIELD(journalOpen, platform::ClipRef);
    NN_FIELD(journalClose, platform::ClipRef);
    NN_FIELD(journalPageTurn, platform::ClipRef);
    NN_FIELD(currentJournal, Object);
    NN_FIELD(showMouseControlHints, bool) = true;
    NN_FIELD(mouseHintPickUpText, std::string) = "Pick Up";
    NN_FIELD(mouseHintPutBackText, std::string) = "Put Back";
    NN_FIELD(mouseHintExamineText, std::string) = "Examine";
    NN_FIELD(mouseHintDropText, std::string) = "Drop";
    NN_FIELD(mouseHintZoomText, std::string) = "Zoom In";
    NN_FIELD(mouseHintActivateText, std::string) = "Activate";
    NN_FIELD(mouseHintJournalText, std::string) = "Read";
    NN_FIELD(mouseLMBHelperIcon, Object);
    NN_FIELD(mouseLMBHelperText, Object);
    NN_FIELD(mouseRMBHelperIcon, Object);
    NN_FIELD(mouseRMBHelperText, Object);
    NN_FIELD(fadeAmountPerTenthSecond, float) = 0.1f;
    NN_FIELD(fadingDiaryAudio, bool) = false;
    NN_FIELD(fadeCounter, float) = 0;

    void start() override;
    void update() override;

    void activateReticle(const std::string& interactionString);
    void deactivateReticle();
    void hideReticleAndInteractionLabel();
    void showReticleAndInteractionLabel();
    void setMouseHints(const std::string& LMBHintText, const std::string& RMBHintText);
    void setCursorVisibility(bool visible);
    void rememberStartingMouseSensitivity();
    void setMouseSensitivity(Vec2 sensitivity);
    void restorePreviousMouseSensitivity(bool smoothTransition);
    void disableMouseLook();
    void enableMouseLook();
    void disableMovement();
    void enableMovement();
    bool isMouseLookEnabled() const { return mouseLookEnabled; }
    // A held object is taken away by the story: the hands are empty again.
    void letGo(platform::SceneObject& object);

    // Journals and audio diaries
    void openJournal();
    // The page turns, closeJournal() and hideAudioDiaryTitle() are also registered by name in
    // describe(), while openJournal() is not. Changing one of these signatures therefore affects
    // whatever calls it through its registered name as well as direct C++ callers.
    void nextJournalPage();
    void previousJournalPage();
    void closeJournal(bool playSound);
    // An audio diary calls this the first time it is discovered. It has already marked itself as
    // played by then and will not call again, so the request comes once per diary from that side.
    void playNewAudioDiary(platform::SceneObject& diary);
    void hideAudioDiaryTitle();

    // Static, because it passes on pointers to members and needs no instance. D supplies field()
    // and op(), and each must return something that the next call can be chained on.
    template <class D>
    static void describe(D& d);

private:
    platform::Camera* mainCamera() const;
    platform::FirstPersonController* controller() const;
    bool castView(const std::vector<std::string>& layers, platform::SceneObject*& hitObject,
                  float& distance) const;
    void target();
    // The thing the aim settles on near the dot: an interactable, or (while holding) a put-back place of
    // what is held; nothing when none lies within the forgiveness, in reach and in sight.
    platform::SceneObject* aimNear(bool putBack, const platform::SceneObject* held,
                                   const platform::SceneObject* exact) const;
    bool inSight(platform::Vec3 eye, platform::Vec3 to, const platform::SceneObject& thing) const;
    void carry();
    // A held thing near a wall comes back toward the eyes and down, so it never goes into the wall and
    // does not fill the view.
    void keepOutOfWalls(platform::SceneObject& held) const;
    void examineMotion();
    void interactPressed();
    void collect(KelInteractableBaseScript& item);
    void holdStillWithoutControls();
    // In a cut, a pause, a closing scene or the intro the player does not act: no aim, no labels.
    bool playerInPlay() const;
    void hideAim();
    void pickUp(KelInteractablePickupScript& pickup);
    void putBack();
    void beginExamine();
    void endExamine();
    void diaryStep(float dt);
    void setLabelText(const std::string& text);
    // The key the player has bound to an action, as the keys panel names it.
    std::string boundKey(platform::BoundAction action) const;
    void setReticleSprite(const std::string& sprite);
    void playJournalSound(const platform::ClipRef& clip);
    void showJournalImages(bool on);
    void showJournalPage();
    void journalKeysStep();
    platform::SceneObject* findPart(const char* name, bool report);

    mutable platform::CompRef<platform::Camera> camera_;
    bool aimShown_ = true;
    float journalTurn_ = 0; // last frame's sideways input while a journal is open
};

template <class D>
void KelInteractionManagerScript::describe(D& d) {
    using M = KelInteractionManagerScript;
    describeFields<NnSelf>(d);
    d.op("nextJournalPage", &M::nextJournalPage)
        .op("previousJournalPage", &M::previousJournalPage)
        .op("closeJournal", &M::closeJournal)
        .op("hideAudioDiaryTitle", &M::hideAudioDiaryTitle);
}

} // namespace nn::game
