#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 2, step 1: the player walks into the baby's corner; another baby waits there now, and the
// feeding places are armed.
class L2First : public platform::Component, public platform::SingleInstance<L2First> {
public:
    using Object = platform::ObjectRef;

    Object Nextr;
    Object newbaby;
    Object DummyBaby;
    Object next2;

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Texting();

    template <class D>
    static void describe(D& d) {
        using L = L2First;
        d.field("Nextr", &L::Nextr)
            .field("newbaby", &L::newbaby)
            .field("DummyBaby", &L::DummyBaby)
            .field("next2", &L::next2);
    }
};

} // namespace nn::game
