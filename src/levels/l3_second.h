#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 3, step 2: the clean diaper flies off through the house in the lightning, and lands where it
// can be caught.
class L3Second : public platform::Component {
public:
    using Object = platform::ObjectRef;

    Object Diaper;
    Object next;
    Object REalDiaper;
    Object Lightening;

    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Fly();

    template <class D>
    static void describe(D& d) {
        using L = L3Second;
        d.field("Diaper", &L::Diaper)
            .field("next", &L::next)
            .field("REalDiaper", &L::REalDiaper)
            .field("Lightening", &L::Lightening);
    }
};

} // namespace nn::game
