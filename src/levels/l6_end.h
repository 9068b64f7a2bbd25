#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 6, step 4: the feeder brought to the baby, who laughs; the closing scene; the level is complete.
class L6End : public platform::Component {
public:
    using Object = platform::ObjectRef;

    Object Cut;
    Object Feeder;

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Cut6();

    template <class D>
    static void describe(D& d) {
        d.field("Cut", &L6End::Cut).field("Feeder", &L6End::Feeder);
    }
};

} // namespace nn::game
