#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 5, step 1: the crying baby put down in the changing room upstairs; the cupboard can be opened.
// The cabinet tagged "Almari" hides dummy5 when its scare runs.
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
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence babyy();
    platform::Sequence Task();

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
