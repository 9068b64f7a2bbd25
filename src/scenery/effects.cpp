/*
 * Registers the game's named particle effects, each built from a default ParticleEffect, or from a
 * copy of another effect, by overriding only the fields that differ and then adding it under its
 * string name.
 */
#include "scenery/effects.h"

#include "platform/core/particles.h"

namespace nn::game {

using platform::ParticleEffect;
using platform::ParticleFade;
using platform::ParticleLook;
using platform::ParticleMotion;

void registerEffects(platform::ParticleEffects& effects) {
    // The feeder's drip.
    ParticleEffect milk;
    milk.look = ParticleLook::Drop;
    milk.fade = ParticleFade::Tail;
    milk.rate = 10;
    milk.life = 1.4f;
    milk.size = 0.035f;
    milk.gravity = -3.5f;
    milk.colour = {0.95f, 0.95f, 0.9f, 0.95f};
    milk.velocity = {0, -0.2f, 0};
    milk.spread = 0.03f;
    milk.aspect = 1.4f;
    effects.add("milk", milk);

    ParticleEffect fire;
    fire.fade = ParticleFade::Cooling;
    fire.additive = true;
    fire.rate = 45;
    fire.life = 0.7f;
    fire.size = 0.18f;
    // Positive here, and the starting velocity points up, so flames rise where the milk, negative
    // in both, falls.
    fire.gravity = 0.6f;
    fire.colour = {2.2f, 1.1f, 0.3f, 1};
    fire.hotColour = {2.4f, 1.5f, 0.5f, 1};
    // From hot to cool, green drops from 1.5 to 0.3 while red only drops from 2.4 to 1.4, which
    // turns the flame redder.
    fire.coolColour = {1.4f, 0.3f, 0.05f, 1};
    fire.spawnRadius = 0.08f;
    fire.velocity = {0, 0.7f, 0};
    fire.spread = 0.1f;
    fire.wander = 0.6f;
    fire.growth = -0.6f;
    effects.add("fire", fire);

    // Slow green clouds that spread as they rise.
    ParticleEffect gas;
    gas.rate = 8;
    gas.life = 4;
    gas.size = 0.25f;
    gas.gravity = 0.03f;
    gas.colour = {0.35f, 0.8f, 0.25f, 0.16f};
    gas.spawnRadius = 0.2f;
    gas.velocity = {0, 0.1f, 0};
    gas.spread = 0.25f;
    gas.wander = 0.6f;
    gas.growth = 2.6f;
    effects.add("gas", gas);

    // A foul gas that crawls low round the crib: dark, so that the text drawn over it stays readable,
    // and it stays a thing in the room rather than a fog round the eyes.
    ParticleEffect foulGas;
    foulGas.rate = 14;
    foulGas.life = 5;
    foulGas.size = 0.3f;
    foulGas.gravity = -0.015f;
    foulGas.colour = {0.12f, 0.32f, 0.08f, 0.3f};
    foulGas.spawnRadius = 0.25f;
    foulGas.velocity = {0, 0.04f, 0};
    foulGas.spread = 0.3f;
    foulGas.wander = 0.35f;
    foulGas.growth = 1.2f;
    effects.add("foul_gas", foulGas);

    ParticleEffect bats;
    bats.motion = ParticleMotion::Swarm;
    bats.look = ParticleLook::Bat;
    bats.fade = ParticleFade::None;
    bats.size = 0.22f;
    bats.gravity = 0;
    bats.colour = {0.006f, 0.005f, 0.007f, 1};
    bats.aspect = 0.6f;
    bats.swarmCount = 7;
    bats.swarmRadius = {0.7f, 1.8f};
    bats.swarmSpeed = {1.2f, 2.4f};
    effects.add("bats", bats);

    // Copies milk's drop look, tail fade, starting velocity, spread and aspect, so changing any of
    // those on milk changes the water too.
    ParticleEffect drops = milk;
    drops.rate = 14;
    drops.life = 1.0f;
    drops.size = 0.025f;
    drops.gravity = -9.8f;
    drops.colour = {0.5f, 0.7f, 1.0f, 0.75f};
    effects.add("water_drops", drops);

    // Uses the defaults untouched, so editing ParticleEffect's default values changes dust
    // directly, along with whatever fields the other effects leave unset.
    effects.add("dust", ParticleEffect{});
}

} // namespace nn::game
