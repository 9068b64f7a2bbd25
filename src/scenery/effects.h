#pragma once

#include "platform/core/particles.h"

namespace nn::game {

// The particle effects the scene files name: "milk", "fire", "gas", "bats", "water_drops", "dust".
void registerEffects(platform::ParticleEffects& effects);

} // namespace nn::game
