#pragma once

#include "platform/core/component.h"

namespace nn::game {

// A light that flashes on for a while whenever the player walks through its volume.
class Randomlight : public platform::Component {
public:
    platform::ObjectRef Light;

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Off();

    template <class D>
    static void describe(D& d) {
        d.field("Light", &Randomlight::Light);
    }
};

} // namespace nn::game
