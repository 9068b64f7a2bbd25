#pragma once

#include "platform/core/component.h"

namespace nn::game {

// A shock sting, once, when the player walks through.
class L2Sound : public platform::Component {
public:
    void onTriggerEnter(platform::SceneObject& other) override;
};

} // namespace nn::game
