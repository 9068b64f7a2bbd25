/*
 * Runs three rewarded offers through one path: an OnClickPlus call freezes time and opens a
 * confirmation, the matching OnClickYes call passes its success method to accept, and that method
 * starts a sequence which grants the reward through GameManager. The sequences share the time
 * scale with the rest of the game, so how each one leaves it decides whether play runs. After a
 * hint or more time, the reward popup keeps the game frozen until RewardClosed.
 */
#include "flow/game_play_manager.h"

#include "ads/tarn_ads_network.h"
#include "analytics/analytics.h"
#include "flow/game_manager.h"
#include "flow/scene_names.h"
#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "platform/services/device.h"
#include "platform/services/log.h"

namespace nn::game {

namespace {

using scenes::kLastLevel;
// The placement the rewarded events report.
constexpr int kPlacement = 3;

// A popup left unassigned is skipped, so callers need no check of their own.
void showPopup(const platform::ObjectRef& o, bool on) {
    if (o) o->setActive(on);
}

} // namespace

void GamePlayManager::start() {
    claimInstanceIfFree(this);
    if (GameManager::currentLevel >= kLastLevel) showPopup(SkipLevelButton, false);
}

// Runs on refusal, when the device is offline and after each granted reward, but not from Failed.
void GamePlayManager::decided() {
    showPopup(Player, true);
}

// With the scale at 0, LevelAttempt::pauseAllowed refuses, so losing focus behind this popup opens
// no pause panel over it.
void GamePlayManager::OnClickPlus() {
    engine().setTimeScale(0);
    showPopup(ConfirmationPopUp, true);
}

void GamePlayManager::OnClickPluscontinue() {
    engine().setTimeScale(0);
    showPopup(ConfirmationPopUpcontinue, true);
}

void GamePlayManager::OnClickPlusHints() {
    Analytics::LogEvent("Click on Hints Button", "Click on Hints Button", 1);
    engine().setTimeScale(0);
    showPopup(ConfirmationPopUpHints, true);
}

void GamePlayManager::OnClickNo() {
    engine().setTimeScale(1);
    showPopup(ConfirmationPopUp, false);
    decided();
}

void GamePlayManager::ok() {
    engine().setTimeScale(1);
}

void GamePlayManager::OnClickYes() {
    accept(&GamePlayManager::Success);
}
void GamePlayManager::OnClickYescontinue() {
    accept(&GamePlayManager::Successcontinue);
}
void GamePlayManager::OnClickYesHints() {
    accept(&GamePlayManager::SuccessHints);
}

// The member pointer is what differs between the offers. Being offline ends here without asking
// for a video, while a missing ad manager takes the same route as a video that fails.
void GamePlayManager::accept(void (GamePlayManager::*success)()) {
    if (!services().device.isOnline()) {
        startSequence(ab());
        decided();
        return;
    }
    if (!TarnAdsNetwork::instance) {
        services().log.error("GamePlayManager: no ad manager to ask for a rewarded video");
        Failed();
        return;
    }
    // The actions belong to this object: a scene reload while the video is up drops them.
    TarnAdsNetwork::instance->ShowRewardedAd([this, success] { (this->*success)(); }, [this] { Failed(); },
                                             platform::ObjectRef(&object()));
    // Raises the canvas above those with a sort order below 200; without an "Ad" object, a parent
    // or a canvas, nothing changes.
    if (platform::SceneObject* ad = engine().find("Ad"); ad && ad->parent()) {
        if (auto* canvas = ad->parent()->get<platform::Canvas>()) canvas->sortOrder = 200;
    }
}

// Being offline is reported as a failed rewarded video too, once the popup has gone, but without
// the "Rewarded Failed" event.
platform::Sequence GamePlayManager::ab() {
    showPopup(NoInternetConnectionPopUp, true);
    co_await wait(2);
    showPopup(NoInternetConnectionPopUp, false);
    Analytics::rewardedVideoFailed(scenes::kGameplay, kPlacement);
}

void GamePlayManager::Success() {
    startSequence(RewardedSuccessful());
}

void GamePlayManager::Successcontinue() {
    engine().setTimeScale(1);
    startSequence(RewardedSuccessfulcontinue());
}

void GamePlayManager::SuccessHints() {
    startSequence(RewardedSuccessfulHints());
}

// Grants nothing and leaves the time scale alone, so play frozen by an offer stays frozen until
// another call, such as ok, sets it to 1.
void GamePlayManager::Failed() {
    showPopup(NoAdAvailable, true);
    Analytics::LogEvent("Rewarded Failed", "reward failed", 1);
    Analytics::rewardedVideoFailed(scenes::kGameplay, kPlacement);
}

platform::Sequence GamePlayManager::RewardedSuccessful() {
    co_await endOfFrame();
    showPopup(youarerewardedpopup, true);
    if (GameManager::instance)
        GameManager::instance->skiplevel();
    else
        services().log.error("GamePlayManager: no game manager to skip the night");
    // Set after skiplevel, so play runs at 1 whatever scale that call left behind.
    engine().setTimeScale(1);
    showPopup(LevelFailedPopUp, false);
    showPopup(ConfirmationPopUp, false);
    decided();
    Analytics::LogEvent("Skip Level Reward Given To User", "skip level reward given to user", 1);
    Analytics::rewardGivenToUser(scenes::kGameplay, kPlacement);
}

// The scale goes from 0 at the confirmation to 1 in Successcontinue, stays there for the
// one-second wait, drops to 0 in holdForPopup if the popup is visible, and returns to 1 in
// RewardClosed.
platform::Sequence GamePlayManager::RewardedSuccessfulcontinue() {
    co_await wait(1);
    showPopup(youarerewardedpopup, true);
    if (GameManager::instance)
        GameManager::instance->continuegame();
    else
        services().log.error("GamePlayManager: no game manager to put time on the clock");
    // The two minutes start when the player closes the popup.
    holdForPopup();
    showPopup(LevelFailedPopUp, false);
    showPopup(ConfirmationPopUpcontinue, false);
    decided();
    Analytics::LogEvent("Timer Reward Given To User", "time reward given to user", 1);
    Analytics::rewardGivenToUser(scenes::kGameplay, kPlacement);
}

platform::Sequence GamePlayManager::RewardedSuccessfulHints() {
    co_await endOfFrame();
    watchad = false;
    showPopup(youarerewardedpopup, true);
    // The task shows for its 5 s once the player has closed the popup that covers it.
    hintAfterPopup_ = true;
    holdForPopup();
    showPopup(LevelFailedPopUp, false);
    showPopup(ConfirmationPopUpHints, false);
    decided();
    GameManager::hintcounter = 0;
    Analytics::LogEvent("Hint Reward Given To User", "hint reward given to user", 1);
    Analytics::rewardGivenToUser(scenes::kGameplay, kPlacement);
}

// Tests real visibility, not just the reference: a popup under an inactive parent can't be closed
// by the player, and freezing for it would leave the game stuck.
void GamePlayManager::holdForPopup() {
    if (youarerewardedpopup && youarerewardedpopup->activeInHierarchy())
        engine().setTimeScale(0);
    else
        engine().setTimeScale(1);
}

void GamePlayManager::RewardClosed() {
    showPopup(youarerewardedpopup, false);
    engine().setTimeScale(1);
    // Only the hint reward sets this flag. Clearing it before the sequence starts keeps a second
    // close from showing the task again.
    if (hintAfterPopup_) {
        hintAfterPopup_ = false;
        startSequence(delayathints());
    }
}

platform::Sequence GamePlayManager::delayathints() {
    GameManager* gm = GameManager::instance;
    // Looked up once, so the object hidden after 5 seconds is the one that was shown; with no game
    // manager or label it stays empty and the sequence only waits.
    platform::ObjectRef line;
    if (gm && gm->Level4Text) line = &gm->Level4Text->object();
    showPopup(line, true);
    co_await wait(5);
    showPopup(line, false);
}

} // namespace nn::game
