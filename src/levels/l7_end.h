#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 7, the bath: the player back at the tub with shampoo and soap; the water clears, the snakes go,
// the closing cut plays and the level is complete.
class L7End : public platform::Component {
public:
    NN_FIELDS(L7End);
    NN_FIELD(CutEnd, platform::ObjectRef);

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence EndCut();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
