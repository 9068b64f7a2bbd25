#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 4, step 6: the ball bounces twice on its own before it can be taken.
class L4Fourth : public platform::Component, public platform::SingleInstance<L4Fourth> {
public:
    using Object = platform::ObjectRef;

    Object Dummyball;
    Object realBall;
    Object next;

    void awake() override { claimInstance(this); }
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence BallJump();

    template <class D>
    static void describe(D& d) {
        d.field("Dummyball", &L4Fourth::Dummyball)
            .field("realBall", &L4Fourth::realBall)
            .field("next", &L4Fourth::next);
    }
};

} // namespace nn::game
