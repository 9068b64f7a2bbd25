/*
 * Runs one attempt at a level, from the opening cut to a win, a time-out or a scene load. PlayCut,
 * started in awake, shows the night popup and calls PopUpOkBtn, which hands play over through
 * PlayAgain. attempt_ decides whether a hand-over, pause, resume or win may happen, and the
 * methods return early when it refuses. update counts timestart down, and timezero turns its
 * expiry into a failure. The static currentLevel outlives a scene load, so changing level means
 * changing that index and loading a scene, where start reads it.
 */
#include "flow/game_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ads/tarn_ads_network.h"
#include "analytics/analytics.h"
#include "audio/audio_manager.h"
#include "flow/game_play_manager.h"
#include "flow/scene_names.h"
#include "flow/story_effects.h"
#include "keys/persisted_keys.h"
#include "platform/core/engine.h"
#include "platform/core/world_components.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace nn::game {

using platform::Button;
using platform::Image;
using platform::SceneObject;

// Zero-based index into the per-level lists; the screen shows it plus one.
int GameManager::currentLevel = 0;
int GameManager::hintcounter = 0;

namespace {

constexpr int kGameplayScene = 3;
using scenes::kLastLevel;
// Seconds for each level index. TimeCheck reads up to kLastLevel, so a further level needs an
// entry here too.
constexpr float kLevelTimes[] = {350, 300, 250, 250, 220, 210, 210, 200, 250};

void show(const platform::ObjectRef& o, bool on) {
    if (o) o->setActive(on);
}

// Reads the object's own flag only: a panel under a hidden parent still counts as shown.
bool isShown(const platform::ObjectRef& o) {
    return o && o->activeSelf();
}

// A per-level entry; a missing one is a fault of the scene, reported rather than crashed on.
template <class T>
const T* entryFor(const std::vector<T>& list, const char* field, platform::Log& log) {
    // The result points into the list itself, so it must not be kept across a change to that
    // vector.
    int i = GameManager::currentLevel;
    if (i >= 0 && i < static_cast<int>(list.size())) return &list[static_cast<std::size_t>(i)];
    log.error(std::string("GameManager.") + field + " has no entry for level index " + std::to_string(i));
    return nullptr;
}

} // namespace

// Fractions are dropped and negative times count as 0: 125.9 gives "02:05". Minutes do not roll
// over into hours, so 3600 gives "60:00".
std::string GameManager::formatClock(float seconds) {
    double t = seconds < 0 ? 0 : seconds;
    auto minutes = static_cast<long long>(std::floor(t / 60));
    auto secs = static_cast<long long>(std::floor(std::fmod(t, 60.0)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", minutes, secs);
    return buf;
}

bool GameManager::soundsOn() const {
    return services().store.getInt(keys::Sounds) == 1;
}

// Null when the index has no entry or the entry is empty, so callers test the result before using
// it.
SceneObject* GameManager::levelGroup() const {
    const platform::ObjectRef* group = entryFor(LevelNumber, "LevelNumber", services().log);
    return group ? group->get() : nullptr;
}

// Changes whether the button can be used, not whether it is seen; a holder without a Button is
// left alone.
void GameManager::setButtonUsable(const Object& holder, bool usable) {
    if (!holder) return;
    if (auto* b = holder->get<Button>()) b->usable = usable;
}

void GameManager::panelClick() {
    if (soundsOn() && Clicksss) Clicksss->play();
}

void GameManager::managerClick() {
    if (!soundsOn()) return;
    if (AudioManager::instance)
        AudioManager::instance->Play("ClickSound");
    else
        services().log.error("GameManager: no sound manager to play ClickSound");
}

void GameManager::awake() {
    startSequence(PlayCut());
    claimInstance(this);
}

void GameManager::start() {
    auto& store = services().store;
    auto& audio = engine().audio();

    feederonoff();
    // Free hints for this attempt: level indexes 0 to 3 get 4, later ones get 7. The count is
    // static, so it is set afresh here.
    hintcounter = currentLevel < 4 ? 4 : 7;
    if (hinttext2) {
        if (auto* label = hinttext2->get<Label>()) label->text = std::to_string(hintcounter);
    }
    if (Level4Text) Level4Text->object().setActive(false);
    TimeCheck();
    store.setInt(keys::Ekbaar, 0);
    store.setInt(keys::levelAt, currentLevel);
    // Until the hand-over the HUD and the movement controls stay hidden.
    attempt_.begin();
    // The entry, the object it refers to and the player must all exist; otherwise the player stays
    // where the scene put them.
    if (const Object* start = entryFor(PlayerPos, "PlayerPos", services().log); start && *start && Player) {
        Player->setPosition((*start)->position());
        Player->setRotation((*start)->rotation());
    }
    for (const Object* b : {&REplay1, &Nextt1, &Menu1, &Menu2, &Restart2})
        setButtonUsable(*b, true);
    // Sounds that obey the listener stay silent through the opening; PopUpOkBtn sets the volume
    // again from the Sounds setting.
    audio.setListenerVolume(0);
    if (CoinsCollected) CoinsCollected->text = std::to_string(store.getInt(keys::Cash));
    engine().setTimeScale(1);
    // Every click of the gameplay scene ignores the listener: its panels pause or silence it.
    if (Clicksss) {
        Clicksss->ignoreListenerVolume = true;
        Clicksss->ignoreListenerPause = true;
    }
    if (BGMSound) {
        BGMSound->ignoreListenerVolume = true;
        BGMSound->ignoreListenerPause = true;
        if (store.getInt(keys::Music) == 1)
            BGMSound->play();
        else
            BGMSound->stop();
    }
    GameBool = true;
    Analytics::LogScreen("Gameplay" + std::to_string(currentLevel));
    Analytics::LogLevelStart(currentLevel);
}

void GameManager::feederonoff() {
    // The nights that leave the feeder out of the fridge hide it themselves.
    runStoryEffects(StoryMoment::NightStart, *this);
}

void GameManager::TimeCheck() {
    if (currentLevel >= 0 && currentLevel <= kLastLevel) {
        // Relaxed turns the first level's 350 seconds into 525, shown as 08:45. An index outside
        // the range leaves timestart as it was.
        timestart = kLevelTimes[currentLevel];
        // The player's choice: half as long again for a first try.
        if (services().settings.timeLimits == platform::TimeLimits::Relaxed) timestart *= 1.5f;
    }
    IsTimerActive = true;
}

// The first level shows its cut for 4 seconds before the popup; other levels go straight to it.
// The popup stays 3 seconds, so the hand-over is tried about 7 seconds in on the first level and
// about 3 on the others. The night's name stays up one second longer.
platform::Sequence GameManager::PlayCut() {
    Object reticle(engine().find("Reticle"));
    if (reticle) {
        if (auto* image = reticle->get<Image>()) image->setEnabled(false);
    } else {
        services().log.error("GameManager: no active object named Reticle");
    }
    show(PLAYNEXTLEVEL, false);
    co_await wait(0);

    if (currentLevel == 0) {
        if (!CUT.empty()) show(CUT[0], true);
        co_await wait(4);
    }

    services().store.setInt(keys::PehliBaar, 1);
    // Hides the current level's cut, whether or not it was shown above.
    if (const Object* cut = entryFor(CUT, "CUT", services().log)) show(*cut, false);
    if (reticle) {
        if (auto* image = reticle->get<Image>()) image->setEnabled(true);
    }
    if (NightNumber) NightNumber->text = "Night " + std::to_string(currentLevel + 1);
    show(startPopup, true);
    if (const std::string* text = entryFor(Starttext, "Starttext", services().log); text && StartText)
        StartText->text = *text;
    co_await wait(3);

    PopUpOkBtn();
    co_await wait(1);

    if (NightNumber) NightNumber->text = "";
}

void GameManager::PopUpOkBtn() {
    // Refused while paused, closing, after the time-out or the win: a late call from a script must not
    // give play back behind a panel or in the middle of a closing scene.
    if (!attempt_.handOver()) return;
    setButtonUsable(OptionsButton, true);
    if (SceneObject* door = engine().find("Up door Unused")) {
        // The animator is switched off before the angle is set, so that it does not move the door
        // away from it.
        if (auto* anim = door->get<platform::AnimationController>()) anim->setEnabled(false);
        door->setEulerAngles({0, 90, 0});
    } else {
        services().log.error("GameManager: no active object named Up door Unused");
    }
    show(startPopup, false);
    if (BGImage) show(BGImage, false);
    auto& audio = engine().audio();
    // Only 1 and 0 change the volume; any other stored value leaves the listener as it is.
    int sounds = services().store.getInt(keys::Sounds);
    if (sounds == 1)
        audio.setListenerVolume(1);
    else if (sounds == 0)
        audio.setListenerVolume(0);
    audio.setListenerPaused(false);
    PlayAgain();
}

// Makes no check of its own: PopUpOkBtn asks attempt_ first and calls this only once the hand-over
// is accepted.
void GameManager::PlayAgain() {
    engine().setTimeScale(1);
    if (currentLevel == kLastLevel) show(pausepanelend, false);
    if (SceneObject* group = levelGroup()) group->setActive(true);
    show(GameEndedPanel, false);
    show(FailLevel, false);
    show(PLAYNEXTLEVEL, false);
    engine().audio().setListenerPaused(false);
    show(OptionsInGame, false);
    attempt_.apply();
    raiseLevelAt(services().store, currentLevel);
}

void GameManager::update() {
    // A level's closing step stops the clock: a time-out must not land on a won level.
    const bool counting = attempt_.clockRuns();
    if (services().settings.timeLimits == platform::TimeLimits::Off) {
        // No limit: the clock stands, and says so.
        if (time) time->text = "--:--";
    } else if (counting && timestart > 0) {
        // With 0.01 s left and a frame of 0.016 s the result is -0.006, which timezero takes as
        // the expiry; timestart is then put back to 0.
        timestart -= engine().time().deltaTime;
        // A delta that divides the level time lands exactly on 0: that is the expiry too, or the night
        // would stand at 00:00 for ever without failing.
        timezero(timestart > 0 ? timestart : std::min(timestart, -std::numeric_limits<float>::denorm_min()));
        // Run out, the count stands at 0 until more time refills it.
        if (timestart < 0) timestart = 0;
    } else if (counting) {
        // Reached with no time left while the clock still runs. Passing exactly 0 redraws 00:00
        // without reporting the failure a second time.
        timestart = 0;
        timezero(0);
    }

    bool panelUp =
        isShown(PLAYNEXTLEVEL) || isShown(GameEndedPanel) || isShown(OptionsInGame) || isShown(LoadingCanvas);
    int scene = engine().activeSceneIndex();
    // The loop is muted by volume rather than stopped, so it carries on from its place when the
    // panels close.
    if (LevelCom) LevelCom->volume = (!panelUp && scene == kGameplayScene) ? 0.8f : 0.0f;
    if (TimeOutttt) {
        bool warn = !panelUp && scene == 2 && isShown(TimerObject) && !isShown(FailLevel);
        TimeOutttt->volume = warn ? 0.8f : 0.0f;
    }
}

// A value below 0 is the signal for the time-out; 0 and above only redraw the clock. The caller
// must therefore pass a negative value once per expiry.
void GameManager::timezero(float timedisplay) {
    if (timedisplay < 0) {
        show(FailLevel, true);
        Analytics::LogLevelFail(currentLevel);
        attempt_.timeOut();
        timedisplay = 0;
    }
    if (time) time->text = formatClock(timedisplay);
}

void GameManager::continuegame() {
    // Replaces what is left instead of adding to it: the clock restarts from 02:00.
    timestart = 120;
    attempt_.moreTime();
    if (hinttext2) {
        if (auto* label = hinttext2->get<Label>()) label->text = std::to_string(hintcounter);
    }
}

// A hint is spent only while some remain and watchad is set: a count of 4 shows the text and drops
// to 3. At 0, or with watchad false, the request goes to the offers controller and the count is
// left alone here.
void GameManager::hintshow() {
    GamePlayManager* offers = GamePlayManager::Instance;
    // Without an offers controller the free hints still work; only the offer is missing.
    const bool watchad = offers ? offers->watchad : true;
    if (hintcounter > 0 && watchad) {
        startSequence(delayathints());
    } else if (offers) {
        offers->OnClickPlusHints();
    } else {
        services().log.error("GameManager.hintshow: no offers controller for the hint offer");
    }
    if (watchad && hintcounter > 0) {
        hintcounter -= 1;
        if (hinttext2) {
            if (auto* label = hinttext2->get<Label>()) label->text = std::to_string(hintcounter);
        }
    }
}

platform::Sequence GameManager::delayathints() {
    if (Level4Text) Level4Text->object().setActive(true);
    // Locked while the hint is up; a second press would start another sequence, and the first
    // would then hide the text too early.
    setButtonUsable(hintbutton, false);
    co_await wait(5);
    if (Level4Text) Level4Text->object().setActive(false);
    setButtonUsable(hintbutton, true);
}

void GameManager::CompleteLevel() {
    // Once per attempt, and never over a time-out that came first; the win hides the HUD and controls.
    if (!attempt_.win()) return;
    // From here until the scene loads again, currentLevel names the next level: winning index 2
    // makes it 3. Play_Next_Level relies on this and does not raise it itself.
    currentLevel += 1;
    raiseLevelAt(services().store, currentLevel);
    show(PLAYNEXTLEVEL, true);
    Analytics::LogLevelComplete(currentLevel);
}

void GameManager::Play_Next_Level() {
    attempt_.leave();
    setButtonUsable(Menu1, false);
    setButtonUsable(REplay1, false);
    panelClick();
    engine().audio().setListenerVolume(1);
    engine().audio().setListenerPaused(false);
    if (SceneObject* group = levelGroup()) group->setActive(false);
    RestartGame();
}

void GameManager::RestartGame() {
    attempt_.leave();
    if (currentLevel == kLastLevel) show(pausepanelend, false);
    setButtonUsable(Menu2, false);
    panelClick();
    if (LevelCom) LevelCom->stop();
    engine().setTimeScale(1);
    engine().audio().setListenerVolume(0);
    // Loads the active scene again with currentLevel untouched. After a win that is the next
    // level, otherwise the same one.
    engine().loadScene(engine().activeSceneIndex());
}

// Replays the level just won by undoing the step CompleteLevel took: 3 goes back to 2 before the
// scene loads.
void GameManager::RestartLevel() {
    attempt_.leave();
    setButtonUsable(Menu1, false);
    setButtonUsable(Nextt1, false);
    panelClick();
    engine().audio().setListenerVolume(0);
    if (LevelCom) LevelCom->stop();
    // Only reachable after a completion raised the index; never step below the first level.
    if (currentLevel > 0) currentLevel -= 1;
    engine().loadScene(engine().activeSceneIndex());
}

void GameManager::ResetLevels() {
    attempt_.leave();
    // The running index and the stored one are both cleared before the load, since start takes its
    // level from the static index.
    currentLevel = 0;
    services().store.setInt(keys::levelAt, 0);
    setButtonUsable(Menu2, false);
    panelClick();
    if (LevelCom) LevelCom->stop();
    engine().setTimeScale(1);
    engine().audio().setListenerVolume(0);
    engine().loadScene(engine().activeSceneIndex());
}

void GameManager::skiplevel() {
    if (currentLevel >= kLastLevel) {
        // There is no level past the last one to skip to.
        services().log.warning("GameManager.skiplevel: already on the last level");
        return;
    }
    // Raised before the load, so the scene that follows starts on the new index.
    currentLevel += 1;
    attempt_.leave();
    engine().loadScene("Zazoru Rozad Urar demo_scene");
}

void GameManager::Menu() {
    attempt_.leave();
    engine().setTimeScale(1);
    // Leaving from the last level sets the index back to 0, so the next game begins at the first
    // night.
    if (currentLevel == kLastLevel) {
        currentLevel = 0;
        show(pausepanelend, false);
    }
    // While this stays false, hintshow leads to the offer even if free hints are left.
    if (GamePlayManager::Instance) GamePlayManager::Instance->watchad = false;
    for (const Object* b : {&REplay1, &Nextt1, &Restart2})
        setButtonUsable(*b, false);
    panelClick();
    if (LevelCom) LevelCom->stop();
    engine().audio().setListenerVolume(0);
    // Clicksss and BGMSound were set to ignore the listener in start, so the click above is still
    // heard.
    engine().audio().setListenerPaused(true);
    if (BGImage) show(BGImage, false);
    show(GameEndedPanel, false);
    show(LoadingCanvas, true);
}

void GameManager::GameOptions() {
    pauseGame(true);
}

// On the last level this only opens its own panel: time, sound and the level group go on.
// Elsewhere it stops time, hides the group and pauses the listener, and CloseButton takes these
// back.
void GameManager::pauseGame(bool askForAdverts) {
    if (currentLevel == kLastLevel) {
        show(pausepanelend, true);
        return;
    }
    if (!attempt_.pause()) return;
    SceneObject* group = levelGroup();
    // Recorded before anything below changes it; taken later, it would hold the paused state and
    // CloseButton would restore a stopped game.
    attempt_.beforePause_ = {engine().timeScale(), engine().audio().listenerPaused(),
                             group && group->activeSelf()};
    engine().setTimeScale(0);
    // The level's sequences wait out the pause instead of ending with the hidden group.
    if (group) group->hideKeepingSequences();
    attempt_.apply();
    panelClick();
    show(OptionsInGame, true);
    engine().audio().setListenerPaused(true);
    if (BGImage) show(BGImage, true);
    if (!askForAdverts) return;
    if (TarnAdsNetwork::instance) TarnAdsNetwork::instance->ShowBanner();
    if (TarnAdsNetwork* ads = TarnAdsNetwork::instance; ads && ads->InterstitialDue())
        ads->ShowInterstitialInGame();
}

// A lighter pause for reading: time stops, but the level group stays visible, the listener keeps
// its state and no panel opens. endReading therefore has only the time scale to give back.
void GameManager::holdForReading() {
    if (!attempt_.pause()) return;
    SceneObject* group = levelGroup();
    attempt_.beforePause_ = {engine().timeScale(), engine().audio().listenerPaused(),
                             group && group->activeSelf()};
    engine().setTimeScale(0);
    attempt_.apply();
}

void GameManager::endReading() {
    // Under the pause panel the pause is the panel's to give back.
    if (isShown(OptionsInGame) || !attempt_.resume()) return;
    engine().setTimeScale(attempt_.beforePause_.timeScale);
    attempt_.apply();
}

void GameManager::CloseButton() {
    if (currentLevel == kLastLevel) {
        // The last night's pause stopped nothing, so there is nothing to give back.
        show(pausepanelend, false);
        panelClick();
        return;
    }
    if (!attempt_.resume()) return;
    // Exactly what the pause found: a decision popup under it keeps its stopped clock, a cut stays a cut.
    const LevelAttempt::BeforePause& was = attempt_.beforePause_;
    engine().setTimeScale(was.timeScale);
    // A group that was already hidden when the pause began stays hidden.
    if (SceneObject* group = levelGroup(); group && was.groupShown) group->setActive(true);
    panelClick();
    show(OptionsInGame, false);
    if (BGImage) show(BGImage, false);
    engine().audio().setListenerPaused(was.listenerPaused);
    attempt_.apply();
}

// Swaps the pause panel for the quit question without resuming, so time stays stopped; answering
// no swaps them back.
void GameManager::InGameQuit() {
    managerClick();
    show(InGameQuitPanel, true);
    show(OptionsInGame, false);
}

void GameManager::InGameNoButton() {
    managerClick();
    show(OptionsInGame, true);
    show(InGameQuitPanel, false);
}

void GameManager::InGameYesButton() {
    managerClick();
    services().device.quit();
}

void GameManager::QuitGameButton() {
    managerClick();
    show(QuitButtonPanel, true);
    if (GameEndedPanel) show(GameEndedPanel, false);
}

void GameManager::No_Button() {
    managerClick();
    if (QuitButtonPanel) show(QuitButtonPanel, false);
    if (GameEndedPanel) show(GameEndedPanel, true);
}

void GameManager::Yes_Button() {
    managerClick();
    services().device.quit();
}

void GameManager::levelcompleteAd() {
    TarnAdsNetwork* ads = TarnAdsNetwork::instance;
    // Tests the whole parent chain, so a win panel that is switched on under a hidden parent
    // brings no advert.
    if (PLAYNEXTLEVEL && PLAYNEXTLEVEL->activeInHierarchy() && ads && ads->InterstitialDue())
        ads->ShowInterstitialInGame();
}

void GameManager::RateButton() {
    if (soundsOn() && Clicksss) Clicksss->play();
    services().device.openPage(services().settings.otherGameUrl);
}

void GameManager::RateTheGame() {
    if (soundsOn() && Clicksss) Clicksss->play();
    // Set as soon as the button is pressed, whatever the player then does on the rating page.
    services().store.setInt(keys::IsWeRated, 1);
    if (TarnAdsNetwork::instance)
        TarnAdsNetwork::instance->RateUs();
    else
        services().device.openPage(services().settings.storePageUrl);
}

void GameManager::ResetCarPosition() {
    panelClick();
}

void GameManager::PointerDown() {
    setButtonUsable(OptionsButton, true);
}
void GameManager::PointerUp() {
    setButtonUsable(OptionsButton, false);
}
void GameManager::CharacterMovement() {
    setButtonUsable(OptionsButton, false);
}

// Silences the level and hides the HUD before a due advert is asked for, then waits 2 seconds to
// show the failure panel. The listener is paused only at that point, and the vibration depends on
// the stored setting.
platform::Sequence GameManager::PlayAdsAfterFaill() {
    if (LevelCom) LevelCom->stop();
    if (TimeOutttt) TimeOutttt->stop();
    show(GameUI, false);
    if (TarnAdsNetwork* ads = TarnAdsNetwork::instance; ads && ads->InterstitialDue())
        ads->ShowInterstitialInGame();
    co_await wait(2);
    show(FailLevel, true);
    engine().audio().setListenerPaused(true);
    if (services().store.getInt(keys::VibrateMode) == 1) services().device.vibrate();
    co_await wait(1);
}

} // namespace nn::game
