#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Water starts running, twice, when the player walks through; the dripping it leaves stays.
class watersound : public platform::Component {
public:
    NN_FIELDS(watersound);
    NN_FIELD(waterDrop, platform::ObjectRef);

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Drip();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
