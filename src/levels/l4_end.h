#pragma once

#include "platform/core/component.h"
#include "platform/core/ui.h"

namespace nn::game {

// Night 4, step 8: back to the baby with every toy; it laughs, a closing scene, the night is complete.
class L4End : public platform::Component {
public:
    NN_FIELDS(L4End);
    NN_FIELD(cutsene, platform::ObjectRef);
    NN_FIELD(L4text, platform::CompRef<platform::Label>);

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence EndFour();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
