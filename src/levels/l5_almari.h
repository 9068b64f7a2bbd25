#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 5, step 2: near the cupboard a sting, lightning and a flickering lamp, and the music starts. The
// cabinet tagged "Almari" reads and clears L5Bool and runs the cupboard scare with these references.
class L5Almari : public platform::Component, public platform::SingleInstance<L5Almari> {
public:
    NN_FIELDS(L5Almari);
    using Object = platform::ObjectRef;

    NN_FIELD(Bats, Object);
    NN_FIELD(HorrorBaby, Object);
    NN_FIELD(Realbaby, Object);
    NN_FIELD(thunder, Object);
    NN_FIELD(lamp, Object);
    NN_FIELD(next, Object);
    NN_FIELD(L5Bool, bool) = false;
    NN_FIELD(WallReal, std::vector<Object>);
    NN_FIELD(WallScary, std::vector<Object>);

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Lightening();
    // The cupboard scare's bats fly off.
    platform::Sequence BatsAway();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }

private:
    void lampIntensity(float intensity);
};

} // namespace nn::game
