#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"
#include "platform/core/ui.h"

namespace nn::game {

// Now and then asks the player to rate the game: every few starts of its scene in one run, while the
// player has not rated and the device is online.
class RateUsScript : public platform::Component, public platform::SingleInstance<RateUsScript> {
public:
    NN_FIELDS(RateUsScript);
    NN_FIELD(blackTexture,
             platform::CompRef<platform::Image>); // inside the popup, so closing it lets touches through
    NN_FIELD(rateUsPopUp, platform::ObjectRef);
    NN_FIELD(isCounterBased, bool) = false;
    NN_FIELD(afterHowMuchIteration, int) = 4;
    // Scene starts until the next prompt; 0 when the application starts, never stored.
    static int iterationCounter;

    void awake() override;
    void start() override;

    void ShowRateUsPopUp();
    void HideRateUs();
    void rateUsButton();
    void WillRateUsLaterButton();

    template <class D>
    static void describe(D& d) {
        using R = RateUsScript;
        describeFields<NnSelf>(d);
        d.op("ShowRateUsPopUp", &R::ShowRateUsPopUp)
            .op("HideRateUs", &R::HideRateUs)
            .op("rateUsButton", &R::rateUsButton)
            .op("WillRateUsLaterButton", &R::WillRateUsLaterButton);
    }

private:
    void click();
};

} // namespace nn::game
