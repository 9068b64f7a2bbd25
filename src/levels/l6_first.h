#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 6, step 1: the baby put down in the room downstairs; the feeder waits in the kitchen. L6Second
// hides dummy1 when the kitchen door slams.
class L6first : public platform::Component, public platform::SingleInstance<L6first> {
public:
    NN_FIELDS(L6first);
    using Object = platform::ObjectRef;

    NN_FIELD(Next, Object);
    NN_FIELD(realBaby, Object);
    NN_FIELD(dummythis, Object);
    NN_FIELD(dummylast, Object);
    NN_FIELD(locked, Object);
    NN_FIELD(unloced, Object);
    NN_FIELD(dummy1, Object);

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence bablu();
    platform::Sequence Task();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
