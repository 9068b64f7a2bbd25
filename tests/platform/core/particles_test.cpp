/*
 * Steps the particle simulation by hand and checks how many particles are live, how old they are
 * and which effect they use. A test gets a playing system from the fixture, advances the
 * simulation with a list of emitters and reads the result back through emitting(). The fixture's
 * clock is shared by the helpers and the tests, so a test that moves it by itself must go on from
 * the same value.
 */
#include "platform/core/particles.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/world_components.h"
#include "support/engine_world.h"

namespace nn::platform {
namespace {

// Particles advanced by hand, with no renderer: one emitter at the origin.
class ParticlesTest : public ::testing::Test {
protected:
    ParticleSystem& system(const std::string& effect) {
        SceneObject* o = world.engine().createObject("Fx");
        auto* ps = o->add<ParticleSystem>();
        ps->effect = effect;
        ps->play();
        return *ps;
    }
    // Advances every 1/60 s from the current time for this long.
    void run(ParticleSystem& ps, double seconds) {
        // The 1e-9 margin absorbs rounding in the summed steps: without it, 2 seconds could take
        // 121 steps instead of 120.
        for (double end = now + seconds; now < end - 1e-9;) {
            now += 1.0 / 60.0;
            sim.advance(now, effects, {{&ps, Vec3(0)}});
        }
    }
    // A playing system of an effect that spawns rate particles a second, each living longer than a test.
    ParticleSystem& stream(float rate) {
        ParticleEffect fx;
        fx.rate = rate;
        fx.life = 100;
        effects.add("stream", fx);
        return system("stream");
    }
    std::size_t live() const { return sim.emitting().empty() ? 0 : sim.emitting()[0]->particles.size(); }

    nn::testing::EngineWorld world;
    ParticleEffects effects;
    ParticleSimulation sim;
    double now = 0;
};

TEST_F(ParticlesTest, AStreamSpawnsAtItsRateUntilItsSystemStops) {
    ParticleSystem& ps = stream(10);
    run(ps, 2);
    EXPECT_NEAR(static_cast<double>(live()), 20, 1);
    ps.stop();
    run(ps, 2);
    EXPECT_NEAR(static_cast<double>(live()), 20, 1) << "no new ones, the old ones live on";
}

TEST_F(ParticlesTest, AHitchMovesThemOnATenthOfASecondAtMost) {
    ParticleSystem& ps = stream(100);
    run(ps, 0.5);
    const float ageBefore = sim.emitting()[0]->particles.front().age;
    now += 5;
    sim.advance(now, effects, {{&ps, Vec3(0)}});
    EXPECT_NEAR(sim.emitting()[0]->particles.front().age, ageBefore + 0.1f, 1e-4f);
}

TEST_F(ParticlesTest, ASystemLeftOutOfOneAdvanceStartsAfresh) {
    ParticleSystem& ps = stream(10);
    run(ps, 1);
    ASSERT_GT(live(), 5u);
    sim.advance(now, effects, {});
    EXPECT_TRUE(sim.emitting().empty());
    // One step at 10 a second is owed a sixth of a particle, so a count above 1 would mean that
    // the ten or so from before had survived.
    run(ps, 1.0 / 60.0);
    EXPECT_LE(live(), 1u);
}

TEST_F(ParticlesTest, AnUnknownEffectIsAFaintMote) {
    ParticleSystem& ps = system("no such effect");
    run(ps, 1);
    ASSERT_EQ(sim.emitting().size(), 1u);
    const ParticleEffect& fx = *sim.emitting()[0]->effect;
    EXPECT_EQ(fx.look, ParticleLook::Soft);
    EXPECT_FALSE(fx.additive);
    EXPECT_LT(fx.colour.a, 0.5f);
}

} // namespace
} // namespace nn::platform
