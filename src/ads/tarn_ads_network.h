#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// The ad manager: the first one made survives every scene load, later copies remove themselves. For now
// it only starts the advertising SDK; the banner, the interstitial slots and rewarded videos build on it.
class TarnAdsNetwork : public platform::Component, public platform::SingleInstance<TarnAdsNetwork> {
public:
    bool initialized = false;
    bool initializedCalled = false;

    void awake() override;

    void InitializeAds();
    void ShowBanner();
    void ShowInterstitialInGame();

    template <class D>
    static void describe(D& d) {
        d.field("initialized", &TarnAdsNetwork::initialized)
            .op("InitializeAds", &TarnAdsNetwork::InitializeAds)
            .op("ShowBanner", &TarnAdsNetwork::ShowBanner)
            .op("ShowInterstitialInGame", &TarnAdsNetwork::ShowInterstitialInGame);
    }
};

} // namespace nn::game
