#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/single_instance.h"
#include "platform/services/ads_sdk.h"

namespace nn::game {

enum class BannerStatus { Show = 0, Hide = 1 };

// The ad manager: the first one made survives every scene load, later copies remove themselves. It
// starts the advertising SDK (retrying while offline), keeps a banner, three interstitial slots with
// fallback identifiers and a rewarded video ready. The identifiers and the package name come from the
// settings file.
class TarnAdsNetwork : public platform::Component, public platform::SingleInstance<TarnAdsNetwork> {
public:
    NN_FIELDS(TarnAdsNetwork);
    using Action = std::function<void()>;
    using AdId = platform::AdId;

    // Waits before a slot tries its list again after every identifier of it failed.
    static constexpr double kFirstRoundDelay = 5;
    static constexpr double kLongestRoundDelay = 60;

    BannerStatus statusOfBanner = BannerStatus::Show;
    NN_FIELD(BannerID, std::string);
    NN_FIELD(RewardedVideoId, std::string);
    NN_FIELD(PackageName, std::string);
    NN_FIELD(InterstitialIdsP1, std::vector<std::string>);
    NN_FIELD(InterstitialIdsP2, std::vector<std::string>);
    NN_FIELD(InterstitialIdsP3, std::vector<std::string>);
    NN_FIELD(interstitialCounterP1, int) = -1;
    NN_FIELD(interstitialCounterP2, int) = -1;
    NN_FIELD(interstitialCounterP3, int) = -1;
    NN_FIELD(initialized, bool) = false;
    NN_FIELD(initializedCalled, bool) = false;
    NN_FIELD(bannerUsed, bool) = true;
    NN_FIELD(intersitial1Used, bool) = true;
    NN_FIELD(intersitial2Used, bool) = true;
    NN_FIELD(intersitial3Used, bool) = true;
    NN_FIELD(rewardedAdUsed, bool) = true;
    NN_FIELD(adCounter, int) = 1;
    Action successAction;
    Action failAction;

    static AdId bannerView;
    static AdId interstitial1;
    static AdId interstitial2;
    static AdId interstitial3;
    static AdId rewardedAd;
    static bool isBannerCreated;

    void awake() override;
    void start() override;
    void onDestroy() override;

    // Nothing is asked of the network until the player has answered the advert question.
    void InitializeAds();
    // The player answered the advert question, or changed the answer in Settings: it goes to the
    // network, and what is loaded already is asked for again under the new answer.
    void ConsentChanged();
    void ShowBanner();
    void HideBanner();
    void ShowInterstitialInGame();
    void ShowInterstitial1();
    void ShowInterstitial2();
    void ShowInterstitial3();
    // Success when the reward is earned; Fail at once when no video is ready, or when it fails to
    // show. The actions belong to owner when one is given: they are dropped once it is gone.
    void ShowRewardedAd(Action Success, Action Fail, platform::ObjectRef owner = {});
    void ShowRewardedAd();
    void RateUs();

    void LoadInterstitial1(int id);
    void LoadInterstitial1();
    void LoadInterstitial2(int id);
    void LoadInterstitial2();
    void LoadInterstitial3(int id);
    void LoadInterstitial3();
    void RequestBanner();
    void CreateAndLoadRewardedAd();
    void RemoveRewardedEvents();
    platform::Sequence InitializeWithTimeDelay();

    // An initialization asked of the SDK has not answered yet.
    bool initializing() const { return initializing_; }
    // The pacing every placement asks before it requests an interstitial: true once enough play has
    // passed since the last one shown (and, on a first run, since the run began). It logs a request it
    // holds back.
    bool InterstitialDue();
    // Seconds of play (game time: no pause, no advert) until the next interstitial may show.
    double secondsUntilInterstitial() const;
    // Seconds a slot (1 to 3) waits after its next whole round of failures.
    double roundDelay(int slot) const;
    bool roundRetryPending(int slot) const;

    template <class D>
    static void describe(D& d) {
        using T = TarnAdsNetwork;
        describeFields<NnSelf>(d);
        d.enumField("statusOfBanner", &T::statusOfBanner, {"Show", "Hide"})
            .op("InitializeAds", &T::InitializeAds)
            .op("ConsentChanged", &T::ConsentChanged)
            .op("ShowBanner", &T::ShowBanner)
            .op("HideBanner", &T::HideBanner)
            .op("ShowInterstitialInGame", &T::ShowInterstitialInGame)
            .op("ShowInterstitial1", &T::ShowInterstitial1)
            .op("ShowInterstitial2", &T::ShowInterstitial2)
            .op("ShowInterstitial3", &T::ShowInterstitial3)
            .op("ShowRewardedAd", static_cast<void (T::*)()>(&T::ShowRewardedAd))
            .op("RateUs", &T::RateUs);
    }

private:
    // One interstitial slot: its list, counter and ad object, and its wait after a failed round.
    struct Slot {
        int number;
        std::vector<std::string>* ids;
        int* counter;
        AdId* ad;
        bool* used;
    };
    struct RoundWait {
        int failures = 0; // in a row, since the last load or wait
        double delay = kFirstRoundDelay;
        platform::SequenceId retry;
    };

    Slot slot(int number);
    void loadWithIndex(Slot s, int id);
    void loadNext(Slot s);
    void showSlot(Slot s);
    void subscribeInterstitial(Slot s);
    void interstitialLoaded(int number);
    void interstitialFailed(int number, const std::string& reason);
    void interstitialClosed(int number);
    platform::Sequence retryRound(int number, double delay);
    void initializationComplete();
    bool online() const;
    // The borrowed actions, unless their owner is gone.
    void runAction(const Action& action, const char* which);

    bool consentAnswered();
    double playClock() const;

    bool initializing_ = false;
    bool firstRun_ = false;
    double interstitialShownAt_ = -1; // play clock when one last covered the screen; -1 none yet
    platform::ObjectRef actionsOwner_;
    bool actionsOwned_ = false;
    RoundWait waits_[3];
};

} // namespace nn::game
