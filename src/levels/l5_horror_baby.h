#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Night 5, steps 4 and 5: walking up to the possessed baby (repeated on every entry until the feeder
// comes), then the feeder brought to it: it glides away, the walls turn back, the closing scene plays.
class L5HorrorBaby : public platform::Component {
public:
    NN_FIELDS(L5HorrorBaby);
    using Object = platform::ObjectRef;

    NN_FIELD(Cuts, Object);
    NN_FIELD(feeder, Object);
    NN_FIELD(dummybABY, Object);

    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Task();
    platform::Sequence L5End();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
