#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 5, step 1: the crying baby put down in the changing room upstairs; the cupboard can be opened.
// The cabinet tagged "Almari" hides dummy5 when its scare runs.
class L5Baby : public platform::Component, public platform::SingleInstance<L5Baby> {
public:
    NN_FIELDS(L5Baby);
    using Object = platform::ObjectRef;

    NN_FIELD(Next, Object);
    NN_FIELD(baby, Object);
    NN_FIELD(babygas, Object);
    NN_FIELD(dummy, Object);
    NN_FIELD(dummyreal, Object);
    NN_FIELD(dummy5, Object);
    NN_FIELD(REALALMARI, Object);
    NN_FIELD(FAKEALMARI, Object);

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence babyy();
    platform::Sequence Task();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
