#pragma once

#include "platform/core/component.h"

namespace nn::game {

// A lightning flicker, once, the first time its object is switched on.
class Lightrening : public platform::Component {
public:
    platform::ObjectRef Light1;

    void start() override;

    platform::Sequence Flicker();

    template <class D>
    static void describe(D& d) {
        d.field("Light1", &Lightrening::Light1);
    }
};

} // namespace nn::game
