/*
 * Simulates particles for the systems passed to advance, keeping one emitter per system between
 * calls. Each call ages and moves the particles, drops the expired ones, then spawns new ones
 * while the system plays. Streams integrate a velocity, while swarms work out each position afresh
 * from age and phase. Drawing code can take size and colour from appearance, which changes
 * nothing. The emitter pointers gathered at the end hold until the next advance, which may move or
 * erase emitters.
 */
#include "platform/core/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/core/world_components.h"

namespace nn::platform {

namespace {

constexpr float kPi = 3.14159265358979f;
// A swarm flies off over this long once its system stops.
constexpr float kLeaveSeconds = 1.5f;
// A life longer than this never ends: a swarm's bats live until their system stops.
constexpr float kEndless = 1e8f;
constexpr float kSwarmLife = 1e9f;

// A xorshift step. A state of zero would stay zero, so seeds must be nonzero.
std::uint32_t nextRandom(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
float random01(std::uint32_t& state) {
    // The top 24 bits divided by 2^24 fit a float exactly and give 0 up to, but not including, 1.
    return static_cast<float>(nextRandom(state) >> 8) * (1.0f / 16777216.0f);
}
float randomRange(std::uint32_t& state, float lo, float hi) {
    return lo + (hi - lo) * random01(state);
}

// For a swarm, vel is no velocity: x holds the circling radius and y the angular speed in radians
// per second.
void moveSwarm(ParticleSimulation::Emitter& e, Vec3 origin, bool playing) {
    for (Particle& p : e.particles) {
        // Gives an endless particle a finite life once the system stops. Stopped at age 10, it
        // ends at 11.5, and at age 11 its radius has grown by 3. A finite life also keeps this
        // from being set twice.
        if (!playing && p.life > kEndless) p.life = p.age + kLeaveSeconds;
        bool leaving = p.life < kEndless;
        float radius = p.vel.x + (leaving ? (p.age - (p.life - kLeaveSeconds)) * 3.0f : 0.0f);
        float angle = p.phase + p.age * p.vel.y;
        p.pos =
            origin + Vec3(std::cos(angle) * radius,
                          0.4f + 0.3f * std::sin(p.age * 1.3f + p.phase) + (leaving ? radius - p.vel.x : 0),
                          std::sin(angle) * radius);
    }
}

void spawnSwarm(ParticleSimulation::Emitter& e, const ParticleEffect& fx, Vec3 origin) {
    while (static_cast<int>(e.particles.size()) < fx.swarmCount) {
        Particle p{origin,
                   {randomRange(e.rng, fx.swarmRadius.x, fx.swarmRadius.y),
                    randomRange(e.rng, fx.swarmSpeed.x, fx.swarmSpeed.y), 0},
                   0,
                   kSwarmLife,
                   fx.size * randomRange(e.rng, 0.8f, 1.2f),
                   randomRange(e.rng, 0, 2 * kPi)};
        // About half the swarm circles the other way.
        if (nextRandom(e.rng) & 1) p.vel.y = -p.vel.y;
        e.particles.push_back(p);
    }
}

void moveStream(ParticleSimulation::Emitter& e, const ParticleEffect& fx, float dt) {
    for (Particle& p : e.particles) {
        p.vel.y += fx.gravity * dt;
        if (fx.wander > 0) {
            p.vel.x += randomRange(e.rng, -fx.wander, fx.wander) * dt;
            p.vel.z += randomRange(e.rng, -fx.wander, fx.wander) * dt;
        }
        p.pos += p.vel * dt;
    }
}

void spawnStream(ParticleSimulation::Emitter& e, const ParticleEffect& fx, Vec3 origin, float dt) {
    // Carries fractions of a particle between calls: a rate of 20 with steps of 0.02 s adds 0.4
    // each time, so the third call reaches 1.2, spawns one and keeps 0.2.
    e.spawnCarry += fx.rate * dt;
    while (e.spawnCarry >= 1 && static_cast<int>(e.particles.size()) < ParticleSimulation::kMaxPerSystem) {
        e.spawnCarry -= 1;
        Particle p{};
        p.pos =
            origin + Vec3(randomRange(e.rng, -1, 1), randomRange(e.rng, -1, 1), randomRange(e.rng, -1, 1)) *
                         fx.spawnRadius;
        p.life = fx.life * randomRange(e.rng, 0.7f, 1.0f);
        p.size = fx.size * randomRange(e.rng, 0.7f, 1.3f);
        p.phase = random01(e.rng);
        p.vel = {randomRange(e.rng, -fx.spread, fx.spread) + fx.velocity.x, fx.velocity.y,
                 randomRange(e.rng, -fx.spread, fx.spread) + fx.velocity.z};
        e.particles.push_back(p);
    }
    // While the system is full the carry would pile up and come out as a burst once there is room.
    e.spawnCarry = std::min(e.spawnCarry, 1.0f);
}

} // namespace

ParticleAppearance appearance(const ParticleEffect& fx, const Particle& p) {
    // Endless particles stay at t = 0, so they neither fade out nor grow with age.
    float t = p.life < kEndless ? std::clamp(p.age / p.life, 0.0f, 1.0f) : 0.0f;
    ParticleAppearance a;
    a.colour = fx.colour;
    switch (fx.fade) {
    case ParticleFade::None:
        break;
    case ParticleFade::Cooling:
        a.colour =
            glm::vec4(glm::mix(glm::vec3(fx.hotColour), glm::vec3(fx.coolColour), t) * std::sqrt(1 - t), 1);
        break;
    case ParticleFade::InOut:
        // Zero at both ends of the life and full halfway through.
        a.colour.a *= std::sin(kPi * t);
        break;
    case ParticleFade::Tail:
        // Full until t = 0.8, then falling to zero: at t = 0.9 the factor is 0.5.
        a.colour.a *= std::min(1.0f, (1 - t) * 5);
        break;
    }
    float width = p.size * (1 + fx.growth * t);
    a.halfHeight = width * fx.aspect;
    // A bat beats its wings.
    if (fx.look == ParticleLook::Bat) width *= 0.35f + 0.65f * std::abs(std::sin(p.age * 18 + p.phase * 7));
    a.halfWidth = width;
    return a;
}

void ParticleSimulation::advance(double now, const ParticleEffects& effects,
                                 const std::vector<Source>& sources) {
    // What the last call did not see has lost its particles; one seen again starts afresh.
    std::erase_if(emitters_, [&](const Emitter& e) { return e.seenRound != round_; });
    ++round_;
    order_.clear();
    for (const Source& source : sources) {
        const ParticleSystem& ps = *source.system;
        std::size_t at = emitters_.size();
        for (std::size_t i = 0; i < emitters_.size(); ++i) {
            // The serial must match too, so a different system at a reused address does not
            // inherit old particles.
            if (emitters_[i].system == &ps && emitters_[i].serial == ps.serial()) {
                at = i;
                break;
            }
        }
        if (at == emitters_.size()) {
            Emitter& fresh = emitters_.emplace_back();
            fresh.system = &ps;
            fresh.serial = ps.serial();
            // The set low bit keeps the seed from being zero.
            fresh.rng = static_cast<std::uint32_t>(ps.serial() * 2654435761u) | 1u;
            fresh.lastTime = now;
            fresh.particles.reserve(kMaxPerSystem);
        }
        Emitter& e = emitters_[at];
        e.seenRound = round_;
        const ParticleEffect* found = effects.find(ps.effect);
        e.effect = found ? found : &fallback_;
        const ParticleEffect& fx = *e.effect;
        // After a two-second gap the particles move on by 0.1 s only, which avoids one huge step.
        const float dt = static_cast<float>(std::clamp(now - e.lastTime, 0.0, 0.1));
        e.lastTime = now;
        const bool playing = ps.isPlaying();
        for (Particle& p : e.particles)
            p.age += dt;
        if (fx.motion == ParticleMotion::Swarm)
            moveSwarm(e, source.position, playing);
        else
            moveStream(e, fx, dt);
        // Done before spawning, so expired particles make room under the limits.
        std::erase_if(e.particles, [](const Particle& p) { return p.age >= p.life; });
        if (playing) {
            if (fx.motion == ParticleMotion::Swarm)
                spawnSwarm(e, fx, source.position);
            else
                spawnStream(e, fx, source.position, dt);
        } else {
            // A restarted system begins without a leftover fraction.
            e.spawnCarry = 0;
        }
        order_.push_back(at);
    }
    // Pointers are taken only now, since adding an emitter in the loop above may move the others;
    // until here order_ holds indices.
    emitting_.clear();
    for (std::size_t i : order_)
        emitting_.push_back(&emitters_[i]);
}

} // namespace nn::platform
