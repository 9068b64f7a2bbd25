/*
 * Counts scene starts down in a static counter and, when a start finds it at 1, tries to open the
 * rating popup and stop game time. Both answer buttons set time running again, play a click and
 * close the popup. Choosing to rate also stores a flag that keeps later prompts from opening.
 */
#include "frontend/rate_us_script.h"

#include "flow/game_manager.h"
#include "keys/persisted_keys.h"
#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace nn::game {

int RateUsScript::iterationCounter = 0;

void RateUsScript::awake() {
    claimInstance(this);
}

void RateUsScript::start() {
    if (!isCounterBased) return;
    if (iterationCounter == 1) ShowRateUsPopUp();
    // With afterHowMuchIteration at 4, the first start takes 0 to -1 and so to 4; the next three
    // bring it to 1, and the fifth prompts and resets it to 4. A prompt skipped because the device
    // is offline still waits a full round.
    iterationCounter -= 1;
    if (iterationCounter <= 0) iterationCounter = afterHowMuchIteration;
}

void RateUsScript::ShowRateUsPopUp() {
    if (services().store.getInt(keys::IsWeRated) != 0 || !services().device.isOnline()) return;
    if (blackTexture) blackTexture->setEnabled(true);
    if (rateUsPopUp) rateUsPopUp->setActive(true);
    engine().setTimeScale(0);
}

void RateUsScript::HideRateUs() {
    if (rateUsPopUp) rateUsPopUp->setActive(false);
}

void RateUsScript::click() {
    GameManager* gm = GameManager::instance;
    if (!gm || !gm->Clicksss) {
        services().log.error("RateUsScript: no gameplay controller to play its click");
        return;
    }
    gm->Clicksss->ignoreListenerVolume = true;
    gm->Clicksss->ignoreListenerPause = true;
    if (services().store.getInt(keys::Sounds) == 1) gm->Clicksss->play();
}

void RateUsScript::rateUsButton() {
    engine().setTimeScale(1);
    click();
    services().store.setInt(keys::IsWeRated, 1);
    services().device.openPage(services().settings.storePageUrl);
    HideRateUs();
}

void RateUsScript::WillRateUsLaterButton() {
    engine().setTimeScale(1);
    click();
    HideRateUs();
}

} // namespace nn::game
