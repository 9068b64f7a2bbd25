#pragma once

#include "platform/core/audio.h"
#include "platform/core/component.h"

namespace nn::game {

// A door sound of its own, once, when the player walks through.
class l1Sound : public platform::Component {
public:
    NN_FIELDS(l1Sound);
    NN_FIELD(doors, platform::CompRef<platform::SoundSource>);

    void onTriggerEnter(platform::SceneObject& other) override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
