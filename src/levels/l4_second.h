#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 4, step 2: the toy car drives off by itself as the player comes near.
class L4Second : public platform::Component {
public:
    NN_FIELDS(L4Second);
    NN_FIELD(Car, platform::ObjectRef);
    NN_FIELD(Next, platform::ObjectRef);

    void onTriggerEnter(platform::SceneObject& other) override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
