/*
 * Keeps one manager alive across scenes and loads, shows and replaces banner, interstitial and
 * rewarded adverts through the platform's ad service. awake copies the unit ids from the settings;
 * start ends in InitializeAds, which goes on only once the consent key is stored and the device is
 * online. The SDK's answer then loads the formats in use. From there the ad notices drive the
 * work: a closed interstitial or rewarded video is replaced by a fresh one, and a failed
 * interstitial moves its slot to the next id or into a growing wait. The ad handles are static,
 * while counters and waits belong to the instance.
 */
#include "ads/tarn_ads_network.h"

#include <algorithm>
#include <cstdio>

#include "keys/persisted_keys.h"
#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace nn::game {

using platform::AdFormat;
using platform::AdHandlers;

// Zero in a handle stands for no ad object; create replaces it and onDestroy puts it back.
platform::AdId TarnAdsNetwork::bannerView = 0;
platform::AdId TarnAdsNetwork::interstitial1 = 0;
platform::AdId TarnAdsNetwork::interstitial2 = 0;
platform::AdId TarnAdsNetwork::interstitial3 = 0;
platform::AdId TarnAdsNetwork::rewardedAd = 0;
// True while the banner counts as shown, not merely while it exists: hiding clears this flag but
// keeps bannerView.
bool TarnAdsNetwork::isBannerCreated = false;

namespace {
// Only the first three identifiers of a list are ever tried.
constexpr int kTriedPerList = 3;
} // namespace

void TarnAdsNetwork::awake() {
    if (!claimInstanceIfFree(this)) {
        engine().destroy(&object());
        return;
    }
    engine().markSurvivesLoads(&object());
    const platform::Settings& settings = services().settings;
    BannerID = settings.bannerUnitId;
    RewardedVideoId = settings.rewardedUnitId;
    PackageName = settings.packageName;
    InterstitialIdsP1 = settings.interstitialUnitIdsP1;
    InterstitialIdsP2 = settings.interstitialUnitIdsP2;
    InterstitialIdsP3 = settings.interstitialUnitIdsP3;
    // A run that starts before the advert question was ever answered is a first run.
    firstRun_ = !services().store.hasKey(keys::ConsentSet);
}

void TarnAdsNetwork::onDestroy() {
    // A duplicate turned away in awake also ends up here. Since the handles are static, going on
    // would destroy the adverts of the surviving manager.
    if (instance != this) return;
    // The ad objects go with their manager, so no notice reaches it afterwards.
    auto& ads = services().ads;
    for (AdId* ad : {&bannerView, &interstitial1, &interstitial2, &interstitial3, &rewardedAd}) {
        if (*ad) ads.destroy(*ad);
        *ad = 0;
    }
    isBannerCreated = false;
}

void TarnAdsNetwork::start() {
    if (!instance->initialized && PackageName.empty())
        services().log.error("TarnAdsNetwork: give a valid package name (packageName in settings.json)");
    // The counters are indexes into the id lists, so they leave their initial -1 before
    // InitializeAds can lead to a load.
    interstitialCounterP1 = 0;
    interstitialCounterP2 = 0;
    interstitialCounterP3 = 0;
    adCounter = 1;
    for (int n = 1; n <= 3; ++n) {
        Slot s = slot(n);
        // A slot with an empty list is switched off here, before initialization, so that
        // initializationComplete and ConsentChanged pass over it.
        if (*s.used && s.ids->empty()) {
            services().log.error("TarnAdsNetwork: interstitial slot " + std::to_string(n) +
                                 " has no unit ids (interstitialUnitIdsP" + std::to_string(n) +
                                 " in settings.json); the slot stays unused");
            *s.used = false;
        }
    }
    InitializeAds();
}

bool TarnAdsNetwork::online() const {
    return services().device.isOnline();
}

// Initialization

bool TarnAdsNetwork::consentAnswered() {
    // The presence of the key is the answer; its value only tells which one. 1 allows personalised
    // adverts, any other value does not.
    return services().store.hasKey(keys::ConsentSet);
}

void TarnAdsNetwork::InitializeAds() {
    if (initialized) return;
    if (!consentAnswered()) {
        services().log.info("ads: nothing is asked of the network before the player answers about adverts");
        return;
    }
    if (online()) {
        // One initialization at a time: a second one would run the completion steps twice.
        if (initializing_) return;
        initializing_ = true;
        // The SDK gets the player's choice before it is initialized, so the first requests already
        // follow it.
        services().ads.setPersonalisedAds(services().store.getInt(keys::ConsentSet) == 1);
        // The answer may come after this component is destroyed, so the callback holds a CompRef
        // and checks it instead of capturing this.
        platform::CompRef<TarnAdsNetwork> self(this);
        services().ads.initialize([self] {
            if (TarnAdsNetwork* m = self.get()) m->initializationComplete();
        });
        // Pausing the app while an advert covers it is the desktop's own doing (the game clock holds).
    } else {
        startSequence(InitializeWithTimeDelay());
    }
}

// Waits five real seconds and tries again. While one wait runs, initializedCalled makes further
// calls end without effect, so repeated offline attempts do not pile up.
platform::Sequence TarnAdsNetwork::InitializeWithTimeDelay() {
    if (initializedCalled) {
        co_await waitReal(0);
        co_return;
    }
    initializedCalled = true;
    co_await waitReal(5);
    // Cleared before the new attempt: if the device is still offline, InitializeAds starts this
    // sequence again, and a flag left set would end the retries.
    initializedCalled = false;
    InitializeAds();
}

void TarnAdsNetwork::ConsentChanged() {
    if (!consentAnswered()) return;
    const bool personalised = services().store.getInt(keys::ConsentSet) == 1;
    services().log.info(std::string("ads: the player allows ") +
                        (personalised ? "personalised adverts" : "adverts that are not personalised"));
    if (!initialized) {
        // An initialization under way hears the new answer too.
        if (initializing_) services().ads.setPersonalisedAds(personalised);
        InitializeAds();
        return;
    }
    services().ads.setPersonalisedAds(personalised);
    // What was loaded under the old answer is asked for again under the new one.
    if (bannerView) {
        // Read before RequestBanner, which sets isBannerCreated to true whatever it was; a hidden
        // banner is then hidden again.
        const bool wasShown = isBannerCreated;
        RequestBanner();
        if (!wasShown) HideBanner();
    }
    for (int n = 1; n <= 3; ++n) {
        Slot s = slot(n);
        // Index 0 agrees with the slot's counter, because interstitialLoaded has put it back to 0
        // by the time an advert is ready.
        if (*s.used && *s.ad && services().ads.isLoaded(*s.ad)) loadWithIndex(s, 0);
    }
    if (rewardedAdUsed && rewardedAd && services().ads.isLoaded(rewardedAd)) CreateAndLoadRewardedAd();
}

void TarnAdsNetwork::initializationComplete() {
    initializing_ = false;
    if (initialized) return;
    // Set before the loads, because interstitialFailed goes on to the next id only when
    // initialized is true.
    initialized = true;
    if (bannerUsed) RequestBanner();
    if (intersitial1Used) LoadInterstitial1(0);
    if (intersitial2Used) LoadInterstitial2(0);
    if (intersitial3Used) LoadInterstitial3(0);
    if (rewardedAdUsed) CreateAndLoadRewardedAd();
}

// Banner

void TarnAdsNetwork::RequestBanner() {
    auto& ads = services().ads;
    if (bannerView) {
        ads.destroy(bannerView);
        bannerView = 0;
    }
    bannerView = ads.create(AdFormat::Banner, BannerID);
    // The handlers below capture log by reference. It names the log service itself, not a local
    // object, so they can run long after this function has returned.
    auto& log = services().log;
    AdHandlers h;
    h.loaded = [this] {
        // A HideBanner call made before initialization only records the status, and the banner is
        // still requested later. This is where that wish is carried out.
        if (statusOfBanner == BannerStatus::Hide) {
            services().ads.hide(bannerView);
            isBannerCreated = false;
        } else {
            isBannerCreated = true;
        }
    };
    h.failedToLoad = [&log](const std::string& reason) {
        log.info("ads: the banner did not load (" + reason + ")");
    };
    h.opening = [&log] { log.info("ads: banner opened"); };
    h.closed = [&log] { log.info("ads: banner closed"); };
    ads.subscribe(bannerView, std::move(h));
    ads.load(bannerView);
    // Counts as shown from the request on, so a HideBanner call during loading reaches the ad
    // object too.
    isBannerCreated = true;
}

void TarnAdsNetwork::ShowBanner() {
    services().log.info("ads: banner requested");
    statusOfBanner = BannerStatus::Show;
    // Before initialization the wish is only recorded in statusOfBanner; initializationComplete
    // requests the banner if it is in use.
    if (!initialized) return;
    if (!bannerView) {
        RequestBanner();
    } else if (!isBannerCreated) {
        isBannerCreated = true;
        services().ads.show(bannerView);
    }
}

void TarnAdsNetwork::HideBanner() {
    statusOfBanner = BannerStatus::Hide;
    if (!initialized) return;
    if (isBannerCreated) {
        isBannerCreated = false;
        services().ads.hide(bannerView);
    }
}

// Interstitial slots

TarnAdsNetwork::Slot TarnAdsNetwork::slot(int number) {
    switch (number) {
    case 1:
        return {1, &InterstitialIdsP1, &interstitialCounterP1, &interstitial1, &intersitial1Used};
    case 2:
        return {2, &InterstitialIdsP2, &interstitialCounterP2, &interstitial2, &intersitial2Used};
    default:
        return {3, &InterstitialIdsP3, &interstitialCounterP3, &interstitial3, &intersitial3Used};
    }
}

void TarnAdsNetwork::loadWithIndex(Slot s, int id) {
    if (s.ids->empty()) {
        services().log.error("TarnAdsNetwork: interstitial slot " + std::to_string(s.number) +
                             " has no unit ids");
        return;
    }
    // An index outside the list falls back to the slot's counter. loadNext brings the counter into
    // range and the list is not empty here, so the two methods call each other once at most: with
    // two ids, index 7 and counter 2, id 0 is loaded.
    if (id < 0 || id >= static_cast<int>(s.ids->size())) {
        loadNext(s);
        return;
    }
    auto& ads = services().ads;
    if (*s.ad) {
        ads.destroy(*s.ad);
        *s.ad = 0;
    }
    *s.ad = ads.create(AdFormat::Interstitial, (*s.ids)[static_cast<std::size_t>(id)]);
    subscribeInterstitial(s);
    ads.load(*s.ad);
}

void TarnAdsNetwork::loadNext(Slot s) {
    if (*s.counter < 0 || *s.counter >= static_cast<int>(s.ids->size())) *s.counter = 0;
    loadWithIndex(s, *s.counter);
}

void TarnAdsNetwork::subscribeInterstitial(Slot s) {
    const int n = s.number;
    AdHandlers h;
    h.loaded = [this, n] { interstitialLoaded(n); };
    h.failedToLoad = [this, n](const std::string& reason) { interstitialFailed(n, reason); };
    h.opening = [] {};
    h.closed = [this, n] { interstitialClosed(n); };
    services().ads.subscribe(*s.ad, std::move(h));
}

void TarnAdsNetwork::interstitialLoaded(int number) {
    Slot s = slot(number);
    // Back to the first id, so the load after this advert closes begins at the head of the list
    // again.
    if (*s.counter == 1 || *s.counter == 2) *s.counter = 0;
    RoundWait& w = waits_[number - 1];
    w.failures = 0;
    w.delay = kFirstRoundDelay;
}

void TarnAdsNetwork::interstitialFailed(int number, const std::string& reason) {
    Slot s = slot(number);
    // No further notice of the failed ad object may move the counter; the next loadWithIndex
    // destroys the object.
    services().ads.unsubscribe(*s.ad);
    const auto at = static_cast<std::size_t>(*s.counter);
    const std::string unit = at < s.ids->size() ? (*s.ids)[at] : std::string("?");
    services().log.info("ads: interstitial slot " + std::to_string(number) + " did not load " + unit + " (" +
                        reason + ")");
    *s.counter = *s.counter == 0 ? 1 : *s.counter == 1 ? 2 : 0;
    // Once every identifier of the list failed in a row, wait before the next round instead of
    // asking the network again at once, for ever.
    RoundWait& w = waits_[number - 1];
    // A list shorter than three ends its round sooner. With two ids, the second failure in a row
    // starts the wait with the counter at 2, and loadNext later turns that into 0.
    const int round = std::min(static_cast<int>(s.ids->size()), kTriedPerList);
    if (++w.failures >= round) {
        w.failures = 0;
        // This wait uses the old delay and the doubled one is stored for the next round: 5, 10,
        // 20, 40, then 60 seconds, until a load succeeds and resets it to 5.
        const double delay = w.delay;
        w.delay = std::min(w.delay * 2, kLongestRoundDelay);
        engine().scheduler().cancel(w.retry);
        w.retry = startSequence(retryRound(number, delay));
        return;
    }
    // When offline the chain stops here without a wait; the next showSlot call for this slot
    // starts it again.
    if (online() && initialized) loadNext(s);
}

platform::Sequence TarnAdsNetwork::retryRound(int number, double delay) {
    co_await waitReal(delay);
    // The handle is cleared before loading, so that a failure reported during the load does not
    // make interstitialFailed cancel the sequence that is still running.
    waits_[number - 1].retry = {};
    if (online() && initialized) loadNext(slot(number));
}

bool TarnAdsNetwork::roundRetryPending(int number) const {
    return const_cast<TarnAdsNetwork*>(this)->engine().scheduler().running(waits_[number - 1].retry);
}

double TarnAdsNetwork::roundDelay(int number) const {
    return waits_[number - 1].delay;
}

void TarnAdsNetwork::interstitialClosed(int number) {
    Slot s = slot(number);
    services().ads.unsubscribe(*s.ad);
    loadNext(s);
}

void TarnAdsNetwork::showSlot(Slot s) {
    auto& ads = services().ads;
    if (*s.ad && ads.isLoaded(*s.ad)) {
        ads.show(*s.ad);
        // Starts the gap that secondsUntilInterstitial measures; a request that shows nothing
        // leaves the pacing alone.
        interstitialShownAt_ = playClock();
        return;
    }
    // A slot waiting out a failed round keeps waiting; the request shows nothing either way.
    if (online() && initialized && !roundRetryPending(s.number)) loadNext(s);
}

void TarnAdsNetwork::LoadInterstitial1(int id) {
    loadWithIndex(slot(1), id);
}
void TarnAdsNetwork::LoadInterstitial1() {
    loadNext(slot(1));
}
void TarnAdsNetwork::LoadInterstitial2(int id) {
    loadWithIndex(slot(2), id);
}
void TarnAdsNetwork::LoadInterstitial2() {
    loadNext(slot(2));
}
void TarnAdsNetwork::LoadInterstitial3(int id) {
    loadWithIndex(slot(3), id);
}
void TarnAdsNetwork::LoadInterstitial3() {
    loadNext(slot(3));
}
void TarnAdsNetwork::ShowInterstitial1() {
    showSlot(slot(1));
}
void TarnAdsNetwork::ShowInterstitial2() {
    showSlot(slot(2));
}
void TarnAdsNetwork::ShowInterstitial3() {
    showSlot(slot(3));
}

double TarnAdsNetwork::playClock() const {
    return const_cast<TarnAdsNetwork*>(this)->engine().time().time;
}

// Takes the later of two moments on the play clock. On a first run with a quiet time of 120 and a
// gap of 60, an advert shown at 130 makes the next one due at 190, so at 150 the result is 40.
double TarnAdsNetwork::secondsUntilInterstitial() const {
    const platform::Settings& settings = const_cast<TarnAdsNetwork*>(this)->services().settings;
    const double now = playClock();
    double due = firstRun_ ? settings.interstitialFirstRunQuietSeconds : 0;
    if (interstitialShownAt_ >= 0)
        due = std::max(due, interstitialShownAt_ + settings.interstitialGapSeconds);
    return std::max(0.0, due - now);
}

// The show methods do not ask this themselves, so a caller that wants the pacing must check it
// first.
bool TarnAdsNetwork::InterstitialDue() {
    const double wait = secondsUntilInterstitial();
    if (wait <= 0) return true;
    char line[96];
    std::snprintf(line, sizeof line, "ads: no interstitial now; the next may come after %.0f s more play",
                  wait);
    services().log.info(line);
    return false;
}

void TarnAdsNetwork::ShowInterstitialInGame() {
    services().log.info("ads: in-game interstitial requested");
    // Slots 1 and 2 take turns, and the turn passes on even when the slot had nothing ready. Slot
    // 3 is not part of the rotation.
    if (adCounter == 2) {
        ShowInterstitial2();
        adCounter = 1;
    } else if (adCounter == 1) {
        ShowInterstitial1();
        adCounter = 2;
    }
}

// Rewarded video

void TarnAdsNetwork::CreateAndLoadRewardedAd() {
    auto& ads = services().ads;
    if (rewardedAd) ads.destroy(rewardedAd);
    rewardedAd = ads.create(AdFormat::Rewarded, RewardedVideoId);
    AdHandlers h;
    h.loaded = [] {};
    h.opening = [] {};
    h.failedToShow = [this](const std::string& reason) {
        services().log.info("ads: the rewarded video did not play (" + reason + ")");
        // Unsubscribed first, so the old ad object sends nothing more while the fail action runs
        // and its replacement is requested.
        RemoveRewardedEvents();
        runAction(failAction, "fail");
        CreateAndLoadRewardedAd();
    };
    h.earnedReward = [this] { runAction(successAction, "success"); };
    h.closed = [this] {
        RemoveRewardedEvents();
        CreateAndLoadRewardedAd();
    };
    ads.subscribe(rewardedAd, std::move(h));
    ads.load(rewardedAd);
}

void TarnAdsNetwork::RemoveRewardedEvents() {
    if (rewardedAd) services().ads.unsubscribe(rewardedAd);
}

void TarnAdsNetwork::ShowRewardedAd(Action Success, Action Fail, platform::ObjectRef owner) {
    // Stored before the readiness check, because both the later notices and the immediate failure
    // below run the stored actions.
    successAction = std::move(Success);
    failAction = std::move(Fail);
    // Remembers that an owner was given. An empty actionsOwner_ alone could not tell a request
    // without owner from one whose owner is gone.
    actionsOwned_ = static_cast<bool>(owner);
    actionsOwner_ = owner;
    auto& ads = services().ads;
    if (rewardedAd && ads.isLoaded(rewardedAd)) {
        ads.show(rewardedAd);
        return;
    }
    // The new video is requested before the fail action runs, so a caller who tries again later
    // may find it ready.
    if (online() && initialized && rewardedAdUsed) CreateAndLoadRewardedAd();
    runAction(failAction, "fail");
}

void TarnAdsNetwork::ShowRewardedAd() {
    auto& ads = services().ads;
    if (rewardedAd && ads.isLoaded(rewardedAd)) ads.show(rewardedAd);
}

void TarnAdsNetwork::runAction(const Action& action, const char* which) {
    if (actionsOwned_ && (!actionsOwner_ || actionsOwner_->pendingDestroy())) {
        // The caller went with its scene while the video was up: nothing of it is left to reward.
        services().log.info(std::string("ads: the rewarded video's ") + which +
                            " action is dropped; its owner is gone");
        successAction = nullptr;
        failAction = nullptr;
        actionsOwned_ = false;
        return;
    }
    if (!action) return;
    Action call = action; // the action may start another request, which replaces it
    call();
}

void TarnAdsNetwork::RateUs() {
    // The name goes into the page address as it is, so it must pass this check first.
    if (!platform::isPackageName(PackageName)) {
        services().log.error("TarnAdsNetwork.RateUs: '" + PackageName + "' is not a package name");
        return;
    }
    services().device.openPage("market://details?id=" + PackageName);
}

} // namespace nn::game
