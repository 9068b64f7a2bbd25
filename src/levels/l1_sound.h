#pragma once

#include "platform/core/audio.h"
#include "platform/core/component.h"

namespace nn::game {

// A door sound of its own, once, when the player walks through.
class l1Sound : public platform::Component {
public:
    platform::CompRef<platform::SoundSource> doors;

    void onTriggerEnter(platform::SceneObject& other) override;

    template <class D>
    static void describe(D& d) {
        d.field("doors", &l1Sound::doors);
    }
};

} // namespace nn::game
