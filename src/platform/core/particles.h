#pragma once

// Particle effects: what a ParticleSystem's effect name means (the game registers its own effects at
// start-up), and the integrator that moves the particles in the engine's game time. A renderer advances
// the particles once for each frame it draws and draws what appearance() gives; headless runs never pay
// for them, and tests advance them by hand.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/named_library.h"
#include "platform/core/types.h"

namespace nn::platform {

class ParticleSystem;

// How the shaders draw one particle.
enum class ParticleLook { Soft, Drop, Bat };

enum class ParticleMotion {
    Stream, // spawned at a rate near the emitter, then falling or rising on their own
    Swarm   // a fixed flock circling the emitter; when it stops, the flock flies off outwards
};

enum class ParticleFade {
    None,   // its colour all its life
    Tail,   // full until the last fifth of its life
    InOut,  // rises and falls with the sine of its age
    Cooling // from hotColour to coolColour, dimming as it goes (additive flames)
};

// The defaults are a faint, slow mote of dust: what an unknown effect name shows.
struct ParticleEffect {
    ParticleMotion motion = ParticleMotion::Stream;
    ParticleLook look = ParticleLook::Soft;
    ParticleFade fade = ParticleFade::InOut;
    bool additive = false;
    float rate = 3;                             // per second, for a stream
    float life = 4;                             // seconds, for a stream; each particle gets 70-100% of it
    float size = 0.015f;                        // metres; each particle gets 70-130% (a bat 80-120%)
    float gravity = 0.02f;                      // m/s^2 along y, negative pulls down
    glm::vec4 colour{0.7f, 0.7f, 0.65f, 0.25f}; // rgb may go above one for light
    glm::vec4 hotColour{0}, coolColour{0};      // for ParticleFade::Cooling (rgb)
    float spawnRadius = 0.03f;                  // half the side of the box they start in
    Vec3 velocity{0, 0, 0};                     // at spawn, plus a random horizontal spread
    float spread = 0.05f;                       // metres per second, either way along x and z
    float wander = 0;                           // random horizontal push, m/s^2 either way
    float growth = 0;                           // size gained over a life, as a share of the size
    float aspect = 1;                           // height over width
    // A swarm: how many, and the range of their circles (metres) and angular speeds (radians/s).
    int swarmCount = 7;
    Vec2 swarmRadius{0.7f, 1.8f};
    Vec2 swarmSpeed{1.2f, 2.4f};
};

using ParticleEffects = NamedLibrary<ParticleEffect>;

struct Particle {
    Vec3 pos{0};
    Vec3 vel{0}; // a swarm's bat keeps its circle here: x radius, y angular speed
    float age = 0;
    float life = 0;
    float size = 0;
    float phase = 0;
};

// What a particle looks like now: colour (alpha included) and its billboard's half extents.
struct ParticleAppearance {
    glm::vec4 colour{1};
    float halfWidth = 0, halfHeight = 0;
};
ParticleAppearance appearance(const ParticleEffect& effect, const Particle& particle);

// The particles of every emitting ParticleSystem, kept from frame to frame.
class ParticleSimulation {
public:
    static constexpr int kMaxPerSystem = 256;

    struct Source {
        const ParticleSystem* system;
        Vec3 position; // world
    };
    struct Emitter {
        const ParticleSystem* system = nullptr;
        std::uint64_t serial = 0;
        const ParticleEffect* effect = nullptr;
        std::vector<Particle> particles;
        float spawnCarry = 0;
        std::uint32_t rng = 1;
        double lastTime = 0;
        std::uint64_t seenRound = 0;
    };

    // Moves every source's particles on to game time now (by at most 0.1 s a call) and spawns while its
    // system plays. A system missing from one call's sources loses its particles.
    void advance(double now, const ParticleEffects& effects, const std::vector<Source>& sources);
    // The sources of the last call, in their order.
    const std::vector<const Emitter*>& emitting() const { return emitting_; }

private:
    std::vector<Emitter> emitters_;
    std::vector<std::size_t> order_;
    std::vector<const Emitter*> emitting_;
    std::uint64_t round_ = 0;
    ParticleEffect fallback_;
};

} // namespace nn::platform
