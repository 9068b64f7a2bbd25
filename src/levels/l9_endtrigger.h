#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 9: the baby found and carried in: on to the bathtub.
class L9endtrigger : public platform::Component {
public:
    NN_FIELDS(L9endtrigger);
    NN_FIELD(next, platform::ObjectRef);

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence TextEnd();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
