#pragma once

#include "platform/core/audio.h"
#include "platform/core/component.h"
#include "platform/core/world_components.h"

namespace nn::game {

// Night 9, the end of the game: the feeder brought upstairs, the feeding cut, the final cut and sounds,
// then the game-ended panel. The game does not move past the last night: no completion, "levelAt" as it
// was.
class GameEnd : public platform::Component {
public:
    using Object = platform::ObjectRef;

    Object CutScene;
    Object CutEnd;
    platform::CompRef<platform::ParticleSystem> Milk;
    platform::CompRef<platform::SoundSource> Doorsound;

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence GameKhatam();

    template <class D>
    static void describe(D& d) {
        using G = GameEnd;
        d.field("CutScene", &G::CutScene)
            .field("CutEnd", &G::CutEnd)
            .field("Milk", &G::Milk)
            .field("Doorsound", &G::Doorsound);
    }
};

} // namespace nn::game
