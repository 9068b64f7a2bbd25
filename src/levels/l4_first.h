/*
 * A trigger-volume component with two sequences, whose scene objects are held as references and
 * listed through describe().
 */
#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 4, step 1: the baby set down in the play room; its toy car appears.
class L4first : public platform::Component, public platform::SingleInstance<L4first> {
public:
    NN_FIELDS(L4first);
    using Object = platform::ObjectRef;

    NN_FIELD(Next, Object);
    NN_FIELD(DoorUnlocked, Object);
    NN_FIELD(lockeddoor, Object);
    NN_FIELD(dummy1, Object);
    NN_FIELD(dummybaby, Object);
    NN_FIELD(realBaby, Object);
    NN_FIELD(car, Object);
    NN_FIELD(dummybed, Object);

    // Claimed on awake, so other code can reach this step through L4first::instance without
    // holding a reference to it.
    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Baba();
    platform::Sequence Task();

    // A template, so one field list serves whatever visitor describeFields accepts.
    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
