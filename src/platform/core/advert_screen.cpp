/*
 * Mirrors the ad service's state onto scene objects. Each update takes one snapshot from
 * onScreen() and compares it with what was last shown, so adverts are dressed and countdown texts
 * rewritten only on a change, while close buttons and the progress bar follow every frame. Close
 * only asks the service; the cover is hidden by a later update, once the snapshot has changed.
 */
#include "platform/core/advert_screen.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/services/ads_sdk.h"

namespace nn::platform {

namespace {

void show(const ObjectRef& o, bool on) {
    if (o && o->activeSelf() != on) o->setActive(on);
}

// Only the first "{s}" is replaced: "Close in {s}" with 3 gives "Close in 3". Text without it
// comes back unchanged.
std::string withSeconds(const std::string& text, int seconds) {
    std::string out = text;
    if (auto at = out.find("{s}"); at != std::string::npos) out.replace(at, 3, std::to_string(seconds));
    return out;
}

} // namespace

bool AdvertScreen::holds(const SceneObject& object) {
    for (const SceneObject* o = &object; o; o = o->parent()) {
        if (o->get<AdvertScreen>()) return true;
    }
    return false;
}

// Matches the initial bannerShown_ and shownCover_, so update starts from a screen with nothing
// up.
void AdvertScreen::start() {
    show(banner, false);
    show(interstitial, false);
    show(rewarded, false);
}

void AdvertScreen::dress(const CompRef<Image>& picture, const CompRef<Label>& line) {
    if (picture && !pictures.empty()) picture->sprite = pictures[next_ % pictures.size()];
    if (line && !lines.empty()) line->text = lines[next_ % lines.size()];
    ++next_;
}

void AdvertScreen::setText(const CompRef<Label>& label, const std::string& text) {
    if (label && label->text != text) label->text = text;
}

void AdvertScreen::update() {
    const AdsOnScreen now = services().ads.onScreen();
    if (now.banner != bannerShown_) {
        bannerShown_ = now.banner;
        if (now.banner) dress(bannerPicture, bannerLine);
        show(banner, now.banner);
    }
    // Compares the advert's number, not its kind, so one interstitial straight after another is
    // dressed afresh.
    if (now.coverAd != shownCover_) {
        shownCover_ = now.coverAd;
        // No countdown value is negative, so -1 forces the text to be written for the new advert.
        lastSeconds_ = -1;
        const bool isInterstitial = now.cover == AdsOnScreen::Cover::Interstitial;
        const bool isRewarded = now.cover == AdsOnScreen::Cover::Rewarded;
        if (isInterstitial) dress(interstitialPicture, interstitialLine);
        if (isRewarded) dress(rewardedPicture, rewardedLine);
        show(interstitial, isInterstitial);
        show(rewarded, isRewarded);
    }
    if (now.cover == AdsOnScreen::Cover::Interstitial) {
        if (interstitialClose) interstitialClose->usable = now.closable();
        // Rounded up: closable after 5 s and shown for 2.3 s gives 3, and 0 appears only once the
        // wait is over.
        const int left = static_cast<int>(std::ceil(std::max(0.0, now.closableAfter - now.shownFor)));
        if (left != lastSeconds_) {
            lastSeconds_ = left;
            setText(closeCountdown, left > 0 ? withSeconds(closeInText, left) : std::string());
        }
    } else if (now.cover == AdsOnScreen::Cover::Rewarded) {
        if (rewardedClose) rewardedClose->usable = now.closable();
        // The floor keeps the division below from dividing by zero when the length is 0.
        const double length = std::max(now.videoSeconds, 1e-3);
        if (progress) progress->setFillAmount(static_cast<float>(std::min(1.0, now.shownFor / length)));
        // Stays at 1 or more until the service reports the reward, even if the video's time has
        // run out, since 0 selects the earned text.
        const int left =
            now.rewardEarned ? 0 : std::max(1, static_cast<int>(std::ceil(now.videoSeconds - now.shownFor)));
        if (left != lastSeconds_) {
            lastSeconds_ = left;
            setText(rewardStatus, left == 0 ? rewardEarnedText : withSeconds(rewardInText, left));
        }
    }
}

void AdvertScreen::Close() {
    services().ads.closeCover();
}

} // namespace nn::platform
