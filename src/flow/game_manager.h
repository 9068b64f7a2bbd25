#pragma once

#include <string>
#include <vector>

#include "flow/level_attempt.h"
#include "platform/core/audio.h"
#include "platform/core/component.h"
#include "platform/core/single_instance.h"
#include "platform/core/ui.h"

namespace nn::game {

// The controller of the gameplay scene: the level start-up, the intro, the countdown, the outcome and
// pause panels, and the references every level script reaches through instance.
class GameManager : public platform::Component, public platform::SingleInstance<GameManager> {
public:
    NN_FIELDS(GameManager);
    template <class T>
    using Ref = platform::CompRef<T>;
    using Object = platform::ObjectRef;
    using Label = platform::Label;
    using Source = platform::SoundSource;

    // Counts from 0, so 0 is the first night. It belongs to the class, not the instance, and is
    // not reset by a scene load.
    static int currentLevel;
    // Hints left on this level. start refills it from the level index and hintshow takes one off
    // for each hint shown.
    static int hintcounter;

    NN_FIELD(gameHasEnded, bool) = false;
    NN_FIELD(restartDelay, float) = 1;
    NN_FIELD(NightNumber, Ref<Label>);
    NN_FIELD(PlayerPos, std::vector<Object>);
    NN_FIELD(Player, Object);
    NN_FIELD(LevelNumber, std::vector<Object>);
    NN_FIELD(PLAYNEXTLEVEL, Object);
    NN_FIELD(OptionsInGame, Object);
    NN_FIELD(QuitButtonPanel, Object);
    NN_FIELD(GameEndedPanel, Object);
    NN_FIELD(InGameQuitPanel, Object);
    NN_FIELD(OptionsButton, Object);
    NN_FIELD(TimerObject, Object);
    NN_FIELD(Starttext, std::vector<std::string>);
    NN_FIELD(startPopup, Object);
    NN_FIELD(GameUI, Object);
    NN_FIELD(Level4Text, Ref<Label>);
    NN_FIELD(StartText, Ref<Label>);
    NN_FIELD(BGImage, Object);
    NN_FIELD(LoadingCanvas, Object);
    NN_FIELD(CoinsCollected, Ref<Label>);
    NN_FIELD(BGMSound, Ref<Source>);
    NN_FIELD(LevelCom, Ref<Source>);
    NN_FIELD(FailSound, Ref<Source>);
    NN_FIELD(TimeOutttt, Ref<Source>);
    NN_FIELD(Clicksss, Ref<Source>);
    NN_FIELD(BreathingSound, Ref<Source>);
    NN_FIELD(cryloop, Ref<Source>);
    NN_FIELD(crysimple, Ref<Source>);
    NN_FIELD(laughloop, Ref<Source>);
    NN_FIELD(laughsimple, Ref<Source>);
    NN_FIELD(shocksound, Ref<Source>);
    NN_FIELD(ShockedCartoon, Ref<Source>);
    NN_FIELD(Ballsound, Ref<Source>);
    NN_FIELD(runningsound, Ref<Source>);
    NN_FIELD(utensilss, Ref<Source>);
    NN_FIELD(thunder, Ref<Source>);
    NN_FIELD(water, Ref<Source>);
    NN_FIELD(Knock, Ref<Source>);
    NN_FIELD(BabyReact, Ref<Source>);
    NN_FIELD(BabyMove, Ref<Source>);
    NN_FIELD(Scream, Ref<Source>);
    NN_FIELD(TimeComplete, bool) = false;
    NN_FIELD(FailLevel, Object);
    NN_FIELD(CarControls, Object);
    NN_FIELD(CUT, std::vector<Object>);
    NN_FIELD(ResetButton, Object);
    NN_FIELD(GameBool, bool) = false;
    NN_FIELD(MinimapCheck, bool) = false;
    NN_FIELD(MoverCheck, bool) = false;
    NN_FIELD(FadeImg, Object);
    NN_FIELD(Menu1, Object);
    NN_FIELD(Nextt1, Object);
    NN_FIELD(REplay1, Object);
    NN_FIELD(Menu2, Object);
    NN_FIELD(Restart2, Object);
    NN_FIELD(PlayerCam, Object);
    NN_FIELD(PickButtonsprite, Object);
    NN_FIELD(Once, bool) = false;
    NN_FIELD(time, Ref<Label>);
    NN_FIELD(timestart, float) = 0;
    NN_FIELD(IsTimerActive, bool) = true;
    NN_FIELD(hinttext2, Object);
    NN_FIELD(indicationl1, Object);
    NN_FIELD(indicationl3, Object);
    NN_FIELD(indicationl4, Object);
    NN_FIELD(indicationl5, Object);
    NN_FIELD(indicationl7, Object);
    NN_FIELD(hintbutton, Object);
    NN_FIELD(l4cutscenebaby, Object);
    NN_FIELD(feeder, Object);
    NN_FIELD(pausepanelend, Object);

    void awake() override;
    void start() override;
    void update() override;

    // Level start-up
    void feederonoff();
    // Loads the level's time and turns the countdown on. It runs in start, so the clock is already
    // running during the intro.
    void TimeCheck();
    platform::Sequence PlayCut();
    void PopUpOkBtn();
    void PlayAgain();

    // Hints
    void hintshow();
    // Started by hintshow, which also does the counting; running it alone shows a hint without
    // spending one.
    platform::Sequence delayathints();

    // Countdown
    void timezero(float timedisplay);
    // Sets the clock to 120 seconds and rewrites the hint label from hintcounter. The fail panel
    // is left to the caller.
    void continuegame();
    // The countdown text: minutes and seconds, each at least two digits.
    static std::string formatClock(float seconds);

    // Outcome and pause
    void Play_Next_Level();
    void RestartGame();
    void RestartLevel();
    void ResetLevels();
    void skiplevel();
    void Menu();
    void GameOptions();
    void CloseButton();
    void InGameQuit();
    void InGameNoButton();
    void InGameYesButton();
    void QuitGameButton();
    void No_Button();
    void Yes_Button();
    void levelcompleteAd();
    void RateButton();
    // The game-ended panel's "Rate us": the game's own store page, and the rate-us prompt stops.
    void RateTheGame();
    void ResetCarPosition();
    void PointerDown();
    void PointerUp();
    void CharacterMovement();
    platform::Sequence PlayAdsAfterFaill();

    // The level-complete rule every level's closing step follows.
    void CompleteLevel();

    // The night's attempt: what may happen now.
    LevelAttempt& attempt() { return attempt_; }
    const LevelAttempt& attempt() const { return attempt_; }
    // The pause of the pause button, and of a focus loss, which asks for no advert.
    void pauseGame(bool askForAdverts);
    // A page open in the player's hands holds the night as a pause does, without the pause panel: the
    // clock, the house and its sequences wait until the page is put away.
    void holdForReading();
    void endReading();

    // Defined below the class but still in this header, because a template's body must be visible
    // wherever it is instantiated.
    template <class D>
    static void describe(D& d);

private:
    void panelClick();
    void managerClick();
    // Changes only the usable flag, so the button stays visible.
    void setButtonUsable(const Object& holder, bool usable);
    // Looks the group up afresh on each call, so the result follows currentLevel as soon as it
    // changes.
    platform::SceneObject* levelGroup() const;
    bool soundsOn() const;

    LevelAttempt attempt_{*this};
};

template <class D>
void GameManager::describe(D& d) {
    using G = GameManager;
    describeFields<NnSelf>(d);
    d.op("feederonoff", &G::feederonoff)
        .op("TimeCheck", &G::TimeCheck)
        .op("PlayCut", &G::PlayCut)
        .op("PopUpOkBtn", &G::PopUpOkBtn)
        .op("PlayAgain", &G::PlayAgain)
        .op("continuegame", &G::continuegame)
        .op("hintshow", &G::hintshow)
        .op("Play_Next_Level", &G::Play_Next_Level)
        .op("RestartGame", &G::RestartGame)
        .op("RestartLevel", &G::RestartLevel)
        .op("ResetLevels", &G::ResetLevels)
        .op("skiplevel", &G::skiplevel)
        .op("Menu", &G::Menu)
        .op("GameOptions", &G::GameOptions)
        .op("CloseButton", &G::CloseButton)
        .op("InGameQuit", &G::InGameQuit)
        .op("InGameNoButton", &G::InGameNoButton)
        .op("InGameYesButton", &G::InGameYesButton)
        .op("QuitGameButton", &G::QuitGameButton)
        .op("No_Button", &G::No_Button)
        .op("Yes_Button", &G::Yes_Button)
        .op("levelcompleteAd", &G::levelcompleteAd)
        .op("RateButton", &G::RateButton)
        .op("RateTheGame", &G::RateTheGame)
        .op("ResetCarPosition", &G::ResetCarPosition)
        .op("PointerDown", &G::PointerDown)
        .op("PointerUp", &G::PointerUp)
        .op("CharacterMovement", &G::CharacterMovement)
        .op("PlayAdsAfterFaill", &G::PlayAdsAfterFaill);
}

} // namespace nn::game
