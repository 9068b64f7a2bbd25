// A house-sized physics scene: about 400 static boxes over two storeys, the player, ten dynamic bodies and
// thirty trigger volumes. Compare BM_Raycast32 with BM_PhysicsStep: 32 rays should cost at most a tenth of
// a step.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bare_engine.h"
#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/core/render_components.h"
#include "platform/engine_classes.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "platform/services/ads_sdk.h"
#include "platform/services/analytics_sdk.h"
#include "platform/services/device.h"
#include "platform/services/key_value_store.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace {

using namespace nn::platform;
using nn::platform::bench::BareEngine;

class House : public BareEngine {
public:
    House() {
        engine->setLayers({"Default", "TransparentFX", "Ignore Raycast", "Water", "UI", "Player",
                           "Interactable", "Trigger"});
        engine->setPhysics(createPhysicsWorld(*engine));
        physics = engine->physics();
        build();
        // Let the bodies land and the world settle.
        for (int i = 0; i < 240; ++i)
            engine->runFrame(1.0f / 60.0f);
    }

    SceneObject* box(const char* name, Vec3 position, Vec3 size, SceneObject* parent = nullptr) {
        SceneObject* o = engine->createObject(name, parent);
        o->setPosition(position);
        o->setLocalScale(size);
        o->add<MeshRenderer>();
        o->add<BoxCollider>();
        return o;
    }

    void build() {
        SceneObject* house = engine->createObject("House");
        // Two storeys of 20 x 20 m, each a floor, a ceiling and a grid of rooms, plus furniture.
        int statics = 0;
        for (int storey = 0; storey < 2; ++storey) {
            float base = 3.0f * static_cast<float>(storey);
            box("Floor", {10, base - 0.1f, 10}, {20, 0.2f, 20}, house);
            box("Ceiling", {10, base + 2.9f, 10}, {20, 0.2f, 20}, house);
            statics += 2;
            for (int i = 0; i <= 5; ++i) {
                for (int j = 0; j < 5; ++j) {
                    float a = 4.0f * static_cast<float>(i), b = 4.0f * static_cast<float>(j);
                    // Walls along x and z, each in two pieces either side of a doorway.
                    box("Wall", {a, base + 1.4f, b + 0.7f}, {0.15f, 2.8f, 1.4f}, house);
                    box("Wall", {a, base + 1.4f, b + 3.3f}, {0.15f, 2.8f, 1.4f}, house);
                    box("Wall", {b + 0.7f, base + 1.4f, a}, {1.4f, 2.8f, 0.15f}, house);
                    box("Wall", {b + 3.3f, base + 1.4f, a}, {1.4f, 2.8f, 0.15f}, house);
                    statics += 4;
                }
            }
            for (int k = 0; statics < 200 * (storey + 1); ++k, ++statics) {
                float x = 1 + std::fmod(static_cast<float>(k) * 3.7f, 18.0f);
                float z = 1 + std::fmod(static_cast<float>(k) * 5.3f, 18.0f);
                float h = 0.3f + std::fmod(static_cast<float>(k) * 0.37f, 1.2f);
                box("Furniture", {x, base + h / 2, z}, {0.6f, h, 0.5f}, house);
            }
        }
        staticCount = statics;

        SceneObject* player = engine->createObject("Player");
        player->setLayer(engine->layerIndex("Player"));
        player->setPosition({2, 0, 2});
        player->add<FirstPersonController>();
        eyes = engine->createObject("Eyes", player);
        eyes->setLocalPosition({0, 1.6f, 0});
        eyes->add<Camera>();

        for (int i = 0; i < 10; ++i) {
            SceneObject* o = engine->createObject("Toy");
            o->setPosition({2.0f + static_cast<float>(i % 5) * 0.7f, 0.5f, 6.0f + static_cast<float>(i / 5)});
            o->setLocalScale(Vec3(0.3f));
            o->add<BoxCollider>();
            bodies[i] = o->add<Rigidbody>();
        }

        for (int i = 0; i < 30; ++i) {
            SceneObject* o = engine->createObject("Volume");
            o->setLayer(engine->layerIndex("Trigger"));
            o->setPosition({2 + 4.0f * static_cast<float>(i % 5), 1.0f + 3.0f * static_cast<float>(i / 15),
                            2 + 4.0f * static_cast<float>((i / 5) % 3)});
            auto* c = o->add<BoxCollider>();
            c->isTrigger = true;
            c->size = {2, 2, 2};
        }
    }

    PhysicsWorld* physics = nullptr;
    SceneObject* eyes = nullptr;
    Rigidbody* bodies[10] = {};
    int staticCount = 0;
};

House& house() {
    static House h;
    return h;
}

// One fixed step with the bodies asleep on the floor, the usual case.
void BM_PhysicsStep(benchmark::State& state) {
    House& h = house();
    for (auto _ : state)
        h.physics->advance(h.physics->fixedStep());
    state.counters["statics"] = h.staticCount;
    state.counters["colliders"] = h.physics->stats().colliders;
}
BENCHMARK(BM_PhysicsStep);

// The same with every body kept awake and moving.
void BM_PhysicsStepAwake(benchmark::State& state) {
    House& h = house();
    int n = 0;
    for (auto _ : state) {
        if (n++ % 20 == 0) {
            for (Rigidbody* rb : h.bodies)
                rb->addImpulse({0, 1.2f, 0});
        }
        h.physics->advance(h.physics->fixedStep());
    }
}
BENCHMARK(BM_PhysicsStepAwake);

// Thirty-two rays through the view, fanned out, as a frame's worth of interaction and AI queries.
void BM_Raycast32(benchmark::State& state) {
    House& h = house();
    const std::uint32_t mask = h.physics->layerMask({"Default", "Interactable"});
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) {
            float angle = static_cast<float>(i) * 0.19635f; // a full turn in 32
            RaycastHit hit;
            Vec3 dir(std::sin(angle), -0.1f, std::cos(angle));
            hits += h.physics->raycast(h.eyes->position(), dir, 10, mask, hit);
        }
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Raycast32);

// A whole frame with the player walking in circles: the controller's sweeps, the step, the notices.
void BM_FrameWalking(benchmark::State& state) {
    House& h = house();
    h.engine->input().setMove({0, 1});
    for (auto _ : state) {
        h.engine->input().addLook({1.5f, 0});
        h.engine->runFrame(1.0f / 60.0f);
    }
    h.engine->input().setMove({0, 0});
}
BENCHMARK(BM_FrameWalking);

} // namespace
