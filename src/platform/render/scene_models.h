#pragma once

// The furniture models a scene names, so they can be made ready before its first frame.

#include <vector>

#include "platform/assets/model_library.h"

namespace nn::platform {

class Engine;

// Every model named by a mesh renderer of the scene, hidden objects too, each once.
std::vector<ModelLibrary::Request> modelRequests(const Engine& engine);

} // namespace nn::platform
