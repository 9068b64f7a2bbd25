// Compiled with the engine layer's include root only: the engine header must be found, the game header not.
// clang-format off
#include "platform/core/engine.h"
#include "flow/game_manager.h"
// clang-format on
