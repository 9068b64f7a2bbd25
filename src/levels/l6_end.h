#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 6, step 4: the feeder brought to the baby, who laughs; the closing scene; the level is complete.
class L6End : public platform::Component {
public:
    NN_FIELDS(L6End);
    using Object = platform::ObjectRef;

    NN_FIELD(Cut, Object);
    NN_FIELD(Feeder, Object);

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Cut6();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
