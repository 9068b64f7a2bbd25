#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 1, step 2: the baby put down for its nap. The volume stays armed: putting the baby down there
// again announces the rest again.
class L1Script : public platform::Component {
public:
    NN_FIELDS(L1Script);
    using Object = platform::ObjectRef;

    NN_FIELD(Task2, Object);
    NN_FIELD(OrigBaby, Object);

    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence PopUp();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
