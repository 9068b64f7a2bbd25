#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 9: the baby found and carried in: on to the bathtub.
class L9endtrigger : public platform::Component {
public:
    platform::ObjectRef next;

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence TextEnd();

    template <class D>
    static void describe(D& d) {
        d.field("next", &L9endtrigger::next);
    }
};

} // namespace nn::game
