#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 1, step 2: the baby put down for its nap. The volume stays armed: putting the baby down there
// again announces the rest again.
class L1Script : public platform::Component {
public:
    using Object = platform::ObjectRef;

    Object Task2;
    Object OrigBaby;

    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence PopUp();

    template <class D>
    static void describe(D& d) {
        d.field("Task2", &L1Script::Task2).field("OrigBaby", &L1Script::OrigBaby);
    }
};

} // namespace nn::game
