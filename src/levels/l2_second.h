#pragma once

#include "platform/core/component.h"
#include "platform/core/world_components.h"

namespace nn::game {

// Night 2, step 2: a feeding place. Any feeder there writes a prompt; only the feeder itself, at the
// place named "L22", feeds the baby and ends the night.
class L2Second : public platform::Component {
public:
    platform::CompRef<platform::ParticleSystem> Milk;
    platform::ObjectRef Cut;

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence NextLvl();

    template <class D>
    static void describe(D& d) {
        d.field("Milk", &L2Second::Milk).field("Cut", &L2Second::Cut);
    }
};

} // namespace nn::game
