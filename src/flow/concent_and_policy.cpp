/*
 * Keeps the player's advertising answer in the key-value store and passes it to the ad network. At
 * start a stored answer initializes the ads at once, while a missing one opens the consent panel.
 * Accept, Decline and the Settings switch all end in answer().
 */
#include "flow/concent_and_policy.h"

#include "ads/tarn_ads_network.h"
#include "keys/persisted_keys.h"
#include "platform/core/engine.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"

namespace nn::game {

void ConcentAndPolicy::initializeAds() {
    if (TarnAdsNetwork::instance)
        TarnAdsNetwork::instance->InitializeAds();
    else
        services().log.error("ConcentAndPolicy: no ad manager to initialize");
}

void ConcentAndPolicy::start() {
    if (services().store.hasKey(keys::ConsentSet)) {
        initializeAds();
        if (consentPanel) consentPanel->setActive(false);
    } else if (consentPanel) {
        consentPanel->setActive(true);
    }
    showAnswer();
}

void ConcentAndPolicy::showAnswer() {
    // Only a stored 1 counts as personalised; the two switch objects are set to opposite states.
    const bool personalised = services().store.getInt(keys::ConsentSet) == 1;
    if (personalisedOn) personalisedOn->setActive(personalised);
    if (personalisedOff) personalisedOff->setActive(!personalised);
}

void ConcentAndPolicy::answer(int value) {
    // Stored first, because showAnswer reads the value back from the store; it is kept even when
    // no ad network exists to be told.
    services().store.setInt(keys::ConsentSet, value);
    if (consentPanel) consentPanel->setActive(false);
    showAnswer();
    if (TarnAdsNetwork::instance)
        TarnAdsNetwork::instance->ConsentChanged();
    else
        services().log.error("ConcentAndPolicy: no ad manager to pass the answer to");
}

void ConcentAndPolicy::Accept() {
    answer(1);
}
void ConcentAndPolicy::Decline() {
    answer(0);
}

void ConcentAndPolicy::SetPersonalised(bool personalised) {
    answer(personalised ? 1 : 0);
}

void ConcentAndPolicy::ShowPrivacy() {
    if (privacyPanel) privacyPanel->setActive(true);
}

void ConcentAndPolicy::PrivacyOkay() {
    if (privacyPanel) privacyPanel->setActive(false);
}

} // namespace nn::game
