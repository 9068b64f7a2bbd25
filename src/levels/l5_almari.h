#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 5, step 2: near the cupboard a sting, lightning and a flickering lamp, and the music starts. The
// cabinet tagged "Almari" reads and clears L5Bool and runs the cupboard scare with these references.
class L5Almari : public platform::Component, public platform::SingleInstance<L5Almari> {
public:
    using Object = platform::ObjectRef;

    Object Bats;
    Object HorrorBaby;
    Object Realbaby;
    Object thunder;
    Object lamp;
    Object next;
    bool L5Bool = false;
    std::vector<Object> WallReal;
    std::vector<Object> WallScary;

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Lightening();
    // The cupboard scare's bats fly off.
    platform::Sequence BatsAway();

    template <class D>
    static void describe(D& d) {
        using L = L5Almari;
        d.field("Bats", &L::Bats)
            .field("HorrorBaby", &L::HorrorBaby)
            .field("Realbaby", &L::Realbaby)
            .field("thunder", &L::thunder)
            .field("lamp", &L::lamp)
            .field("next", &L::next)
            .field("L5Bool", &L::L5Bool)
            .field("WallReal", &L::WallReal)
            .field("WallScary", &L::WallScary);
    }

private:
    void lampIntensity(float intensity);
};

} // namespace nn::game
