#pragma once

#include "platform/core/component.h"

namespace nn::game {

// The advertising-consent panel and the privacy-policy panel behind it, and the Settings entry that
// shows the answer, changes it and opens the policy.
class ConcentAndPolicy : public platform::Component {
public:
    NN_FIELDS(ConcentAndPolicy);
    NN_FIELD(consentPanel, platform::ObjectRef);
    NN_FIELD(privacyPanel, platform::ObjectRef);
    // The Settings entry's switch: one of the two shows the answer kept.
    NN_FIELD(personalisedOn, platform::ObjectRef);
    NN_FIELD(personalisedOff, platform::ObjectRef);

    void start() override;
    void Accept();
    void Decline();
    void ShowPrivacy();
    void PrivacyOkay();
    // From Settings: the answer changed, kept and passed to the ad network.
    void SetPersonalised(bool personalised);

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("Accept", &ConcentAndPolicy::Accept)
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
