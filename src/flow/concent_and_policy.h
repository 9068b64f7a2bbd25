/*
 * Connects the consent and privacy panels to their buttons, which reach the handlers through the
 * registered ops. Either panel reference may be empty.
 */
#pragma once

#include "platform/core/component.h"

namespace nn::game {

// The advertising-consent panel and the privacy-policy panel behind it.
class ConcentAndPolicy : public platform::Component {
public:
    platform::ObjectRef consentPanel;
    platform::ObjectRef privacyPanel;

    // Decides between asking and starting ads directly.
    void start() override;
    void Accept();
    void Decline();
    void ShowPrivacy();
    void PrivacyOkay();

    template <class D>
    static void describe(D& d) {
        d.field("consentPanel", &ConcentAndPolicy::consentPanel)
            .field("privacyPanel", &ConcentAndPolicy::privacyPanel)
            .op("Accept", &ConcentAndPolicy::Accept)
            .op("Decline", &ConcentAndPolicy::Decline)
            .op("ShowPrivacy", &ConcentAndPolicy::ShowPrivacy)
            .op("PrivacyOkay", &ConcentAndPolicy::PrivacyOkay);
    }

private:
    // Shared end of Accept (1) and Decline (0): stores the value, then hides the panel.
    void answer(int value);
    void initializeAds();
};

} // namespace nn::game
