#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 8: lightning strikes and a snake lunges, back and forth for good, when the player walks in.
class L8Trigger : public platform::Component {
public:
    NN_FIELDS(L8Trigger);
    using Object = platform::ObjectRef;

    NN_FIELD(Thunder, Object);
    NN_FIELD(Next, Object);
    NN_FIELD(snake, Object);
    NN_FIELD(Feeder, Object);

    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence L8Thund();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
