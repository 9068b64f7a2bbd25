#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 1, step 3: a rest on the sofa, the screen fades, the closing animation, the level is complete.
class L1Last : public platform::Component {
public:
    NN_FIELDS(L1Last);
    using Object = platform::ObjectRef;

    NN_FIELD(fade, Object);
    NN_FIELD(LAstAnim, Object);

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Next();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
