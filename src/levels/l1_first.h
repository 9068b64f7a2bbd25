#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"
#include "platform/core/world_components.h"

namespace nn::game {

// Night 1, step 1: the feeder brought to the crying baby. Also placed in night 8's group, where the
// feeding lights a fire and shakes the camera.
class L1first : public platform::Component, public platform::SingleInstance<L1first> {
public:
    using Object = platform::ObjectRef;

    Object Nextr;
    Object dummy;
    Object babydummy;
    Object fire;
    Object CutBaby;
    Object DummySound;
    platform::CompRef<platform::ParticleSystem> Milk;
    Object baby;

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;
    void onTriggerExit(platform::SceneObject& other) override;

    platform::Sequence StartText();
    platform::Sequence Next();

    template <class D>
    static void describe(D& d) {
        using L = L1first;
        d.field("Nextr", &L::Nextr)
            .field("dummy", &L::dummy)
            .field("babydummy", &L::babydummy)
            .field("fire", &L::fire)
            .field("CutBaby", &L::CutBaby)
            .field("DummySound", &L::DummySound)
            .field("Milk", &L::Milk)
            .field("baby", &L::baby);
    }
};

} // namespace nn::game
