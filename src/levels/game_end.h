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
    NN_FIELDS(GameEnd);
    using Object = platform::ObjectRef;

    NN_FIELD(CutScene, Object);
    NN_FIELD(CutEnd, Object);
    NN_FIELD(Milk, platform::CompRef<platform::ParticleSystem>);
    NN_FIELD(Doorsound, platform::CompRef<platform::SoundSource>);

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence GameKhatam();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
