/*
 * Connects the scene's components to a Bullet world. The public calls are thin and work on one
 * shared Impl, which holds the entries, the layer table and the Bullet world; settings are written
 * there, and syncScene and advance pass on to it. From the other side, the component hooks at the
 * end hand their object to track on waking and to objectGoing on destruction.
 */
#include "platform/physics/physics.h"

#include <algorithm>

#include "platform/physics/physics_internal.h"
#include "platform/services/log.h"

namespace nn::platform {

RigidBodyWorld::RigidBodyWorld(Engine& engine, ModelLibrary* models) : impl_(std::make_unique<Impl>(engine)) {
    impl_->models = models;
}

RigidBodyWorld::~RigidBodyWorld() = default;

std::unique_ptr<PhysicsWorld> createPhysicsWorld(Engine& engine, ModelLibrary* models) {
    return std::make_unique<RigidBodyWorld>(engine, models);
}

void RigidBodyWorld::setFixedStep(float seconds) {
    // Zero or negative input becomes 0.0001 seconds, so the step stays positive.
    impl_->step = std::max(seconds, 1e-4f);
}
float RigidBodyWorld::fixedStep() const {
    return impl_->step;
}
void RigidBodyWorld::setMaxSubSteps(int steps) {
    impl_->maxSubSteps = std::max(steps, 1);
}

void RigidBodyWorld::setGravity(Vec3 g) {
    impl_->world.setGravity(bt(g));
    for (Entry* e : impl_->movers) {
        if (!e->body || e->kind != BodyKind::Dynamic) continue;
        btRigidBody* rb = e->body->rigid();
        // Bullet keeps a gravity per body and its world passes a new one only to bodies that are
        // awake, so sleeping ones get it here. Bodies flagged to ignore world gravity keep their
        // own.
        if (!(rb->getFlags() & BT_DISABLE_WORLD_GRAVITY)) rb->setGravity(bt(g));
        // A sleeping body would otherwise hang where it rested under the old gravity.
        rb->activate(true);
    }
}

Vec3 RigidBodyWorld::gravity() const {
    return gl(impl_->world.getGravity());
}

void RigidBodyWorld::setLayerCollision(int a, int b, bool collide) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
    auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
    if (collide) {
        // Both rows change so the table stays symmetric: for layers 3 and 5, row 3 gets bit 5 and
        // row 5 gets bit 3.
        impl_->layerRows[ua] |= 1u << b;
        impl_->layerRows[ub] |= 1u << a;
    } else {
        impl_->layerRows[ua] &= ~(1u << b);
        impl_->layerRows[ub] &= ~(1u << a);
    }
    // A character standing still skips its sweep while this count is unchanged, so a new layer
    // rule has to raise it.
    ++impl_->solidChanges;
    // Pairs the broad phase already holds were let in under the old rule.
    impl_->rebuildAll = true;
}

void RigidBodyWorld::setLayerCollision(std::string_view a, std::string_view b, bool collide) {
    int ia = impl_->engine.layerIndex(a);
    int ib = impl_->engine.layerIndex(b);
    if (ia < 0 || ib < 0) {
        // When both names are unknown, only the first is reported.
        impl_->engine.log().warning("physics: unknown layer '" + std::string(ia < 0 ? a : b) + "'");
        return;
    }
    setLayerCollision(ia, ib, collide);
}

bool RigidBodyWorld::layersCollide(int a, int b) const {
    return impl_->layersCollide(a, b);
}

std::uint32_t RigidBodyWorld::collisionMask(int layer) const {
    // A layer outside the table is not filtered at all.
    if (layer < 0 || layer >= 32) return kAllLayers;
    return impl_->layerRows[static_cast<std::size_t>(layer)];
}

std::uint32_t RigidBodyWorld::layerMask(std::initializer_list<std::string_view> names) const {
    // Unknown names are skipped, so a list without a known one gives 0. Layers 2 and 4 give 4 + 16
    // = 20.
    std::uint32_t mask = 0;
    for (std::string_view n : names) {
        int i = impl_->engine.layerIndex(n);
        if (i < 0 || i >= 32) {
            impl_->engine.log().warning("physics: unknown layer '" + std::string(n) + "'");
            continue;
        }
        mask |= 1u << i;
    }
    return mask;
}

void RigidBodyWorld::track(SceneObject& object) {
    // Before the first sync or after a scene load the whole scene is read anyway.
    if (impl_->engine.sceneLoads() != impl_->sceneLoads) return;
    impl_->track(object);
}

void RigidBodyWorld::syncScene() {
    impl_->sync();
}

std::uint64_t RigidBodyWorld::solidChanges() {
    return impl_->solidChanges;
}

void RigidBodyWorld::advance(float gameDelta) {
    impl_->advance(gameDelta);
}

PhysicsWorld::Stats RigidBodyWorld::stats() const {
    Stats s;
    for (const auto& e : impl_->entries) {
        if (!e->built) continue;
        ++s.objects;
        if (e->kind == BodyKind::Dynamic) ++s.dynamic;
    }
    s.colliders = impl_->world.getNumCollisionObjects();
    s.occupancies = static_cast<int>(impl_->occupancies.size());
    s.lookedAt = impl_->lookedAt;
    return s;
}

void RigidBodyWorld::objectGoing(SceneObject& object) {
    impl_->objectGoing(object);
}

void Rigidbody::addImpulse(Vec3 impulse) {
    if (isKinematic) return;
    // Only the field changes here. An impulse of 10 on mass 2 adds 5; the floor on mass avoids
    // dividing by zero.
    velocity += impulse / std::max(mass, 1e-3f);
}

void Rigidbody::awake() {
    if (PhysicsWorld* w = engine().physics()) w->track(object());
}

void Rigidbody::onEnable() {
    awake();
}

void Rigidbody::onDestroy() {
    if (PhysicsWorld* w = engine().physics()) w->objectGoing(object());
}

void PhysicsCollider::awake() {
    if (PhysicsWorld* w = engine().physics()) w->track(object());
}

void PhysicsCollider::onEnable() {
    awake();
}

void PhysicsCollider::onDestroy() {
    if (PhysicsWorld* w = engine().physics()) w->objectGoing(object());
}

} // namespace nn::platform
