#pragma once

// The advertising SDK as the game sees it: ad objects made for one unit identifier, each loaded and
// shown once, with their notices delivered on the main loop.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nn::platform {

enum class AdFormat { Banner, Interstitial, Rewarded };

// An ad object of the SDK; 0 is none. Never reused within a run.
using AdId = std::uint32_t;

// The notices of one ad object; any may be left empty. A banner comes on screen by itself when it
// loads, at the top of the screen, full width, its height suiting the screen.
struct AdHandlers {
    std::function<void()> loaded;
    std::function<void(const std::string& reason)> failedToLoad;
    std::function<void()> opening;
    std::function<void()> closed;
    std::function<void(const std::string& reason)> failedToShow; // rewarded only
    std::function<void()> earnedReward;                          // rewarded only, before closed
};

// What an ad network drawn through the game's own interface shows now. The unit names point into the
// SDK: read them before it changes.
struct AdsOnScreen {
    enum class Cover { None, Interstitial, Rewarded };

    bool banner = false;
    std::string_view bannerUnit;
    Cover cover = Cover::None;
    std::string_view coverUnit;
    AdId coverAd = 0;
    double shownFor = 0;      // real seconds the covering ad has been up
    double closableAfter = 0; // seconds until its close button may be used
    double videoSeconds = 0;  // a rewarded video's length
    bool rewardEarned = false;
    bool personalised = false; // what the player allowed when the ad was asked for

    bool covers() const { return cover != Cover::None; }
    bool closable() const { return covers() && shownFor >= closableAfter; }
};

class AdsSdk {
public:
    virtual ~AdsSdk() = default;

    // onInitialized runs from a later pump(), like every other notice.
    virtual void initialize(std::function<void()> onInitialized) = 0;
    // Whether the player lets the network choose adverts from their data. Set before initialize and
    // again whenever the player changes it; every later request carries it.
    virtual void setPersonalisedAds(bool allowed) = 0;

    virtual AdId create(AdFormat format, std::string_view unitId) = 0;
    // Replaces the ad's handlers; unsubscribe drops them, with any of its notices still waiting.
    virtual void subscribe(AdId ad, AdHandlers handlers) = 0;
    virtual void unsubscribe(AdId ad) = 0;
    virtual void load(AdId ad) = 0;
    // From the loaded notice until the ad is shown.
    virtual bool isLoaded(AdId ad) const = 0;
    virtual void show(AdId ad) = 0;
    virtual void hide(AdId ad) = 0; // banners
    virtual void destroy(AdId ad) = 0;

    // Delivers the notices queued so far; the main loop calls it once a frame.
    virtual void pump() = 0;

    // For networks drawn by the game's interface: what is up, and the player closing what covers it.
    // While an ad covers the screen the game stands still (the app would be in the background on a
    // phone): no game time passes, the game hears no input and no sound plays.
    virtual AdsOnScreen onScreen() const { return {}; }
    virtual void closeCover() {}
    // Told at once, and then whenever an ad starts or stops covering the screen (the ad layer stands the
    // engine still by it); one watcher, replaced by the next.
    virtual void watchCover(std::function<void(bool covers)> /*changed*/) {}
};

// Notices waiting for the main loop. post() may be called from any thread (real SDKs answer on
// their own threads); deliver() only from the main loop. Notices posted while delivering wait for
// the next deliver(), so a handler that reloads on failure cannot spin within one frame.
class AdsNoticeQueue {
public:
    using Notice = std::function<void()>;

    void post(Notice notice) {
        std::lock_guard lock(mutex_);
        notices_.push_back(std::move(notice));
    }

    void deliver() {
        std::vector<Notice> ready;
        {
            std::lock_guard lock(mutex_);
            ready.swap(notices_);
        }
        for (auto& notice : ready) {
            notice();
        }
    }

    bool empty() const {
        std::lock_guard lock(mutex_);
        return notices_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Notice> notices_;
};

} // namespace nn::platform
