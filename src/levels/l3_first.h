/*
 * A trigger volume that swaps realbaby for dummy1 when the baby is put down and then shows next;
 * each of its two sequences delays one text.
 */
#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

// Night 3, step 1: the baby set down in the washroom tub for its change.
class L3First : public platform::Component, public platform::SingleInstance<L3First> {
public:
    NN_FIELDS(L3First);
    using Object = platform::ObjectRef;

    NN_FIELD(next, Object);
    NN_FIELD(PamperGas, Object);
    NN_FIELD(GasActual, Object);
    // Takes over realbaby's position as realbaby is hidden, so the two are not shown side by side.
    NN_FIELD(dummy1, Object);
    NN_FIELD(realbaby, Object);
    NN_FIELD(dummybaaby, Object);
    NN_FIELD(Feeeder, Object);

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence BabyPamper();
    platform::Sequence EndText();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
