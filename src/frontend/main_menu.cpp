/*
 * Runs the menu's panels, its switches and the way from choosing a night to loading the scene of
 * play. The stored settings are the shared state: start fills in first-run values, sets the
 * switches from them and marks the night to go on from, and the button handlers write changes
 * back. LevelSelected and PlayGame both end in PlayKro, which settles the level and loads the
 * scene after a short wait. Music runs as a sequence held in music_, so that a delayed second
 * track can still be called off. The canvas at the end opens the level buttons already reached.
 */
#include "frontend/main_menu.h"

#include <algorithm>

#include "frontend/menu_helpers.h"

#include "ads/tarn_ads_network.h"
#include "analytics/analytics.h"
#include "audio/audio_manager.h"
#include "flow/game_manager.h"
#include "keys/persisted_keys.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace nn::game {

namespace {

// The largest index there is, so it fails every "less than size" test: a negative level ends up
// marking no button.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// An unset reference is skipped, so a panel missing from the scene needs no check at the call.
void show(const platform::ObjectRef& o, bool on) {
    if (o) o->setActive(on);
}

bool shown(const platform::ObjectRef& o) {
    return o && o->activeSelf();
}

void setUsable(const platform::CompRef<platform::Button>& b, bool usable) {
    if (b) b->usable = usable;
}

// The menu's own back-key handling is off in the scenes of play (build positions 1 to 3).
bool inPlayScenes(int position) {
    return position >= 1 && position <= 3;
}

} // namespace

bool MainMenu::soundsOn() const {
    return services().store.getInt(keys::Sounds) == 1;
}

bool MainMenu::endingSeen() const {
    return services().store.getInt(keys::EndingSeen) == 1;
}

// The night the mark starts is the one play goes on from: marked, and the play buttons start it. Once
// the ending is seen every night is open and none is marked until one is chosen.
void MainMenu::markNextNight() {
    if (endingSeen()) return;
    // Clamped before the cast to an unsigned index: a stored 12 marks night 8, and a stored -1
    // marks night 0 instead of turning into a huge index.
    const int next = std::clamp(services().store.getInt(keys::levelAt), 0, 8);
    const auto at = static_cast<std::size_t>(next);
    if (at < greenbuttons.size()) show(greenbuttons[at], true);
    setUsable(Selectbutton, true);
    setUsable(Select2, true);
}

void MainMenu::click() {
    if (AudioManager::instance)
        AudioManager::instance->Play("ClickSound");
    else
        services().log.error("MainMenu: no sound manager to play ClickSound");
}

void MainMenu::start() {
    auto& store = services().store;
    auto& audio = engine().audio();
    // Arms the click in LevelSelected, which sounds for the first level chosen after the menu
    // starts and then clears this.
    store.setInt(keys::OnceOnly, 1);
    setUsable(Back1, true);
    setUsable(Back2, true);
    setUsable(Arrow12, true);
    // Both play buttons start off; markNextNight below turns them on, or LevelSelected does once
    // the ending has been seen. This has to come before markNextNight, or it would undo its work.
    setUsable(Select2, false);
    setUsable(Selectbutton, false);
    QuitAds = false;
    if (store.getInt(keys::Sounds) == 1) audio.setListenerVolume(1);
    audio.setListenerPaused(false);
    // Keeps this track audible when SoundSet drops the listener volume to 0, so sounds can be off
    // while it plays.
    if (BGMSound) BGMSound->ignoreListenerVolume = true;
    services().device.setNeverSleep(true);
    // FirstTime is itself in the list, so these values are written on one run only and the
    // player's later choices are kept.
    if (store.getInt(keys::FirstTime) == 0) {
        for (const char* key : {keys::Sounds, keys::Music, keys::VibrateMode, keys::FirstTime})
            store.setInt(key, 1);
        show(PolicyPanel, true);
    } else {
        show(PolicyPanel, false);
    }
    // A switch and its slider tell the same: a sound stored off has no volume.
    alignSoundSwitches(services());
    // These three read the store, so they come after the first-run values are written.
    // MusicBehaviour also starts the tracks.
    SoundBehaviour();
    MusicBehaviour();
    VibrateBehaviour();
    markNextNight();
    if (services().device.isOnline()) {
        if (TarnAdsNetwork::instance && !TarnAdsNetwork::instance->initialized)
            TarnAdsNetwork::instance->InitializeAds();
        startSequence(bannerAfter(1));
    }
    Analytics::initialize(1);
    Analytics::LogScreen("Main Menu");
}

platform::Sequence MainMenu::bannerAfter(double seconds) {
    co_await wait(seconds);
    CustomDisplayBanners();
}

void MainMenu::update() {
    if (!engine().input().pressed(platform::Action::Back)) return;
    int position = engine().activeSceneIndex();
    // IsMainMenu is true while the settings or the policy opened from the menu are up, and the
    // back key does nothing here then.
    if (IsMainMenu || inPlayScenes(position)) return;
    bool levelPageUp = shown(ButtonPanel) || shown(NewButtonPanel) || shown(ButtonPanel3);
    // With a level page or the policy up, the key opens no quit question. Otherwise QuitAds is set
    // here and used up just below, so an interstitial that is due comes with the same press.
    if (!levelPageUp && !shown(PolicyPanel)) {
        QuitButton();
        QuitAds = true;
    }
    if (QuitAds && !levelPageUp) {
        if (TarnAdsNetwork* ads = TarnAdsNetwork::instance; ads && ads->InterstitialDue())
            ads->ShowInterstitialInGame();
        QuitAds = false;
    }
}

void MainMenu::StartButton() {
    if (soundsOn()) click();
    show(ButtonPanel, true);
    if (Starting) show(Starting, false);
}

void MainMenu::ArrowButton() {
    if (soundsOn()) click();
    // One chain, not two separate tests: after the first branch shows the second page, a separate
    // test would see it and move on to the third in the same press. On the third page neither
    // branch applies.
    if (shown(ButtonPanel)) {
        show(ButtonPanel, false);
        show(NewButtonPanel, true);
    } else if (shown(NewButtonPanel)) {
        show(NewButtonPanel, false);
        show(ButtonPanel3, true);
    }
}

void MainMenu::BackLevels() {
    if (soundsOn()) click();
    // Steps back one page at a time, the reverse of ArrowButton. On the first page nothing changes
    // here; BackButtons is what leaves it.
    if (shown(NewButtonPanel)) {
        show(ButtonPanel, true);
        show(NewButtonPanel, false);
    } else if (shown(ButtonPanel3)) {
        show(ButtonPanel3, false);
        show(NewButtonPanel, true);
    }
}

void MainMenu::BackButtons() {
    if (soundsOn()) click();
    show(Settings_Menu, false);
    show(Starting, true);
    show(ButtonPanel, false);
    // Gives the back key its work again after SettingsButton took it away.
    IsMainMenu = false;
}

void MainMenu::SettingsButton() {
    if (soundsOn()) click();
    show(Starting, false);
    show(Settings_Menu, true);
    IsMainMenu = true;
}

void MainMenu::QuitButton() {
    if (soundsOn()) click();
    show(ButtonPanel, false);
    if (Starting) show(Starting, false);
    if (QuitOption) show(QuitOption, true);
}

void MainMenu::YesButton() {
    if (soundsOn()) click();
    services().device.quit();
}

void MainMenu::NoButton() {
    if (soundsOn()) click();
    if (QuitOption) {
        show(QuitOption, false);
        show(Starting, true);
    }
}

void MainMenu::PolicyMenu() {
    if (soundsOn()) click();
    show(MainMenuImage, false);
    show(PolicyPanel, true);
    // Holds the back key off until AcceptMenu or VisitWeb clears it.
    IsMainMenu = true;
}

void MainMenu::AcceptMenu() {
    if (soundsOn()) click();
    show(MainMenuImage, true);
    show(PolicyPanel, false);
    IsMainMenu = false;
}

void MainMenu::VisitWeb() {
    if (soundsOn()) click();
    IsMainMenu = false;
    services().device.openPage(services().settings.privacyPolicyUrl);
    show(MainMenuImage, true);
}

void MainMenu::RateButton() {
    if (soundsOn()) click();
    services().device.openPage(services().settings.storePageUrl);
}

void MainMenu::NoLevelPopup() {
    show(NoLevelSelected, false);
}

void MainMenu::LevelSelected(int _selectedLevel) {
    auto& store = services().store;
    if (soundsOn() && store.getInt(keys::OnceOnly) == 1) {
        click();
        store.setInt(keys::OnceOnly, 0);
    }
    GameManager::currentLevel = _selectedLevel;
    auto chosen = _selectedLevel >= 0 ? static_cast<std::size_t>(_selectedLevel) : kNone;
    for (std::size_t i = 0; i < greenbuttons.size(); ++i) {
        show(greenbuttons[i], false);
        // Shown again on each pass, after the hide above. With level 2 chosen, pass 2 hides its
        // mark and this line brings it straight back; showing it only before the loop would leave
        // it hidden.
        if (chosen < greenbuttons.size()) show(greenbuttons[chosen], true);
        setUsable(Selectbutton, true);
        setUsable(Select2, true);
    }
    // Choosing a level starts play without a further press. Until the ending is seen PlayKro
    // replaces the choice: pressing 5 with the progress mark at 3 plays 3.
    startSequence(PlayKro());
}

void MainMenu::PlayGame() {
    if (AudioManager::instance && soundsOn()) AudioManager::instance->Play("Failed");
    startSequence(PlayKro());
}

platform::Sequence MainMenu::PlayKro() {
    engine().setTimeScale(1);
    // The ways off the level page are shut for the half second before the scene changes.
    setUsable(Back1, false);
    setUsable(Back2, false);
    setUsable(Arrow12, false);
    // Play starts at the progress mark, whichever level button was chosen; once the ending is seen,
    // at the night chosen.
    if (!endingSeen()) GameManager::currentLevel = services().store.getInt(keys::levelAt);
    co_await wait(0.5);
    // Counted from the active scene: from position 0 this loads position 2, one of the scenes of
    // play.
    engine().loadScene(engine().activeSceneIndex() + 2);
}

void MainMenu::stopMusic() {
    // Every track, and the start of the next one still waiting.
    engine().scheduler().cancel(music_);
    // Cleared so that later calls do not go on using the handle of a cancelled sequence.
    music_ = {};
    if (BGMSound) BGMSound->stop();
    if (BGM2) BGM2->stop();
}

void MainMenu::MusicSettings(bool musicActive) {
    click();
    setMusicSwitch(services(), musicActive);
    if (musicActive) {
        show(MusicOn, true);
        show(MusicOff, false);
        // Stops first even when turning music on. Otherwise a second press within five seconds
        // would overwrite music_ while the earlier sequence was still waiting, and that one could
        // no longer be cancelled.
        stopMusic();
        music_ = startSequence(BGDELAY());
    } else {
        show(MusicOff, true);
        show(MusicOn, false);
        stopMusic();
    }
}

// Brings the switches and the music in line with the store without restarting music that is
// already going.
void MainMenu::SyncSwitches() {
    const bool music = services().store.getInt(keys::Music) == 1;
    show(MusicOn, music);
    show(MusicOff, !music);
    const bool sounds = soundsOn();
    show(SoundsOn, sounds);
    show(SoundsOff, !sounds);
    if (AudioManager::instance) AudioManager::instance->isSoundMute = !sounds;
    // The sequence counts as playing too: if the first track ends before the five seconds are
    // over, both are silent while the second is still to come.
    const bool playing = (BGMSound && BGMSound->isPlaying()) || (BGM2 && BGM2->isPlaying()) ||
                         engine().scheduler().running(music_);
    if (!music) {
        stopMusic();
    } else if (!playing) {
        music_ = startSequence(BGDELAY());
    }
}

void MainMenu::SoundSet(bool activateSound) {
    if (AudioManager::instance) AudioManager::instance->isSoundMute = !activateSound;
    setSoundSwitch(services(), activateSound);
    click();
    if (activateSound) {
        show(SoundsOn, true);
        show(SoundsOff, false);
        engine().audio().setListenerVolume(1);
    } else {
        show(SoundsOff, true);
        show(SoundsOn, false);
        engine().audio().setListenerVolume(0);
    }
}

void MainMenu::Vibration(bool status) {
    if (soundsOn()) click();
    if (AudioManager::instance) AudioManager::instance->canVibrate = status;
    if (status) {
        services().device.vibrate();
        show(VibrateOn, true);
        show(VibrateOff, false);
        services().store.setInt(keys::VibrateMode, 1);
    } else {
        show(VibrateOn, false);
        show(VibrateOff, true);
        services().store.setInt(keys::VibrateMode, 0);
    }
}

void MainMenu::CustomDisplayBanners() {
    if (TarnAdsNetwork::instance)
        TarnAdsNetwork::instance->ShowBanner();
    else
        services().log.error("MainMenu: no ad manager to show the banner");
}

void MainMenu::SoundBehaviour() {
    bool on = soundsOn();
    if (AudioManager::instance) AudioManager::instance->isSoundMute = !on;
    show(SoundsOn, on);
    show(SoundsOff, !on);
    // Writes back a plain 0 or 1: any stored value other than 1 counts as off and becomes 0.
    services().store.setInt(keys::Sounds, on ? 1 : 0);
}

void MainMenu::MusicBehaviour() {
    if (services().store.getInt(keys::Music) == 1) {
        show(MusicOn, true);
        show(MusicOff, false);
        music_ = startSequence(BGMDELAY());
        services().store.setInt(keys::Music, 1);
    } else {
        show(MusicOff, true);
        show(MusicOn, false);
        stopMusic();
        services().store.setInt(keys::Music, 0);
    }
}

void MainMenu::VibrateBehaviour() {
    bool on = services().store.getInt(keys::VibrateMode) == 1;
    show(VibrateOn, on);
    show(VibrateOff, !on);
    services().store.setInt(keys::VibrateMode, on ? 1 : 0);
}

// The order used when the menu starts: BGM2 at once, BGMSound five seconds later, whether or not
// the first has ended. BGDELAY is the reverse, for music switched on again.
platform::Sequence MainMenu::BGMDELAY() {
    if (BGM2) BGM2->play();
    co_await wait(5);
    if (BGMSound) BGMSound->play();
}

platform::Sequence MainMenu::BGDELAY() {
    if (BGMSound) BGMSound->play();
    co_await wait(5);
    if (BGM2) BGM2->play();
}

void MainMenu::ResetLevels() {
    if (soundsOn()) click();
    GameManager::currentLevel = 0;
    auto& store = services().store;
    store.setInt(keys::levelAt, 0);
    // Has to be cleared along with the mark; left at 1, it would keep every night open and none
    // marked after the reload.
    store.setInt(keys::EndingSeen, 0);
    engine().setTimeScale(1);
    // Reloading the scene lets the start methods rebuild the marks and locks from the values just
    // stored.
    engine().loadScene(engine().activeSceneIndex());
}

void MainMenuCanvas::start() {
    auto& store = services().store;
    // The night the mark holds is open too: it is the one play goes on from.
    long unlocked = static_cast<long>(store.getInt(keys::levelAt, GameManager::currentLevel)) + 1;
    // A mark of 3 gives 4, which opens buttons 0 to 3; once the ending is seen the count is the
    // whole list.
    if (store.getInt(keys::EndingSeen) == 1) unlocked = static_cast<long>(lvlButtons.size());
    for (std::size_t i = 0; i < lvlButtons.size(); ++i) {
        // Buttons past the count are left as the scene set them: this loop opens levels and does
        // not lock any.
        if (static_cast<long>(i) >= unlocked) continue;
        if (lvlButtons[i]) lvlButtons[i]->usable = true;
        if (i < LockedImage.size() && LockedImage[i]) LockedImage[i]->setActive(false);
    }
}

void MainMenuCanvas::CustumUnlockLevel(int index) {
    // The buttons do not change here; start reads the mark when the canvas next starts.
    raiseLevelAt(services().store, index);
}

} // namespace nn::game
