#pragma once

#include "platform/core/component.h"
#include "platform/core/ui.h"

namespace nn::game {

// Night 4, step 8: back to the baby with every toy; it laughs, a closing scene, the night is complete.
class L4End : public platform::Component {
public:
    platform::ObjectRef cutsene;
    platform::CompRef<platform::Label> L4text;

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence EndFour();

    template <class D>
    static void describe(D& d) {
        d.field("cutsene", &L4End::cutsene).field("L4text", &L4End::L4text);
    }
};

} // namespace nn::game
