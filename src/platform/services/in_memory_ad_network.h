#pragma once

// An ad network kept in memory that does only what it is told: loads wait until fill() or fail(), a
// covering ad until earn(), failShow() or closeCover(). The stand-in network tells it by the settings and
// the clock; the tests' scripted double makes the commands public. Notices reach the handlers only from
// pump(), in the order they arose.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/ads_sdk.h"

namespace nn::platform {

class InMemoryAdNetwork : public AdsSdk {
public:
    enum class AdState { Created, Loading, Loaded, Failed, Showing, Shown };

    struct LoadRequest {
        AdId ad = 0;
        AdFormat format = AdFormat::Banner;
        std::string unitId;
        bool personalised = false;
    };

    void initialize(std::function<void()> onInitialized) override;
    void setPersonalisedAds(bool allowed) override;
    AdId create(AdFormat format, std::string_view unitId) override;
    void subscribe(AdId ad, AdHandlers handlers) override;
    void unsubscribe(AdId ad) override;
    void load(AdId ad) override;
    bool isLoaded(AdId ad) const override;
    // A full-screen ad that is not loaded, or while another covers the screen, fails to show.
    void show(AdId ad) override;
    void hide(AdId ad) override;
    void destroy(AdId ad) override;
    void pump() override;
    AdsOnScreen onScreen() const override;
    // Ignored until the covering ad is closable.
    void closeCover() override;
    void watchCover(std::function<void(bool covers)> changed) override;

protected:
    // Commands.
    // Answers every initialize asked for so far.
    void completeInitialize();
    void fill(AdId ad);
    void fail(AdId ad, const std::string& reason = "no fill");
    // The covering rewarded video has played to its end.
    void earn();
    void failShow(const std::string& reason = "the video could not play");
    // Time passes for what covers the screen.
    void advanceCover(double seconds);
    void setCloseDelay(AdFormat format, double seconds);
    void setVideoSeconds(double seconds) { videoSeconds_ = seconds; }

    // What was asked.
    int initializeCalls() const { return initializeCalls_; }
    // The player's answer as last passed on; nothing until it is.
    std::optional<bool> personalisedAds() const { return personalised_; }
    bool initializePending() const { return !pendingInit_.empty(); }
    const std::vector<LoadRequest>& loads() const { return loads_; }
    // The unit identifiers loaded for one format, in order.
    std::vector<std::string> loadedUnits(AdFormat format) const;
    // Ads of a format now loading, oldest first.
    std::vector<AdId> loading(AdFormat format) const;
    // The ad of a format loading for a unit identifier, or 0.
    AdId loadingFor(AdFormat format, std::string_view unitId) const;
    bool exists(AdId ad) const { return ads_.count(ad) != 0; }
    AdState state(AdId ad) const;
    std::string unitOf(AdId ad) const;
    bool subscribed(AdId ad) const;
    std::size_t liveAds() const { return ads_.size(); }
    AdId covering() const { return cover_; }

    struct Ad {
        AdFormat format = AdFormat::Banner;
        std::string unitId;
        AdState state = AdState::Created;
        AdHandlers handlers;
        bool subscribed = false;
        bool hidden = false; // banners
        bool earned = false;
        bool personalised = false;
    };
    // Queues a notice for the ad; it finds the handlers current when it is delivered.
    void post(AdId ad, std::function<void(const AdHandlers&)> call);
    Ad* find(AdId ad);
    const Ad* find(AdId ad) const;
    double coverSeconds() const { return coverFor_; }
    virtual void loadStarted(AdId /*ad*/) {}

private:
    void setCover(AdId ad);

    AdsNoticeQueue queue_;
    std::map<AdId, Ad> ads_;
    AdId nextId_ = 1;
    std::vector<std::function<void()>> pendingInit_;
    int initializeCalls_ = 0;
    std::optional<bool> personalised_;
    std::vector<LoadRequest> loads_;
    AdId cover_ = 0;
    double coverFor_ = 0;
    double closeDelay_[3] = {0, 0, 0};
    double videoSeconds_ = 8;
    std::function<void(bool)> coverWatcher_;
};

} // namespace nn::platform
