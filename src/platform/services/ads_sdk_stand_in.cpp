/*
 * Plays the ad network on a clock of its own: advance() adds up real time and, as deadlines pass,
 * gives the base class the commands that answer initialisation, loads and the rewarded video. The
 * base calls loadStarted() from load(), which sets the deadline that advance() later checks. Those
 * commands queue notices for pump() to deliver.
 */
#include "platform/services/ads_sdk_stand_in.h"

#include <algorithm>

#include "platform/services/settings.h"

namespace nn::platform {

StandInAdNetwork::StandInAdNetwork(const Settings& settings, std::function<bool()> reachable)
    : settings_(settings), reachable_(std::move(reachable)) {
    setCloseDelay(AdFormat::Interstitial, kInterstitialCloseDelay);
    setCloseDelay(AdFormat::Rewarded, 0);
}

void StandInAdNetwork::initialize(std::function<void()> onInitialized) {
    InMemoryAdNetwork::initialize(std::move(onInitialized));
    // A negative initDue_ means nothing is waiting, so a repeated call keeps the first deadline.
    if (initDue_ < 0) {
        initDue_ = now_ + settings_.adLoadSeconds;
    }
}

void StandInAdNetwork::loadStarted(AdId ad) {
    due_[ad] = now_ + settings_.adLoadSeconds;
}

bool StandInAdNetwork::fills(const std::string& unitId) {
    auto rate = settings_.adFillRates.find(unitId);
    if (rate == settings_.adFillRates.end()) {
        return true;
    }
    // Spread the fills evenly instead of drawing lots, so a run can be repeated exactly.
    double& credit = fillCredit_.try_emplace(unitId, 0.5).first->second;
    // With a rate of 0.5 the credit goes 0.5, 1.0 (fills, back to 0), 0.5 (no fill), 1.0 (fills).
    // The small tolerance lets sums such as ten times 0.1 count as whole despite rounding.
    credit += rate->second;
    if (credit >= 1 - 1e-9) {
        credit -= 1;
        return true;
    }
    return false;
}

void StandInAdNetwork::advance(double realSeconds) {
    now_ += std::max(0.0, realSeconds);
    setVideoSeconds(settings_.adVideoSeconds);
    advanceCover(realSeconds);
    if (initDue_ >= 0 && now_ >= initDue_) {
        initDue_ = -1;
        completeInitialize();
    }
    for (auto it = due_.begin(); it != due_.end();) {
        const AdId ad = it->first;
        // The ad was destroyed or answered since its load began, so its deadline is dropped.
        if (!exists(ad) || state(ad) != AdState::Loading) {
            it = due_.erase(it);
            continue;
        }
        if (now_ < it->second) {
            ++it;
            continue;
        }
        it = due_.erase(it);
        const std::string unit = unitOf(ad);
        const auto& failing = settings_.adFailingUnitIds;
        if (reachable_ && !reachable_()) {
            fail(ad, "the ad network cannot be reached");
        } else if (std::find(failing.begin(), failing.end(), unit) != failing.end()) {
            fail(ad, "this unit identifier always fails");
        } else if (!fills(unit)) {
            fail(ad, "no fill");
        } else {
            fill(ad);
        }
    }
    const AdsOnScreen shown = onScreen();
    if (shown.cover == AdsOnScreen::Cover::Rewarded && !shown.rewardEarned &&
        shown.shownFor >= shown.videoSeconds) {
        earn();
    }
}

} // namespace nn::platform
