#include "ads/tarn_ads_network.h"

#include "platform/core/engine.h"
#include "platform/services/ads_sdk.h"
#include "platform/services/device.h"
#include "platform/services/log.h"

namespace nn::game {

void TarnAdsNetwork::awake() {
    if (!claimInstanceIfFree(this)) {
        engine().destroy(&object());
        return;
    }
    engine().markSurvivesLoads(&object());
}

void TarnAdsNetwork::InitializeAds() {
    if (initialized || initializedCalled) return;
    if (!services().device.isOnline()) return;
    initializedCalled = true;
    platform::ObjectRef self(&object());
    services().ads.initialize([this, self] {
        if (self) initialized = true;
    });
}

void TarnAdsNetwork::ShowBanner() {
    services().log.info("ads: banner requested");
}

void TarnAdsNetwork::ShowInterstitialInGame() {
    services().log.info("ads: in-game interstitial requested");
}

} // namespace nn::game
