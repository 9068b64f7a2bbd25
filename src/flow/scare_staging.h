#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Brings the player's eyes round to a scare as it shows: for `seconds` the view turns, eased, to face
// `target` (the object this sits on when none is set), holds there `hold` seconds longer, and the look
// is given back. Every time its object is switched on.
class TurnViewTo : public platform::Component {
public:
    NN_FIELDS(TurnViewTo);
    NN_FIELD(target, platform::ObjectRef);
    NN_FIELD(seconds, float) = 0.6f;
    NN_FIELD(hold, float) = 0.8f;

    void onEnable() override;
    void onDisable() override;
    void update() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }

private:
    void giveBack();

    bool turning_ = false;
    float elapsed_ = 0;
    float fromYaw_ = 0, fromPitch_ = 0;
};

} // namespace nn::game
