#pragma once

// A small world for the game's tests: the engine world with the game's classes and content, its statics at
// launch state, and the real scene files on request.

#include "support/engine_world.h"

namespace nn::testing {

class TestWorld : public EngineWorld {
public:
    TestWorld();
    ~TestWorld() override;

    // Loads the real scene files under scenes/.
    void useGameScenes();
    // The real scene files, met by a returning player: the brightness checked, the first run's
    // questions (sounds, music, vibration, adverts) answered.
    void useGameScenesAsAReturningPlayer();

protected:
    void prepare(platform::Engine& engine) override;
};

} // namespace nn::testing
