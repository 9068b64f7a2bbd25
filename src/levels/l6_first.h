#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 6, step 1: the baby put down in the room downstairs; the feeder waits in the kitchen. L6Second
// hides dummy1 when the kitchen door slams.
class L6first : public platform::Component, public platform::SingleInstance<L6first> {
public:
    using Object = platform::ObjectRef;

    Object Next;
    Object realBaby;
    Object dummythis;
    Object dummylast;
    Object locked;
    Object unloced;
    Object dummy1;

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence bablu();
    platform::Sequence Task();

    template <class D>
    static void describe(D& d) {
        using L = L6first;
        d.field("Next", &L::Next)
            .field("realBaby", &L::realBaby)
            .field("dummythis", &L::dummythis)
            .field("dummylast", &L::dummylast)
            .field("locked", &L::locked)
            .field("unloced", &L::unloced)
            .field("dummy1", &L::dummy1);
    }
};

} // namespace nn::game
