#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 4, step 4: the toy horse comes alive in a flash of lightning and thunder.
class L4third : public platform::Component, public platform::SingleInstance<L4third> {
public:
    NN_FIELDS(L4third);
    using Object = platform::ObjectRef;

    NN_FIELD(Dummyhorse, Object);
    NN_FIELD(actualhorse, Object);
    NN_FIELD(Lightening, Object);
    NN_FIELD(next, Object);

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence LevelHorse();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
