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
    NN_FIELDS(MainMenu);
    using Object = platform::ObjectRef;
    using ButtonRef = platform::CompRef<platform::Button>;
    using Source = platform::CompRef<platform::SoundSource>;

    NN_FIELD(ButtonPanel, Object);
    NN_FIELD(Starting, Object);   // may be absent
    NN_FIELD(QuitOption, Object); // may be absent
    NN_FIELD(Settings_Menu, Object);
    NN_FIELD(PolicyPanel, Object);
    NN_FIELD(MainMenuImage, Object);
    NN_FIELD(VibrateOn, Object);
    NN_FIELD(VibrateOff, Object);
    NN_FIELD(SoundsOn, Object);
    NN_FIELD(SoundsOff, Object);
    NN_FIELD(MusicOn, Object);
    NN_FIELD(MusicOff, Object);
    NN_FIELD(IsMainMenu, bool) = false;
    NN_FIELD(BGMSound, Source);
    NN_FIELD(BGM2, Source);
    NN_FIELD(NewButtonPanel, Object);
    NN_FIELD(ButtonPanel3, Object);
    NN_FIELD(greenbuttons, std::vector<Object>);
    NN_FIELD(NoLevelSelected, Object);
    NN_FIELD(Selectbutton, ButtonRef);
    NN_FIELD(Select2, ButtonRef);
    NN_FIELD(Back1, ButtonRef);
    NN_FIELD(Back2, ButtonRef);
    NN_FIELD(Arrow12, ButtonRef);
    NN_FIELD(QuitAds, bool) = false;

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
    NN_FIELDS(MainMenuCanvas);
    NN_FIELD(lvlButtons, std::vector<platform::CompRef<platform::Button>>);
    NN_FIELD(LockedImage, std::vector<platform::ObjectRef>);

    void start() override;
    void CustumUnlockLevel(int index);

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("CustumUnlockLevel", &MainMenuCanvas::CustumUnlockLevel);
    }
};

template <class D>
void MainMenu::describe(D& d) {
    using M = MainMenu;
    describeFields<NnSelf>(d);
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
