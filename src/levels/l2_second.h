#pragma once

#include "platform/core/component.h"
#include "platform/core/world_components.h"

namespace nn::game {

// Night 2, step 2: a feeding place. Any feeder there writes a prompt, gone when it leaves; only the
// feeder itself, at the place named "L22", feeds the baby and ends the night.
class L2Second : public platform::Component {
public:
    NN_FIELDS(L2Second);
    NN_FIELD(Milk, platform::CompRef<platform::ParticleSystem>);
    NN_FIELD(Cut, platform::ObjectRef);

    void onTriggerEnter(platform::SceneObject& other) override;
    void onTriggerExit(platform::SceneObject& other) override;

    platform::Sequence NextLvl();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
