#pragma once

// Rigid bodies, colliders, trigger volumes and scene queries, over a physics library kept out of this
// header.
//
// The world follows the scene by itself once attached to an engine:
//   - an object takes part while it is active in the hierarchy and not being destroyed, and each
//     collider while it is enabled; a scene load replaces everything;
//   - an object with colliders and no Rigidbody is static. Static colliders are not re-read every step:
//     each step compares the object's transformVersion() with the one last seen, so a door moved by a
//     tween or by code is still followed, at the cost of one walk up the parents per object;
//   - a kinematic Rigidbody follows its object; a dynamic one writes its pose back after each step, and
//     moving its object by code teleports it;
//   - objects come from scene loads and from the physics components waking (Rigidbody, the colliders
//     below, FirstPersonController). A plain BoxCollider added by code at run time to an object that
//     had no collider needs track(object).
//
// Trigger notices follow the usual rule: between a trigger collider and any other collider, when at
// least one of the two objects is a body (it has a Rigidbody or a FirstPersonController, or a parent
// with one). Both objects hear of it, once per pair of objects however many colliders overlap.
// A leave comes when the pair stops overlapping, when either collider is disabled, or when either object
// is hidden or destroyed; for an object destroyed after the physics phase the volume hears of it at once,
// while the object still exists.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "platform/core/world_components.h"

namespace nn::platform {

class Engine;
class SceneObject;

// The colliders below make themselves known to the world when they wake (a BoxCollider cannot).
class PhysicsCollider : public Collider {
public:
    void awake() override;
    void onEnable() override;
    void onDestroy() override;
};

class SphereCollider : public PhysicsCollider {
public:
    Vec3 center{0};
    float radius = 0.5f; // times the largest axis of the object's world scale

    template <class D>
    static void describe(D& d) {
        d.template inherit<Collider>()
            .field("center", &SphereCollider::center)
            .field("radius", &SphereCollider::radius);
    }
};

enum class CapsuleAxis { X, Y, Z };

class CapsuleCollider : public PhysicsCollider {
public:
    Vec3 center{0};
    float radius = 0.5f;
    float height = 2; // end to end, caps included
    CapsuleAxis axis = CapsuleAxis::Y;

    template <class D>
    static void describe(D& d) {
        d.template inherit<Collider>()
            .field("center", &CapsuleCollider::center)
            .field("radius", &CapsuleCollider::radius)
            .field("height", &CapsuleCollider::height)
            .enumField("axis", &CapsuleCollider::axis, {"x", "y", "z"});
    }
};

// The convex shape of the object's MeshRenderer (box, plane, sphere, cylinder, capsule at the object's
// scale); a box of the object's scale for a composed prop or when there is no renderer.
class MeshCollider : public PhysicsCollider {
public:
    template <class D>
    static void describe(D& d) {
        d.template inherit<Collider>();
    }
};

// Makes its object a body: dynamic (moved by gravity and contacts) or kinematic (moved by code, pushing
// dynamic bodies). Uses the colliders on its own object.
class Rigidbody : public Component {
public:
    float mass = 1;
    bool isKinematic = false;
    bool useGravity = true;
    Vec3 velocity{0};        // metres per second; kept up to date after each step, and may be written
    Vec3 angularVelocity{0}; // radians per second, world axes
    float drag = 0;          // velocity lost per second, as a rate: v' = -drag v
    float angularDrag = 0.05f;

    // Changes the velocity at once by impulse / mass (newton seconds); the body feels it at the next step.
    void addImpulse(Vec3 impulse);
    void setVelocity(Vec3 v) { velocity = v; }

    void awake() override;
    void onEnable() override;
    void onDestroy() override;

    template <class D>
    static void describe(D& d) {
        d.field("mass", &Rigidbody::mass)
            .field("isKinematic", &Rigidbody::isKinematic)
            .field("useGravity", &Rigidbody::useGravity)
            .field("velocity", &Rigidbody::velocity)
            .field("angularVelocity", &Rigidbody::angularVelocity)
            .field("drag", &Rigidbody::drag)
            .field("angularDrag", &Rigidbody::angularDrag);
    }

private:
    friend class PhysicsWorld;
    // What the world last wrote: a difference means the game set the velocity.
    Vec3 writtenVelocity_{0};
    Vec3 writtenAngularVelocity_{0};
};

struct RaycastHit {
    SceneObject* object = nullptr;
    Collider* collider = nullptr; // null for a character's capsule
    float distance = 0;
    Vec3 point{0};
    Vec3 normal{0};
};

struct QueryOptions {
    bool hitTriggers = false;
    // Leaves out this object and everything under it (the caster's own body, what it carries).
    const SceneObject* ignore = nullptr;
};

struct SweepHit {
    SceneObject* object = nullptr;
    float fraction = 1; // of the way from start to end
    Vec3 point{0};
    Vec3 normal{0};
};

class PhysicsWorld {
public:
    static constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

    // Installs the world on the engine (once; later calls return the same world). It lives as long as the
    // engine, steps in the physics phase of each frame and keeps itself in sync with the scene.
    static PhysicsWorld& attach(Engine& engine);
    // The world attached to this engine, or null.
    static PhysicsWorld* find(const Engine& engine);

    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    Engine& engine() const;

    // Fixed steps of game time; a frame runs at most maxSubSteps of them and drops the rest, so a long
    // hitch slows the world down rather than making the next frames longer still.
    void setFixedStep(float seconds);
    float fixedStep() const;
    void setMaxSubSteps(int steps);
    void setGravity(Vec3 g);
    Vec3 gravity() const;

    // Which layers collide (and meet in trigger volumes): all of them unless switched off here, e.g. from
    // build.json's "ignoreCollisions": [["Player", "Trigger"], ...]. Unknown names are logged and ignored.
    void setLayerCollision(int a, int b, bool collide);
    void setLayerCollision(std::string_view a, std::string_view b, bool collide);
    bool layersCollide(int a, int b) const;
    // The layers the given layer collides with, as a mask for queries.
    std::uint32_t collisionMask(int layer) const;
    // A mask of the named layers; unknown names are logged and left out.
    std::uint32_t layerMask(std::initializer_list<std::string_view> names) const;

    // The nearest collider the ray meets within maxDistance, on a layer in layerMask. Triggers only when
    // asked. Sees the world as of the last step or query, less anything hidden or destroyed since.
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, std::uint32_t layerMask, RaycastHit& hit,
                 QueryOptions options = {});
    // Through the centre of the view (along the camera object's +Z), from the camera's position. Leaves
    // out the camera object, its parents and its children (the player's own body, a carried item).
    bool raycastFromCamera(const SceneObject& camera, float maxDistance, std::uint32_t layerMask,
                           RaycastHit& hit, QueryOptions options = {});

    // An upright capsule (radius, end-to-end height) swept between two centre points against solid
    // colliders; hits on surfaces it moves away from are left out, so a capsule touching a wall can leave.
    bool sweepCapsule(float radius, float height, Vec3 from, Vec3 to, std::uint32_t layerMask,
                      const SceneObject* ignore, SweepHit& hit);
    // How far to move an upright capsule at this centre to get it out of the solid colliders it overlaps
    // (zero when it is clear).
    Vec3 depenetrateCapsule(float radius, float height, Vec3 centre, std::uint32_t layerMask,
                            const SceneObject* ignore);

    // Takes in an object the world would not find by itself (see the top of this file).
    void track(SceneObject& object);
    // Brings the world up to date with the scene now; each step does it first. Cheap when nothing moved.
    void syncScene();
    // One frame's worth of game time: the fixed steps, then the collision and trigger notices.
    void advance(float gameDelta);

    struct Stats {
        int objects = 0;     // scene objects taking part
        int colliders = 0;   // collision objects in the world
        int dynamic = 0;     // dynamic bodies, awake or not
        int occupancies = 0; // trigger pairs overlapping now
    };
    Stats stats() const;

    // For physics components: their object is being freed. A destroyed object's leaves are told now.
    void objectGoing(SceneObject& object);

    struct Impl;

private:
    explicit PhysicsWorld(Engine& engine);
    std::unique_ptr<Impl> impl_;
};

} // namespace nn::platform
