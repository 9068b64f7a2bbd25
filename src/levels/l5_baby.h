#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// The level 5 changing-room step's scene references; the cabinet tagged "Almari" hides dummy5.
class L5Baby : public platform::Component, public platform::SingleInstance<L5Baby> {
public:
    using Object = platform::ObjectRef;

    Object Next;
    Object baby;
    Object babygas;
    Object dummy;
    Object dummyreal;
    Object dummy5;
    Object REALALMARI;
    Object FAKEALMARI;

    void awake() override { claimInstance(this); }

    template <class D>
    static void describe(D& d) {
        using L = L5Baby;
        d.field("Next", &L::Next)
            .field("baby", &L::baby)
            .field("babygas", &L::babygas)
            .field("dummy", &L::dummy)
            .field("dummyreal", &L::dummyreal)
            .field("dummy5", &L::dummy5)
            .field("REALALMARI", &L::REALALMARI)
            .field("FAKEALMARI", &L::FAKEALMARI);
    }
};

} // namespace nn::game
