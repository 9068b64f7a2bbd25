#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 8: bats and gas burst out and the camera jerks when the player or the carried baby comes in,
// whichever is first; running footsteps follow.
class L8Terror : public platform::Component {
public:
    using Object = platform::ObjectRef;

    Object Bats;
    Object Gas;

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence EndTerror();

    template <class D>
    static void describe(D& d) {
        d.field("Bats", &L8Terror::Bats).field("Gas", &L8Terror::Gas);
    }

private:
    bool fired_ = false;
};

} // namespace nn::game
