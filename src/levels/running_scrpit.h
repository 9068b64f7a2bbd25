#pragma once

#include "platform/core/component.h"

namespace nn::game {

// Running footsteps, once, when the player walks through; on the last night the dishes clatter too.
class RunningScrpit : public platform::Component {
public:
    void onTriggerEnter(platform::SceneObject& other) override;
};

} // namespace nn::game
