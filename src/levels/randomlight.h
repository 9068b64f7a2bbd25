#pragma once

#include "platform/core/component.h"

namespace nn::game {

// A light that flashes on for a while whenever the player walks through its volume.
class Randomlight : public platform::Component {
public:
    NN_FIELDS(Randomlight);
    NN_FIELD(Light, platform::ObjectRef);

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Off();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
