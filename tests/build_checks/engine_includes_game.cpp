// Compiled with the engine layer's include root only: the engine header must be found, the game header not.
#include "platform/core/engine.h"
#include "flow/game_manager.h"
