#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 3, step 3: the caught diaper brought to the changing place named "DiaperChange". Another diaper
// there only reminds, and the reminder goes with it.
class L3End : public platform::Component {
public:
    NN_FIELDS(L3End);
    NN_FIELD(Cut3, platform::ObjectRef);

    void onTriggerEnter(platform::SceneObject& other) override;
    void onTriggerExit(platform::SceneObject& other) override;

    platform::Sequence NextLvl();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
