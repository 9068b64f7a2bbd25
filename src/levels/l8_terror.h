#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 8: bats and gas burst out and the camera jerks when the player or the carried baby comes in,
// whichever is first; running footsteps follow.
class L8Terror : public platform::Component {
public:
    NN_FIELDS(L8Terror);
    using Object = platform::ObjectRef;

    NN_FIELD(Bats, Object);
    NN_FIELD(Gas, Object);

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence EndTerror();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }

private:
    bool fired_ = false;
};

} // namespace nn::game
