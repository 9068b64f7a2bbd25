/*
 * Holds each ad as a record with a state, and turns calls into state changes plus queued notices.
 * load() makes an ad Loading, fill() or fail() makes it Loaded or Failed, show() makes a
 * full-screen ad Showing, and closeCover() or failShow() makes it Shown. The state changes at
 * once, while the handlers hear of it when pump() delivers the queue. cover_ is the id of the
 * full-screen ad on screen, or 0, and changes through setCover() so that the watcher is told.
 */
#include "platform/services/in_memory_ad_network.h"

namespace nn::platform {

namespace {
bool fullScreen(AdFormat format) {
    return format != AdFormat::Banner;
}
} // namespace

void InMemoryAdNetwork::initialize(std::function<void()> onInitialized) {
    ++initializeCalls_;
    pendingInit_.push_back(std::move(onInitialized));
}

void InMemoryAdNetwork::setPersonalisedAds(bool allowed) {
    personalised_ = allowed;
}

void InMemoryAdNetwork::completeInitialize() {
    for (auto& done : pendingInit_) {
        // The callback is moved into the queue, so it runs from pump() and not inside this call.
        // An empty one is accepted and skipped.
        queue_.post([done = std::move(done)] {
            if (done) {
                done();
            }
        });
    }
    pendingInit_.clear();
}

AdId InMemoryAdNetwork::create(AdFormat format, std::string_view unitId) {
    // Ids start at 1 and are not reused, which leaves 0 free to mean "no ad" and keeps a late
    // notice for a destroyed ad from reaching a newer one.
    const AdId id = nextId_++;
    Ad& ad = ads_[id];
    ad.format = format;
    ad.unitId = std::string(unitId);
    return id;
}

InMemoryAdNetwork::Ad* InMemoryAdNetwork::find(AdId ad) {
    auto it = ads_.find(ad);
    // A map keeps its elements in place, so this pointer stays valid while other ads come and go,
    // until this ad is destroyed.
    return it == ads_.end() ? nullptr : &it->second;
}

const InMemoryAdNetwork::Ad* InMemoryAdNetwork::find(AdId ad) const {
    auto it = ads_.find(ad);
    return it == ads_.end() ? nullptr : &it->second;
}

void InMemoryAdNetwork::subscribe(AdId ad, AdHandlers handlers) {
    if (Ad* a = find(ad)) {
        a->handlers = std::move(handlers);
        a->subscribed = true;
    }
}

void InMemoryAdNetwork::unsubscribe(AdId ad) {
    if (Ad* a = find(ad)) {
        a->handlers = {};
        a->subscribed = false;
    }
}

void InMemoryAdNetwork::post(AdId ad, std::function<void(const AdHandlers&)> call) {
    queue_.post([this, ad, call = std::move(call)] {
        // Handlers are looked up now: an ad destroyed or unsubscribed meanwhile hears nothing.
        const Ad* a = find(ad);
        if (a && a->subscribed) {
            AdHandlers handlers = a->handlers; // a handler may replace or destroy its own ad
            call(handlers);
        }
    });
}

void InMemoryAdNetwork::load(AdId ad) {
    Ad* a = find(ad);
    // A repeated load while one is unanswered is neither recorded nor passed to loadStarted(). A
    // failed or shown ad may be loaded again.
    if (!a || a->state == AdState::Loading) {
        return;
    }
    a->state = AdState::Loading;
    // The choice is fixed when the load starts, so a later setPersonalisedAds() affects later
    // loads. No answer yet counts as no.
    a->personalised = personalised_.value_or(false);
    loads_.push_back({ad, a->format, a->unitId, a->personalised});
    // This comes last because fill() and fail() accept only a Loading ad; an override may
    // therefore answer at once.
    loadStarted(ad);
}

bool InMemoryAdNetwork::isLoaded(AdId ad) const {
    const Ad* a = find(ad);
    return a && a->state == AdState::Loaded;
}

void InMemoryAdNetwork::show(AdId ad) {
    Ad* a = find(ad);
    if (!a) {
        return;
    }
    // A banner takes no cover and gets no opening notice. It may be shown before it has loaded:
    // onScreen() reports it once it is both loaded and not hidden.
    if (!fullScreen(a->format)) {
        a->hidden = false;
        return;
    }
    // A refusal leaves the state alone. If ad 2 is loaded while ad 1 covers the screen, showing 2
    // fails, but it stays Loaded and can be shown after 1 closes.
    if (a->state != AdState::Loaded || cover_ != 0) {
        const std::string reason = cover_ != 0 ? "another advert is on screen" : "the advert is not loaded";
        post(ad, [reason](const AdHandlers& h) {
            if (h.failedToShow) {
                h.failedToShow(reason);
            }
        });
        return;
    }
    a->state = AdState::Showing;
    a->earned = false;
    coverFor_ = 0;
    // The watcher runs inside this call, so it hears of the cover before the ad's handlers hear
    // opening.
    setCover(ad);
    post(ad, [](const AdHandlers& h) {
        if (h.opening) {
            h.opening();
        }
    });
}

void InMemoryAdNetwork::hide(AdId ad) {
    if (Ad* a = find(ad); a && !fullScreen(a->format)) {
        a->hidden = true;
    }
}

void InMemoryAdNetwork::destroy(AdId ad) {
    // The cover is released first, so the watcher learns that the screen is free. The ad's
    // handlers get no closed notice, since they go with the record.
    if (cover_ == ad) {
        setCover(0);
    }
    ads_.erase(ad);
}

void InMemoryAdNetwork::pump() {
    queue_.deliver();
}

void InMemoryAdNetwork::fill(AdId ad) {
    Ad* a = find(ad);
    // An answer counts once per load: a late or second one finds the ad no longer Loading and is
    // dropped.
    if (!a || a->state != AdState::Loading) {
        return;
    }
    a->state = AdState::Loaded;
    post(ad, [](const AdHandlers& h) {
        if (h.loaded) {
            h.loaded();
        }
    });
}

void InMemoryAdNetwork::fail(AdId ad, const std::string& reason) {
    Ad* a = find(ad);
    if (!a || a->state != AdState::Loading) {
        return;
    }
    a->state = AdState::Failed;
    post(ad, [reason](const AdHandlers& h) {
        if (h.failedToLoad) {
            h.failedToLoad(reason);
        }
    });
}

void InMemoryAdNetwork::earn() {
    Ad* a = find(cover_);
    // No cover means id 0, for which find() gives null. The earned flag limits a showing to one
    // reward, and show() clears it for the next.
    if (!a || a->format != AdFormat::Rewarded || a->earned) {
        return;
    }
    a->earned = true;
    post(cover_, [](const AdHandlers& h) {
        if (h.earnedReward) {
            h.earnedReward();
        }
    });
}

void InMemoryAdNetwork::failShow(const std::string& reason) {
    Ad* a = find(cover_);
    if (!a) {
        return;
    }
    a->state = AdState::Shown;
    post(cover_, [reason](const AdHandlers& h) {
        if (h.failedToShow) {
            h.failedToShow(reason);
        }
    });
    // The cover is cleared last because post() above still needs its id.
    setCover(0);
}

void InMemoryAdNetwork::closeCover() {
    Ad* a = find(cover_);
    // A rejected close changes nothing and sends no notice; the caller may try again later.
    if (!a || !onScreen().closable()) {
        return;
    }
    a->state = AdState::Shown;
    post(cover_, [](const AdHandlers& h) {
        if (h.closed) {
            h.closed();
        }
    });
    setCover(0);
}

void InMemoryAdNetwork::watchCover(std::function<void(bool covers)> changed) {
    coverWatcher_ = std::move(changed);
    // A new watcher is told the present state at once, so it need not ask. An empty function ends
    // the watching.
    if (coverWatcher_) {
        coverWatcher_(cover_ != 0);
    }
}

void InMemoryAdNetwork::setCover(AdId ad) {
    const bool before = cover_ != 0;
    cover_ = ad;
    // The watcher hears only a change between covered and free, so setting 0 when nothing covers
    // the screen stays silent.
    if (coverWatcher_ && before != (cover_ != 0)) {
        coverWatcher_(cover_ != 0);
    }
}

void InMemoryAdNetwork::advanceCover(double seconds) {
    if (cover_ != 0) {
        coverFor_ += seconds;
    }
}

void InMemoryAdNetwork::setCloseDelay(AdFormat format, double seconds) {
    // The format's value is the index, so it must stay within the array's three places.
    closeDelay_[static_cast<int>(format)] = seconds;
}

AdsOnScreen InMemoryAdNetwork::onScreen() const {
    AdsOnScreen s;
    for (const auto& [id, ad] : ads_) {
        // Ads are visited by rising id, so when several banners are visible the last created one
        // is reported.
        if (ad.format == AdFormat::Banner && ad.state == AdState::Loaded && !ad.hidden) {
            s.banner = true;
            s.bannerUnit = ad.unitId;
            s.personalised = ad.personalised;
        }
    }
    // This follows the banners so that the covering ad's personalised value replaces theirs.
    if (const Ad* a = find(cover_)) {
        s.cover =
            a->format == AdFormat::Rewarded ? AdsOnScreen::Cover::Rewarded : AdsOnScreen::Cover::Interstitial;
        s.coverUnit = a->unitId;
        s.coverAd = cover_;
        s.shownFor = coverFor_;
        s.closableAfter = closeDelay_[static_cast<int>(a->format)];
        s.videoSeconds = a->format == AdFormat::Rewarded ? videoSeconds_ : 0;
        s.rewardEarned = a->earned;
        s.personalised = a->personalised;
    }
    return s;
}

std::vector<std::string> InMemoryAdNetwork::loadedUnits(AdFormat format) const {
    std::vector<std::string> units;
    // This reads the record of loads, so a unit loaded twice appears twice, and destroyed ads
    // still count.
    for (const LoadRequest& r : loads_) {
        if (r.format == format) {
            units.push_back(r.unitId);
        }
    }
    return units;
}

std::vector<AdId> InMemoryAdNetwork::loading(AdFormat format) const {
    std::vector<AdId> ids;
    for (const auto& [id, ad] : ads_) {
        if (ad.format == format && ad.state == AdState::Loading) {
            ids.push_back(id);
        }
    }
    return ids;
}

AdId InMemoryAdNetwork::loadingFor(AdFormat format, std::string_view unitId) const {
    // If several ads match, the one with the lowest id, created first, is returned.
    for (const auto& [id, ad] : ads_) {
        if (ad.format == format && ad.state == AdState::Loading && ad.unitId == unitId) {
            return id;
        }
    }
    return 0;
}

InMemoryAdNetwork::AdState InMemoryAdNetwork::state(AdId ad) const {
    const Ad* a = find(ad);
    // An unknown id gives the same answer as an ad that has not been loaded; exists() tells the
    // two apart.
    return a ? a->state : AdState::Created;
}

std::string InMemoryAdNetwork::unitOf(AdId ad) const {
    const Ad* a = find(ad);
    return a ? a->unitId : std::string();
}

bool InMemoryAdNetwork::subscribed(AdId ad) const {
    const Ad* a = find(ad);
    return a && a->subscribed;
}

} // namespace nn::platform
