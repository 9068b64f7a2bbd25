#pragma once

#include <string>
#include <vector>

#include "platform/core/audio.h"
#include "platform/core/component.h"
#include "platform/core/render_components.h"
#include "platform/services/key_bindings.h"

namespace nn::platform {
class Camera;
class FirstPersonController;
} // namespace nn::platform

namespace nn::game {

class KelInteractableBaseScript;
class KelInteractablePickupScript;

// The first-person interaction layer: targets what the view centre rests on, picks up, carries, examines
// and puts back, uses props in place, collects items, and shows journals and audio diaries.
class KelInteractionManagerScript : public platform::Component {
public:
    using Vec2 = platform::Vec2;
    using Vec3 = platform::Vec3;
    using Object = platform::ObjectRef;

    float examinationDeadzone = 0.1f;
    float examineRotationSpeed = 5.8f;
    bool reticleEnabled = true;
    bool interactionTextEnabled = true;
    std::string inactiveReticle = "dot";
    std::string activeReticle = "dot_active";
    std::vector<std::string> putbackLayerMask{"KelPutBackObjects"};
    std::vector<std::string> interactionLayerMask{"Default", "Interactable", "KelPickupObjects"};
    float interactionRange = 1.5f;
    // Forgiving aim: with the dot near a thing's centre (within this many degrees) and the centre within
    // aimReach of the eyes, the thing is targeted as if the dot were on it; the task's own item first.
    float aimForgiveness = 0;
    float aimReach = 2.3f;
    Object interactionLabel;
    Vec3 interactionLabelTargetScale{0};
    Vec3 interactionLabelLargestScale{1};
    Vec3 interactionLabelSmallestScale{0};
    Object reticle;
    Object journalCloseButton;
    Object journalPreviousButton;
    Object journalNextButton;
    Object journalBackground;
    Object journalPage;
    // A page that names no picture is text, written on the page in ink, with its number and the keys.
    Object journalText;
    Object journalPageNumber;
    Object journalKeys;
    std::vector<std::string> currentJournalPages;
    int currentJournalPageIndex = 0;
    Object audioDiaryLabel;
    Vec3 audioDiaryLabelTargetScale{1};
    Vec3 audioDiaryLabelLargestScale{1.1f};
    Vec3 audioDiaryLabelSmallestScale{0.9f};
    bool playingAudioDiary = false;
    Object currentAudioDiary;
    bool fadingDiaryText = false;
    platform::Color defaultDiaryColor{1, 1, 1, 1};
    platform::Color diaryFadeColor{1, 1, 1, 0};
    Object currentInteractableObject;
    Object currentHeldObject;
    Object currentPutbackObject;
    Object interactionObjectPickupLocation;
    Object interactionObjectExamineLocation;
    Object interactionObjectTossLocation;
    Object audioDiaryPlayer;
    Object journalSFXPlayer;
    bool examiningObject = false;
    float zoomedFOV = 24.0f;
    float unZoomedFOV = 60.0f;
    bool cameraZoomedIn = false;
    float cameraZoomChangeRate = 0.1f;
    Vec2 zoomedMouseSensitivity{1.5f, 1.5f};
    bool slowMouseOnInteractableObjectHighlight = true;
    Vec2 highlightedMouseSensitivity{1.5f, 1.5f};
    Vec2 startingMouseSensitivity{2, 2};
    Vec2 targetMouseSensitivity{2, 2};
    bool smoothMouseChange = false;
    float smoothMouseChangeRate = 0.5f;
    Object thePlayer;
    bool mouseLookEnabled = true;
    platform::Quat lastObjectHeldRotation{1, 0, 0, 0};
    float tossImpulseFactor = 2.5f;
    platform::ClipRef journalOpen;
    platform::ClipRef journalClose;
    platform::ClipRef journalPageTurn;
    Object currentJournal;
    bool showMouseControlHints = true;
    std::string mouseHintPickUpText = "Pick Up";
    std::string mouseHintPutBackText = "Put Back";
    std::string mouseHintExamineText = "Examine";
    std::string mouseHintDropText = "Drop";
    std::string mouseHintZoomText = "Zoom In";
    std::string mouseHintActivateText = "Activate";
    std::string mouseHintJournalText = "Read";
    Object mouseLMBHelperIcon;
    Object mouseLMBHelperText;
    Object mouseRMBHelperIcon;
    Object mouseRMBHelperText;
    float fadeAmountPerTenthSecond = 0.1f;
    bool fadingDiaryAudio = false;
    float fadeCounter = 0;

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
    void nextJournalPage();
    void previousJournalPage();
    void closeJournal(bool playSound);
    void playNewAudioDiary(platform::SceneObject& diary);
    void hideAudioDiaryTitle();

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
    d.field("examinationDeadzone", &M::examinationDeadzone)
        .field("examineRotationSpeed", &M::examineRotationSpeed)
        .field("reticleEnabled", &M::reticleEnabled)
        .field("interactionTextEnabled", &M::interactionTextEnabled)
        .field("inactiveReticle", &M::inactiveReticle)
        .field("activeReticle", &M::activeReticle)
        .field("putbackLayerMask", &M::putbackLayerMask)
        .field("interactionLayerMask", &M::interactionLayerMask)
        .field("interactionRange", &M::interactionRange)
        .field("aimForgiveness", &M::aimForgiveness)
        .field("aimReach", &M::aimReach)
        .field("interactionLabel", &M::interactionLabel)
        .field("interactionLabelTargetScale", &M::interactionLabelTargetScale)
        .field("interactionLabelLargestScale", &M::interactionLabelLargestScale)
        .field("interactionLabelSmallestScale", &M::interactionLabelSmallestScale)
        .field("reticle", &M::reticle)
        .field("journalCloseButton", &M::journalCloseButton)
        .field("journalPreviousButton", &M::journalPreviousButton)
        .field("journalNextButton", &M::journalNextButton)
        .field("journalBackground", &M::journalBackground)
        .field("journalPage", &M::journalPage)
        .field("journalText", &M::journalText)
        .field("journalPageNumber", &M::journalPageNumber)
        .field("journalKeys", &M::journalKeys)
        .field("currentJournalPages", &M::currentJournalPages)
        .field("currentJournalPageIndex", &M::currentJournalPageIndex)
        .field("audioDiaryLabel", &M::audioDiaryLabel)
        .field("audioDiaryLabelTargetScale", &M::audioDiaryLabelTargetScale)
        .field("audioDiaryLabelLargestScale", &M::audioDiaryLabelLargestScale)
        .field("audioDiaryLabelSmallestScale", &M::audioDiaryLabelSmallestScale)
        .field("playingAudioDiary", &M::playingAudioDiary)
        .field("currentAudioDiary", &M::currentAudioDiary)
        .field("fadingDiaryText", &M::fadingDiaryText)
        .field("defaultDiaryColor", &M::defaultDiaryColor)
        .field("diaryFadeColor", &M::diaryFadeColor)
        .field("currentInteractableObject", &M::currentInteractableObject)
        .field("currentHeldObject", &M::currentHeldObject)
        .field("currentPutbackObject", &M::currentPutbackObject)
        .field("interactionObjectPickupLocation", &M::interactionObjectPickupLocation)
        .field("interactionObjectExamineLocation", &M::interactionObjectExamineLocation)
        .field("interactionObjectTossLocation", &M::interactionObjectTossLocation)
        .field("audioDiaryPlayer", &M::audioDiaryPlayer)
        .field("journalSFXPlayer", &M::journalSFXPlayer)
        .field("examiningObject", &M::examiningObject)
        .field("zoomedFOV", &M::zoomedFOV)
        .field("unZoomedFOV", &M::unZoomedFOV)
        .field("cameraZoomedIn", &M::cameraZoomedIn)
        .field("cameraZoomChangeRate", &M::cameraZoomChangeRate)
        .field("zoomedMouseSensitivity", &M::zoomedMouseSensitivity)
        .field("slowMouseOnInteractableObjectHighlight", &M::slowMouseOnInteractableObjectHighlight)
        .field("highlightedMouseSensitivity", &M::highlightedMouseSensitivity)
        .field("startingMouseSensitivity", &M::startingMouseSensitivity)
        .field("targetMouseSensitivity", &M::targetMouseSensitivity)
        .field("smoothMouseChange", &M::smoothMouseChange)
        .field("smoothMouseChangeRate", &M::smoothMouseChangeRate)
        .field("thePlayer", &M::thePlayer)
        .field("mouseLookEnabled", &M::mouseLookEnabled)
        .field("tossImpulseFactor", &M::tossImpulseFactor)
        .field("journalOpen", &M::journalOpen)
        .field("journalClose", &M::journalClose)
        .field("journalPageTurn", &M::journalPageTurn)
        .field("currentJournal", &M::currentJournal)
        .field("showMouseControlHints", &M::showMouseControlHints)
        .field("mouseHintPickUpText", &M::mouseHintPickUpText)
        .field("mouseHintPutBackText", &M::mouseHintPutBackText)
        .field("mouseHintExamineText", &M::mouseHintExamineText)
        .field("mouseHintDropText", &M::mouseHintDropText)
        .field("mouseHintZoomText", &M::mouseHintZoomText)
        .field("mouseHintActivateText", &M::mouseHintActivateText)
        .field("mouseHintJournalText", &M::mouseHintJournalText)
        .field("mouseLMBHelperIcon", &M::mouseLMBHelperIcon)
        .field("mouseLMBHelperText", &M::mouseLMBHelperText)
        .field("mouseRMBHelperIcon", &M::mouseRMBHelperIcon)
        .field("mouseRMBHelperText", &M::mouseRMBHelperText)
        .field("fadeAmountPerTenthSecond", &M::fadeAmountPerTenthSecond)
        .field("fadingDiaryAudio", &M::fadingDiaryAudio)
        .field("fadeCounter", &M::fadeCounter)
        .op("nextJournalPage", &M::nextJournalPage)
        .op("previousJournalPage", &M::previousJournalPage)
        .op("closeJournal", &M::closeJournal)
        .op("hideAudioDiaryTitle", &M::hideAudioDiaryTitle);
}

} // namespace nn::game
