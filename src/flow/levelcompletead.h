#pragma once

#include "platform/core/component.h"

namespace nn::game {

// On the level-complete panel: the first time the panel is shown in a scene load, asks for an
// interstitial.
class levelcompletead : public platform::Component {
public:
    void start() override;

    template <class D>
    static void describe(D&) {}
};

} // namespace nn::game
