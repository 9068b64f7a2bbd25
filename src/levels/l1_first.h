#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"
#include "platform/core/world_components.h"

namespace nn::game {

// Night 1, step 1: the feeder brought to the crying baby. Also placed in night 8's group, where the
// feeding lights a fire and shakes the camera.
class L1first : public platform::Component, public platform::SingleInstance<L1first> {
public:
    NN_FIELDS(L1first);
    using Object = platform::ObjectRef;

    NN_FIELD(Nextr, Object);
    NN_FIELD(dummy, Object);
    NN_FIELD(babydummy, Object);
    NN_FIELD(fire, Object);
    NN_FIELD(CutBaby, Object);
    NN_FIELD(DummySound, Object);
    NN_FIELD(Milk, platform::CompRef<platform::ParticleSystem>);
    NN_FIELD(baby, Object);

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;
    void onTriggerExit(platform::SceneObject& other) override;

    platform::Sequence StartText();
    platform::Sequence Next();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
