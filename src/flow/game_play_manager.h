#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// The rewarded offers of the gameplay scene: skip the night, more time, a hint. Each pauses play
// behind its confirmation popup, asks the ad manager for a rewarded video when the player accepts and
// grants the reward through the game manager.
class GamePlayManager : public platform::Component, public platform::SingleInstance<GamePlayManager> {
public:
    NN_FIELDS(GamePlayManager);
    using Object = platform::ObjectRef;

    inline static GamePlayManager*& Instance = SingleInstance<GamePlayManager>::instance;

    NN_FIELD(LevelFailedPopUp, Object);
    NN_FIELD(ConfirmationPopUp, Object);
    NN_FIELD(ConfirmationPopUpcontinue, Object);
    NN_FIELD(ConfirmationPopUpHints, Object);
    NN_FIELD(NoInternetConnectionPopUp, Object);
    NN_FIELD(youarerewardedpopup, Object);
    NN_FIELD(Player, Object);
    NN_FIELD(watchad, bool) = true;
    NN_FIELD(NoAdAvailable, Object);
    // The failure panel's skip button: there is no night after the last one to skip to.
    NN_FIELD(SkipLevelButton, Object);

    void start() override;

    void OnClickPlus();
    void OnClickPluscontinue();
    void OnClickPlusHints();
    void OnClickNo();
    void ok();
    // The reward popup's button: play goes on from here, the clock with it, and a hint's task shows.
    void RewardClosed();
    void OnClickYes();
    void OnClickYescontinue();
    void OnClickYesHints();
    void Success();
    void Successcontinue();
    void SuccessHints();
    void Failed();

    platform::Sequence ab();
    platform::Sequence RewardedSuccessful();
    platform::Sequence RewardedSuccessfulcontinue();
    platform::Sequence RewardedSuccessfulHints();
    platform::Sequence delayathints();

    template <class D>
    static void describe(D& d) {
        using G = GamePlayManager;
        describeFields<NnSelf>(d);
        d.op("OnClickPlus", &G::OnClickPlus)
            .op("OnClickPluscontinue", &G::OnClickPluscontinue)
            .op("OnClickPlusHints", &G::OnClickPlusHints)
            .op("OnClickNo", &G::OnClickNo)
            .op("ok", &G::ok)
            .op("RewardClosed", &G::RewardClosed)
            .op("OnClickYes", &G::OnClickYes)
            .op("OnClickYescontinue", &G::OnClickYescontinue)
            .op("OnClickYesHints", &G::OnClickYesHints)
            .op("Success", &G::Success)
            .op("Successcontinue", &G::Successcontinue)
            .op("SuccessHints", &G::SuccessHints)
            .op("Failed", &G::Failed);
    }

private:
    // The popup over a granted reward holds the game until the player closes it.
    void holdForPopup();
    bool hintAfterPopup_ = false;
    void accept(void (GamePlayManager::*success)());
    void decided();
};

} // namespace nn::game
