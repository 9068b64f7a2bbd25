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
    template <class T>
    using Ref = platform::CompRef<T>;
    using Object = platform::ObjectRef;
    using Label = platform::Label;
    using Source = platform::SoundSource;

    static int currentLevel;
    static int hintcounter;

    bool gameHasEnded = false;
    float restartDelay = 1;
    Ref<Label> NightNumber;
    std::vector<Object> PlayerPos;
    Object Player;
    std::vector<Object> LevelNumber;
    Object PLAYNEXTLEVEL;
    Object OptionsInGame;
    Object QuitButtonPanel;
    Object GameEndedPanel;
    Object InGameQuitPanel;
    Object OptionsButton;
    Object TimerObject;
    std::vector<std::string> Starttext;
    Object startPopup;
    Object GameUI;
    Ref<Label> Level4Text;
    Ref<Label> StartText;
    Object BGImage;
    Object LoadingCanvas;
    Ref<Label> CoinsCollected;
    Ref<Source> BGMSound;
    Ref<Source> LevelCom;
    Ref<Source> FailSound;
    Ref<Source> TimeOutttt;
    Ref<Source> Clicksss;
    Ref<Source> BreathingSound;
    Ref<Source> cryloop;
    Ref<Source> crysimple;
    Ref<Source> laughloop;
    Ref<Source> laughsimple;
    Ref<Source> shocksound;
    Ref<Source> ShockedCartoon;
    Ref<Source> Ballsound;
    Ref<Source> runningsound;
    Ref<Source> utensilss;
    Ref<Source> thunder;
    Ref<Source> water;
    Ref<Source> Knock;
    Ref<Source> BabyReact;
    Ref<Source> BabyMove;
    Ref<Source> Scream;
    bool TimeComplete = false;
    Object FailLevel;
    Object CarControls;
    std::vector<Object> CUT;
    Object ResetButton;
    bool GameBool = false;
    bool MinimapCheck = false;
    bool MoverCheck = false;
    Object FadeImg;
    Object Menu1;
    Object Nextt1;
    Object REplay1;
    Object Menu2;
    Object Restart2;
    Object PlayerCam;
    Object PickButtonsprite;
    bool Once = false;
    Ref<Label> time;
    float timestart = 0;
    bool IsTimerActive = true;
    Object hinttext2;
    Object indicationl1;
    Object indicationl3;
    Object indicationl4;
    Object indicationl5;
    Object indicationl7;
    Object hintbutton;
    Object l4cutscenebaby;
    Object feeder;
    Object pausepanelend;

    void awake() override;
    void start() override;
    void update() override;

    // Level start-up
    void feederonoff();
    void TimeCheck();
    platform::Sequence PlayCut();
    void PopUpOkBtn();
    void PlayAgain();

    // Hints
    void hintshow();
    platform::Sequence delayathints();

    // Countdown
    void timezero(float timedisplay);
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

    template <class D>
    static void describe(D& d);

private:
    void panelClick();
    void managerClick();
    void setButtonUsable(const Object& holder, bool usable);
    platform::SceneObject* levelGroup() const;
    bool soundsOn() const;

    LevelAttempt attempt_{*this};
};

template <class D>
void GameManager::describe(D& d) {
    using G = GameManager;
    d.field("gameHasEnded", &G::gameHasEnded)
        .field("restartDelay", &G::restartDelay)
        .field("NightNumber", &G::NightNumber)
        .field("PlayerPos", &G::PlayerPos)
        .field("Player", &G::Player)
        .field("LevelNumber", &G::LevelNumber)
        .field("PLAYNEXTLEVEL", &G::PLAYNEXTLEVEL)
        .field("OptionsInGame", &G::OptionsInGame)
        .field("QuitButtonPanel", &G::QuitButtonPanel)
        .field("GameEndedPanel", &G::GameEndedPanel)
        .field("InGameQuitPanel", &G::InGameQuitPanel)
        .field("OptionsButton", &G::OptionsButton)
        .field("TimerObject", &G::TimerObject)
        .field("Starttext", &G::Starttext)
        .field("startPopup", &G::startPopup)
        .field("GameUI", &G::GameUI)
        .field("Level4Text", &G::Level4Text)
        .field("StartText", &G::StartText)
        .field("BGImage", &G::BGImage)
        .field("LoadingCanvas", &G::LoadingCanvas)
        .field("CoinsCollected", &G::CoinsCollected)
        .field("BGMSound", &G::BGMSound)
        .field("LevelCom", &G::LevelCom)
        .field("FailSound", &G::FailSound)
        .field("TimeOutttt", &G::TimeOutttt)
        .field("Clicksss", &G::Clicksss)
        .field("BreathingSound", &G::BreathingSound)
        .field("cryloop", &G::cryloop)
        .field("crysimple", &G::crysimple)
        .field("laughloop", &G::laughloop)
        .field("laughsimple", &G::laughsimple)
        .field("shocksound", &G::shocksound)
        .field("ShockedCartoon", &G::ShockedCartoon)
        .field("Ballsound", &G::Ballsound)
        .field("runningsound", &G::runningsound)
        .field("utensilss", &G::utensilss)
        .field("thunder", &G::thunder)
        .field("water", &G::water)
        .field("Knock", &G::Knock)
        .field("BabyReact", &G::BabyReact)
        .field("BabyMove", &G::BabyMove)
        .field("Scream", &G::Scream)
        .field("TimeComplete", &G::TimeComplete)
        .field("FailLevel", &G::FailLevel)
        .field("CarControls", &G::CarControls)
        .field("CUT", &G::CUT)
        .field("ResetButton", &G::ResetButton)
        .field("GameBool", &G::GameBool)
        .field("MinimapCheck", &G::MinimapCheck)
        .field("MoverCheck", &G::MoverCheck)
        .field("FadeImg", &G::FadeImg)
        .field("Menu1", &G::Menu1)
        .field("Nextt1", &G::Nextt1)
        .field("REplay1", &G::REplay1)
        .field("Menu2", &G::Menu2)
        .field("Restart2", &G::Restart2)
        .field("PlayerCam", &G::PlayerCam)
        .field("PickButtonsprite", &G::PickButtonsprite)
        .field("Once", &G::Once)
        .field("time", &G::time)
        .field("timestart", &G::timestart)
        .field("IsTimerActive", &G::IsTimerActive)
        .field("hinttext2", &G::hinttext2)
        .field("indicationl1", &G::indicationl1)
        .field("indicationl3", &G::indicationl3)
        .field("indicationl4", &G::indicationl4)
        .field("indicationl5", &G::indicationl5)
        .field("indicationl7", &G::indicationl7)
        .field("hintbutton", &G::hintbutton)
        .field("l4cutscenebaby", &G::l4cutscenebaby)
        .field("feeder", &G::feeder)
        .field("pausepanelend", &G::pausepanelend);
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
