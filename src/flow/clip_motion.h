#pragma once

// Stands in for an animation clip: while the animation controller on the same object is enabled, the
// object sways about its resting pose (a shaking camera, a rocking horse come alive, a drifting shot).
// The sway is added on top of whatever else moves the object, and taken off again when it stops.

#include "platform/core/component.h"
#include "platform/core/types.h"

namespace nn::game {

class ClipMotion : public platform::Component {
public:
    NN_FIELDS(ClipMotion);
    NN_FIELD(swayDegrees, platform::Vec3){0};  // peak turn about each local axis
    NN_FIELD(swayDistance, platform::Vec3){0}; // peak shift along each local axis
    NN_FIELD(frequency, float) = 1;            // sways a second
    NN_FIELD(drift, platform::Vec3){0};        // a steady move, local units a second

    void update() override;
    void onDisable() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }

private:
    void settle();

    bool playing_ = false;
    double elapsed_ = 0;
    platform::Quat turned_{1, 0, 0, 0};
    platform::Vec3 shifted_{0};
};

} // namespace nn::game
