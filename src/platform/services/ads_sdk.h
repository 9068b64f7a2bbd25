#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nn::platform {

// What an ads SDK reports back. Every notice is delivered on the main loop, from AdsSdk::pump().
class AdsListener {
public:
    virtual ~AdsListener() = default;

    virtual void onBannerLoaded(std::string_view /*unitId*/) {}
    virtual void onBannerFailedToLoad(std::string_view /*unitId*/, std::string_view /*reason*/) {}

    virtual void onInterstitialLoaded(std::string_view /*unitId*/) {}
    virtual void onInterstitialFailedToLoad(std::string_view /*unitId*/, std::string_view /*reason*/) {}
    virtual void onInterstitialClosed(std::string_view /*unitId*/) {}

    virtual void onRewardedLoaded(std::string_view /*unitId*/) {}
    virtual void onRewardedFailedToLoad(std::string_view /*unitId*/, std::string_view /*reason*/) {}
    virtual void onRewardedFailedToShow(std::string_view /*unitId*/, std::string_view /*reason*/) {}
    virtual void onRewardEarned(std::string_view /*unitId*/) {}
    virtual void onRewardedClosed(std::string_view /*unitId*/) {}
};

class AdsSdk {
public:
    virtual ~AdsSdk() = default;

    // The listener must outlive the SDK or be replaced; with none, notices are dropped (the
    // initialize callback still runs).
    virtual void setListener(AdsListener* listener) = 0;
    // onInitialized runs from a later pump(), like every other notice.
    virtual void initialize(std::function<void()> onInitialized) = 0;

    virtual void loadBanner(std::string_view unitId) = 0;
    virtual void showBanner(std::string_view unitId) = 0;
    virtual void hideBanner(std::string_view unitId) = 0;

    virtual void loadInterstitial(std::string_view unitId) = 0;
    virtual void showInterstitial(std::string_view unitId) = 0;

    virtual void loadRewarded(std::string_view unitId) = 0;
    virtual void showRewarded(std::string_view unitId) = 0;

    // Delivers the notices queued so far; the main loop calls it once a frame.
    virtual void pump() = 0;
};

// Notices waiting for the main loop. post() may be called from any thread (real SDKs answer on
// their own threads); deliver() only from the main loop. Notices posted while delivering wait for
// the next deliver(), so a listener that reloads on failure cannot spin within one frame.
class AdsNoticeQueue {
public:
    using Notice = std::function<void(AdsListener&)>;

    void post(Notice notice) {
        std::lock_guard lock(mutex_);
        notices_.push_back(std::move(notice));
    }

    void deliver(AdsListener* listener) {
        std::vector<Notice> ready;
        {
            std::lock_guard lock(mutex_);
            ready.swap(notices_);
        }
        if (listener == nullptr) {
            return;
        }
        for (auto& notice : ready) {
            notice(*listener);
        }
    }

private:
    std::mutex mutex_;
    std::vector<Notice> notices_;
};

// No ad network: initializes, then every load fails and every show of a rewarded ad fails, so the
// game's no-ads paths run. Showing an interstitial closes it at once.
class NullAdsSdk final : public AdsSdk {
public:
    void setListener(AdsListener* listener) override { listener_ = listener; }

    void initialize(std::function<void()> onInitialized) override {
        queue_.post([done = std::move(onInitialized)](AdsListener&) {
            if (done) {
                done();
            }
        });
    }

    void loadBanner(std::string_view unitId) override {
        queue_.post([id = std::string(unitId)](AdsListener& l) { l.onBannerFailedToLoad(id, noAds); });
    }
    void showBanner(std::string_view) override {}
    void hideBanner(std::string_view) override {}

    void loadInterstitial(std::string_view unitId) override {
        queue_.post([id = std::string(unitId)](AdsListener& l) { l.onInterstitialFailedToLoad(id, noAds); });
    }
    void showInterstitial(std::string_view unitId) override {
        queue_.post([id = std::string(unitId)](AdsListener& l) { l.onInterstitialClosed(id); });
    }

    void loadRewarded(std::string_view unitId) override {
        queue_.post([id = std::string(unitId)](AdsListener& l) { l.onRewardedFailedToLoad(id, noAds); });
    }
    void showRewarded(std::string_view unitId) override {
        queue_.post([id = std::string(unitId)](AdsListener& l) { l.onRewardedFailedToShow(id, noAds); });
    }

    void pump() override { queue_.deliver(listener_ != nullptr ? listener_ : &ignored_); }

private:
    static constexpr std::string_view noAds = "no ad network";

    AdsNoticeQueue queue_;
    AdsListener* listener_ = nullptr;
    AdsListener ignored_; // so initialize's callback still runs without a listener
};

} // namespace nn::platform
