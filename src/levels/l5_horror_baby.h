#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 5, steps 4 and 5: walking up to the possessed baby (repeated on every entry until the feeder
// comes), then the feeder brought to it: it glides away, the walls turn back, the closing scene plays.
class L5HorrorBaby : public platform::Component {
public:
    using Object = platform::ObjectRef;

    Object Cuts;
    Object feeder;
    Object dummybABY;

    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Task();
    platform::Sequence L5End();

    template <class D>
    static void describe(D& d) {
        using L = L5HorrorBaby;
        d.field("Cuts", &L::Cuts).field("feeder", &L::feeder).field("dummybABY", &L::dummybABY);
    }
};

} // namespace nn::game
