#pragma once

#include "platform/core/component.h"

namespace nn::game {

// The advertising-consent panel and the privacy-policy panel behind it, and the Settings entry that
// shows the answer, changes it and opens the policy.
class ConcentAndPolicy : public platform::Component {
public:
    platform::ObjectRef consentPanel;
    platform::ObjectRef privacyPanel;
    // The Settings entry's switch: one of the two shows the answer kept.
    platform::ObjectRef personalisedOn;
    platform::ObjectRef personalisedOff;

    void start() override;
    void Accept();
    void Decline();
    void ShowPrivacy();
    void PrivacyOkay();
    // From Settings: the answer changed, kept and passed to the ad network.
    void SetPersonalised(bool personalised);

    template <class D>
    static void describe(D& d) {
        d.field("consentPanel", &ConcentAndPolicy::consentPanel)
            .field("privacyPanel", &ConcentAndPolicy::privacyPanel)
            .field("personalisedOn", &ConcentAndPolicy::personalisedOn)
            .field("personalisedOff", &ConcentAndPolicy::personalisedOff)
            .op("Accept", &ConcentAndPolicy::Accept)
            .op("Decline", &ConcentAndPolicy::Decline)
            .op("ShowPrivacy", &ConcentAndPolicy::ShowPrivacy)
            .op("PrivacyOkay", &ConcentAndPolicy::PrivacyOkay)
            .op("SetPersonalised", &ConcentAndPolicy::SetPersonalised);
    }

private:
    void answer(int value);
    void initializeAds();
    void showAnswer();
};

} // namespace nn::game
