#pragma once

#include "interaction/interactable_base.h"

namespace nn::game {

// A place where a carried thing is given (the feeder to the waiting baby). It answers the aim only while
// the hands hold a thing with its tag and its own volume is armed; Interact hands the thing over, as
// walking it in would.
class KelFeedingPlaceScript : public KelInteractableBaseScript {
public:
    NN_FIELDS(KelFeedingPlaceScript);
    NN_FIELD(takes, std::string) = "Feed";

    void awake() override;
    bool answersHands(const platform::SceneObject* held) const override;
    void interactHolding(platform::SceneObject& held) override;

    template <class D>
    static void describe(D& d) {
        d.template inherit<KelInteractableBaseScript>();
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
