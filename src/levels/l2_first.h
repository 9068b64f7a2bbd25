#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 2, step 1: the player walks into the baby's corner; another baby waits there now, and the
// feeding places are armed.
class L2First : public platform::Component, public platform::SingleInstance<L2First> {
public:
    NN_FIELDS(L2First);
    using Object = platform::ObjectRef;

    NN_FIELD(Nextr, Object);
    NN_FIELD(newbaby, Object);
    NN_FIELD(DummyBaby, Object);
    NN_FIELD(next2, Object);

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Texting();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
