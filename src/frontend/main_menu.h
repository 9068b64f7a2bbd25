#pragma once

#include <vector>

#include "platform/core/audio.h"
#include "platform/core/component.h"
#include "platform/core/ui.h"

namespace nn::game {

// The menu controller: the start screen, three pages of level buttons, the settings panel, the quit
// dialog, the privacy-policy panel, the two music tracks and the back key.
class MainMenu : public platform::Component {
public:
    using Object = platform::ObjectRef;
    using ButtonRef = platform::CompRef<platform::Button>;
    using Source = platform::CompRef<platform::SoundSource>;

    Object ButtonPanel;
    Object Starting;   // may be absent
    Object QuitOption; // may be absent
    Object Settings_Menu;
    Object PolicyPanel;
    Object MainMenuImage;
    Object VibrateOn, VibrateOff;
    Object SoundsOn, SoundsOff;
    Object MusicOn, MusicOff;
    bool IsMainMenu = false;
    Source BGMSound;
    Source BGM2;
    Object NewButtonPanel;
    Object ButtonPanel3;
    std::vector<Object> greenbuttons;
    Object NoLevelSelected;
    ButtonRef Selectbutton, Select2;
    ButtonRef Back1, Back2, Arrow12;
    bool QuitAds = false;

    void start() override;
    void update() override;

    void StartButton();
    void ArrowButton();
    void BackLevels();
    void BackButtons();
    void SettingsButton();
    void QuitButton();
    void YesButton();
    void NoButton();
    void PolicyMenu();
    void AcceptMenu();
    void VisitWeb();
    void RateButton();
    void NoLevelPopup();
    void LevelSelected(int _selectedLevel);
    void PlayGame();
    void MusicSettings(bool musicActive);
    void SoundSet(bool activateSound);
    void Vibration(bool status);
    void CustomDisplayBanners();
    void SoundBehaviour();
    void MusicBehaviour();
    void VibrateBehaviour();
    // The switches follow the options' sliders (after the options closed): the indicators, and the
    // music started or stopped to match.
    void SyncSwitches();
    // A new game from Settings (after its confirmation): progress back to the first night, the ending
    // forgotten, and the menu opened again on it.
    void ResetLevels();
    platform::Sequence PlayKro();
    platform::Sequence BGMDELAY();
    platform::Sequence BGDELAY();

    template <class D>
    static void describe(D& d);

private:
    void click();
    bool soundsOn() const;
    bool endingSeen() const;
    void markNextNight();
    void stopMusic();

    platform::SequenceId music_; // the music sequence waiting to start the next track
    platform::Sequence bannerAfter(double seconds);
};

// Unlocks the level buttons from the stored progress mark.
class MainMenuCanvas : public platform::Component {
public:
    std::vector<platform::CompRef<platform::Button>> lvlButtons;
    std::vector<platform::ObjectRef> LockedImage;

    void start() override;
    void CustumUnlockLevel(int index);

    template <class D>
    static void describe(D& d) {
        d.field("lvlButtons", &MainMenuCanvas::lvlButtons)
            .field("LockedImage", &MainMenuCanvas::LockedImage)
            .op("CustumUnlockLevel", &MainMenuCanvas::CustumUnlockLevel);
    }
};

template <class D>
void MainMenu::describe(D& d) {
    using M = MainMenu;
    d.field("ButtonPanel", &M::ButtonPanel)
        .field("Starting", &M::Starting)
        .field("QuitOption", &M::QuitOption)
        .field("Settings_Menu", &M::Settings_Menu)
        .field("PolicyPanel", &M::PolicyPanel)
        .field("MainMenuImage", &M::MainMenuImage)
        .field("VibrateOn", &M::VibrateOn)
        .field("VibrateOff", &M::VibrateOff)
        .field("SoundsOn", &M::SoundsOn)
        .field("SoundsOff", &M::SoundsOff)
        .field("MusicOn", &M::MusicOn)
        .field("MusicOff", &M::MusicOff)
        .field("IsMainMenu", &M::IsMainMenu)
        .field("BGMSound", &M::BGMSound)
        .field("BGM2", &M::BGM2)
        .field("NewButtonPanel", &M::NewButtonPanel)
        .field("ButtonPanel3", &M::ButtonPanel3)
        .field("greenbuttons", &M::greenbuttons)
        .field("NoLevelSelected", &M::NoLevelSelected)
        .field("Selectbutton", &M::Selectbutton)
        .field("Select2", &M::Select2)
        .field("Back1", &M::Back1)
        .field("Back2", &M::Back2)
        .field("Arrow12", &M::Arrow12)
        .field("QuitAds", &M::QuitAds);
    d.op("StartButton", &M::StartButton)
        .op("ArrowButton", &M::ArrowButton)
        .op("BackLevels", &M::BackLevels)
        .op("BackButtons", &M::BackButtons)
        .op("SettingsButton", &M::SettingsButton)
        .op("QuitButton", &M::QuitButton)
        .op("YesButton", &M::YesButton)
        .op("NoButton", &M::NoButton)
        .op("PolicyMenu", &M::PolicyMenu)
        .op("AcceptMenu", &M::AcceptMenu)
        .op("VisitWeb", &M::VisitWeb)
        .op("RateButton", &M::RateButton)
        .op("NoLevelPopup", &M::NoLevelPopup)
        .op("LevelSelected", &M::LevelSelected)
        .op("PlayGame", &M::PlayGame)
        .op("MusicSettings", &M::MusicSettings)
        .op("SoundSet", &M::SoundSet)
        .op("Vibration", &M::Vibration)
        .op("CustomDisplayBanners", &M::CustomDisplayBanners)
        .op("SoundBehaviour", &M::SoundBehaviour)
        .op("MusicBehaviour", &M::MusicBehaviour)
        .op("VibrateBehaviour", &M::VibrateBehaviour)
        .op("ResetLevels", &M::ResetLevels)
        .op("SyncSwitches", &M::SyncSwitches);
}

} // namespace nn::game
