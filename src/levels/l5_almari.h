#pragma once

#include <vector>

#include "platform/core/component.h"

namespace nn::game {

// The level 5 cupboard scare's scene references; the cabinet tagged "Almari" reads and clears L5Bool.
class L5Almari : public platform::Component {
public:
    using Object = platform::ObjectRef;

    inline static L5Almari* instance = nullptr;

    Object Bats;
    Object HorrorBaby;
    Object Realbaby;
    Object thunder;
    Object lamp;
    Object next;
    bool L5Bool = false;
    std::vector<Object> WallReal;
    std::vector<Object> WallScary;

    void awake() override { instance = this; }
    // A reload frees the component; the cabinet must not reach a freed one.
    void onDestroy() override {
        if (instance == this) instance = nullptr;
    }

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
};

} // namespace nn::game
