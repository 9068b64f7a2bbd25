/*
 * Steps a ParticleSimulation at 60 frames a second on a clock the fixture owns, and checks the
 * bats swarm from circling to its end. The effect's definition comes from the engine's registry,
 * so the expected count and radii follow the game's own values.
 */
#include "scenery/effects.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/particles.h"
#include "platform/core/world_components.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using namespace nn::platform;

// The game's effects advanced by hand, with no renderer: one emitter at the origin.
class EffectsTest : public ::testing::Test {
protected:
    ParticleSystem& system(const std::string& effect) {
        SceneObject* o = world.engine().createObject("Fx");
        auto* ps = o->add<ParticleSystem>();
        ps->effect = effect;
        ps->play();
        return *ps;
    }
    // The clock carries on between calls, so successive runs add up. The 1e-9 margin stops
    // rounding in the summed sixtieths from adding a frame.
    void run(ParticleSystem& ps, double seconds) {
        for (double end = now + seconds; now < end - 1e-9;) {
            now += 1.0 / 60.0;
            sim.advance(now, effects, {{&ps, Vec3(0)}});
        }
    }
    std::size_t live() const { return sim.emitting().empty() ? 0 : sim.emitting()[0]->particles.size(); }

    nn::testing::TestWorld world;
    ParticleEffects effects;
    ParticleSimulation sim;
    double now = 0;
};

// The game's own bats, as registered at start-up.
TEST_F(EffectsTest, ASwarmCirclesItsEmitterThenFliesOffAndIsGone) {
    const ParticleEffect* bats = world.engine().particleEffects().find("bats");
    ASSERT_NE(bats, nullptr);
    effects.add("bats", *bats);
    ParticleSystem& ps = system("bats");
    run(ps, 3);
    ASSERT_EQ(live(), static_cast<std::size_t>(bats->swarmCount));
    for (const Particle& p : sim.emitting()[0]->particles) {
        // Distance from the emitter's vertical axis, height left out; swarmRadius holds the least
        // and greatest in x and y.
        const float across = std::hypot(p.pos.x, p.pos.z);
        EXPECT_GE(across, bats->swarmRadius.x - 1e-4f);
        EXPECT_LE(across, bats->swarmRadius.y + 1e-4f);
    }
    ps.stop();
    // The whole swarm is still there 1.4 s after the stop and gone by 1.6 s, so a changed
    // departure time must stay between the two.
    run(ps, 1.4);
    EXPECT_EQ(live(), static_cast<std::size_t>(bats->swarmCount)) << "still flying off";
    run(ps, 0.2);
    EXPECT_EQ(live(), 0u);
}

} // namespace
} // namespace nn::game
