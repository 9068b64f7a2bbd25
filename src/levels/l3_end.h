#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 3, step 3: the caught diaper brought to the changing place named "DiaperChange".
class L3End : public platform::Component {
public:
    platform::ObjectRef Cut3;

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence NextLvl();

    template <class D>
    static void describe(D& d) {
        d.field("Cut3", &L3End::Cut3);
    }
};

} // namespace nn::game
