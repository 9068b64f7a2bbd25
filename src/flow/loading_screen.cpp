#include "flow/loading_screen.h"

#include "ads/tarn_ads_network.h"
#include "flow/scene_names.h"
#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "platform/services/device.h"
#include "platform/services/log.h"

namespace nn::game {

namespace {
constexpr float kFillPerSecond = 0.3f;
} // namespace

void LoadingScreen::update() {
    auto& audio = engine().audio();
    audio.setListenerVolume(0);
    if (services().device.isOnline()) {
        if (LoadingAD) LoadingAD->setActive(true);
    } else if (Loading) {
        Loading->setActive(true);
    }
    auto* bar = filling ? filling->get<platform::Image>() : nullptr;
    if (!bar) {
        services().log.error("LoadingScreen: its filling has no image");
        return;
    }
    bar->setFillAmount(bar->fillAmount + engine().time().deltaTime * kFillPerSecond);
    if (bar->fillAmount >= 0.5f && !isOk) {
        if (TarnAdsNetwork* ads = TarnAdsNetwork::instance; ads && ads->InterstitialDue())
            ads->ShowInterstitialInGame();
        isOk = true;
    } else if (bar->fillAmount >= 0.95f) {
        if (engine().activeSceneIndex() == scenes::kGameplayPosition) {
            audio.setListenerVolume(0);
            audio.setListenerPaused(true);
            engine().loadScene(scenes::kMainMenu);
        } else {
            engine().loadScene(scenes::kGameplay);
        }
    }
}

} // namespace nn::game
