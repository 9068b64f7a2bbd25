/*
 * Declares a trigger step that holds references to the objects it shows, hides and swaps. Its
 * start and trigger handlers each launch one timed sequence.
 */
#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 3, step 1: the baby set down in the washroom tub for its change.
class L3First : public platform::Component, public platform::SingleInstance<L3First> {
public:
    using Object = platform::ObjectRef;

    Object next;
    Object PamperGas;
    Object GasActual;
    Object dummy1;
    // Gives dummy1 its position when the baby is put down, and is hidden in the same call.
    Object realbaby;
    Object dummybaaby;
    Object Feeeder;

    // Claims the shared instance, through which other code can reach this step.
    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence BabyPamper();
    platform::Sequence EndText();

    template <class D>
    static void describe(D& d) {
        using L = L3First;
        // The names repeat the members' odd spellings; data that uses them has to match letter for
        // letter.
        d.field("next", &L::next)
            .field("PamperGas", &L::PamperGas)
            .field("GasActual", &L::GasActual)
            .field("dummy1", &L::dummy1)
            .field("realbaby", &L::realbaby)
            .field("dummybaaby", &L::dummybaaby)
            .field("Feeeder", &L::Feeeder);
    }
};

} // namespace nn::game
