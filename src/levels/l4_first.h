/*
 * Declares a trigger step that sets up doors and babies in start and hands over to the car search
 * in onTriggerEnter. Each of the two launches one timed sequence.
 */
#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 4, step 1: the baby set down in the play room; its toy car appears.
class L4first : public platform::Component, public platform::SingleInstance<L4first> {
public:
    using Object = platform::ObjectRef;

    Object Next;
    Object DoorUnlocked;
    Object lockeddoor;
    Object dummy1;
    Object dummybaby;
    // Used from outside as well: L4End hides it through the shared instance when the night closes.
    Object realBaby;
    Object car;
    Object dummybed;

    // L4End depends on this claim to find the step.
    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    // Launched by start, while Task is launched by the baby being put down.
    platform::Sequence Baba();
    platform::Sequence Task();

    template <class D>
    static void describe(D& d) {
        using L = L4first;
        d.field("Next", &L::Next)
            .field("DoorUnlocked", &L::DoorUnlocked)
            .field("lockeddoor", &L::lockeddoor)
            .field("dummy1", &L::dummy1)
            .field("dummybaby", &L::dummybaby)
            .field("realBaby", &L::realBaby)
            .field("car", &L::car)
            .field("dummybed", &L::dummybed);
    }
};

} // namespace nn::game
