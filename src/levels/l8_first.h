#pragma once

#include "platform/core/component.h"
#include "platform/core/world_components.h"

namespace nn::game {

// Night 8's own feeding place: the feeder used up, milk, the baby dummies swapped, then the nap is
// announced and the carriable baby comes back.
class L8First : public platform::Component {
public:
    NN_FIELDS(L8First);
    using Object = platform::ObjectRef;

    NN_FIELD(Nextr, Object);
    NN_FIELD(dummy, Object);
    NN_FIELD(babydummy, Object);
    NN_FIELD(Milk, platform::CompRef<platform::ParticleSystem>);

    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;
    void onTriggerExit(platform::SceneObject& other) override;

    platform::Sequence Next();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }

private:
    // The carriable baby hidden at start-up: a lookup by name would no longer find it.
    Object babyT_;
};

} // namespace nn::game
