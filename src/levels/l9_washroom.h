#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 9, the bathtub: the baby set down there, the bath cut, then the feeder is to go upstairs. The
// volume stays armed.
class L9Washroom : public platform::Component {
public:
    NN_FIELDS(L9Washroom);
    using Object = platform::ObjectRef;

    NN_FIELD(CutScene, Object);
    NN_FIELD(Waters, Object);
    NN_FIELD(gas, Object);
    NN_FIELD(next, Object);

    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Next();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
