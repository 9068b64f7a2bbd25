#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 3, step 2: the clean diaper flies off through the house in the lightning, and lands where it
// can be caught.
class L3Second : public platform::Component {
public:
    NN_FIELDS(L3Second);
    using Object = platform::ObjectRef;

    NN_FIELD(Diaper, Object);
    NN_FIELD(next, Object);
    NN_FIELD(REalDiaper, Object);
    NN_FIELD(Lightening, Object);

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Fly();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
