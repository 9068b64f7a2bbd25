#pragma once

#include "platform/core/component.h"

namespace nn::game {

// A lightning flicker, once, the first time its object is switched on.
class Lightrening : public platform::Component {
public:
    NN_FIELDS(Lightrening);
    NN_FIELD(Light1, platform::ObjectRef);

    void start() override;

    platform::Sequence Flicker();

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
