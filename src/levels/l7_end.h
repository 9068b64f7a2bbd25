#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 7, the bath: the player back at the tub with shampoo and soap; the water clears, the snakes go,
// the closing cut plays and the level is complete.
class L7End : public platform::Component {
public:
    platform::ObjectRef CutEnd;

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence EndCut();

    template <class D>
    static void describe(D& d) {
        d.field("CutEnd", &L7End::CutEnd);
    }
};

} // namespace nn::game
