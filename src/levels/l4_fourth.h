#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 4, step 6: the ball bounces twice on its own before it can be taken.
class L4Fourth : public platform::Component, public platform::SingleInstance<L4Fourth> {
public:
    NN_FIELDS(L4Fourth);
    using Object = platform::ObjectRef;

    NN_FIELD(Dummyball, Object);
    NN_FIELD(realBall, Object);
    NN_FIELD(next, Object);

    void awake() override { claimInstance(this); }
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence BallJump();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
