#include "flow/loading_screen.h"

#include <string>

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
    if (failed_) return;
    if (requested_) {
        // Asked for last frame: had it loaded, this screen would be gone with its scene.
        if (engine().failedLoads() != failedBefore_) showFailure();
        return;
    }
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
        requested_ = true;
        failedBefore_ = engine().failedLoads();
        if (engine().activeSceneIndex() == scenes::kGameplayPosition) {
            audio.setListenerVolume(0);
            audio.setListenerPaused(true);
            engine().loadScene(scenes::kMainMenu);
        } else {
            engine().loadScene(scenes::kGameplay);
        }
        // A name not in the build order is refused at once, and said so.
        if (engine().failedLoads() != failedBefore_) showFailure();
    }
}

void LoadingScreen::showFailure() {
    failed_ = true;
    const std::string& scene = engine().lastFailedLoad().scene;
    if (auto* label = LoadFailedText ? LoadFailedText->get<platform::Label>() : nullptr)
        label->text = "\"" + scene + "\" cannot be opened. The log says why.";
    if (LoadFailed)
        LoadFailed->setActive(true);
    else
        services().log.error("LoadingScreen: no LoadFailed panel to show");
}

void LoadingScreen::BackToMenu() {
    // Tried again from the start: a menu that cannot be loaded either brings this panel back.
    failed_ = false;
    requested_ = true;
    failedBefore_ = engine().failedLoads();
    if (LoadFailed) LoadFailed->setActive(false);
    engine().loadScene(scenes::kMainMenu);
}

void LoadingScreen::QuitGame() {
    services().device.quit();
}

} // namespace nn::game
