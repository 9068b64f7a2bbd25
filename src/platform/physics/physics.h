#pragma once

// Rigid bodies, colliders, trigger volumes and scene queries, over a physics library kept out of this
// header.
//
// The world follows the scene by itself once the engine owns it:
//   - an object takes part while it is active in the hierarchy and not being destroyed, and each
//     collider while it is enabled; a scene load replaces everything;
//   - an object with colliders and no Rigidbody is static. Static colliders are left alone until
//     something about them changes: the world watches their objects (SceneObject::setWatched), and a
//     move of the object or of one above it (a door turned by a tween or by code), a new parent or
//     layer, a collider or body switched on or off, added or removed, has it look at that object
//     again. Bodies are looked at every frame. A collider's fields changed by code on a static object
//     that does not move are seen at its next change, or at once after track(object);
//   - a kinematic Rigidbody follows its object; a dynamic one writes its pose back after each step, and
//     moving its object by code teleports it;
//   - objects come from scene loads and from the physics components waking (Rigidbody, the colliders
//     below, FirstPersonController). A plain BoxCollider added by code at run time to an object that
//     had no collider needs track(object), which also has an object already taken in looked at again.
//
// Trigger notices follow the usual rule: between a trigger collider and any other collider, when at
// least one of the two objects is a body (it has a Rigidbody or a FirstPersonController, or a parent
// with one). Both objects hear of it, once per pair of objects however many colliders overlap.
// A leave comes when the pair stops overlapping, when either collider is disabled, or when either object
// is hidden or destroyed; for an object destroyed after the physics phase the volume hears of it at once,
// while the object still exists.

#include <memory>

#include "platform/core/physics_world.h"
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
    NN_FIELDS(SphereCollider);
    NN_FIELD(center, Vec3){0};
    NN_FIELD(radius, float) = 0.5f; // times the largest axis of the object's world scale

    template <class D>
    static void describe(D& d) {
        d.template inherit<Collider>();
        describeFields<NnSelf>(d);
    }
};

enum class CapsuleAxis { X, Y, Z };

class CapsuleCollider : public PhysicsCollider {
public:
    NN_FIELDS(CapsuleCollider);
    NN_FIELD(center, Vec3){0};
    NN_FIELD(radius, float) = 0.5f;
    NN_FIELD(height, float) = 2; // end to end, caps included
    CapsuleAxis axis = CapsuleAxis::Y;

    template <class D>
    static void describe(D& d) {
        d.template inherit<Collider>();
        describeFields<NnSelf>(d);
        d.enumField("axis", &CapsuleCollider::axis, {"x", "y", "z"});
    }
};

// The convex shape of the object's MeshRenderer (box, plane, sphere, cylinder, capsule at the object's
// scale; the convex hull of its model where the world has the model); a box of the object's scale for
// a composed prop or when there is no renderer.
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
    NN_FIELDS(Rigidbody);
    NN_FIELD(mass, float) = 1;
    NN_FIELD(isKinematic, bool) = false;
    NN_FIELD(useGravity, bool) = true;
    NN_FIELD(velocity, Vec3){0}; // metres per second; kept up to date after each step, and may be written
    NN_FIELD(angularVelocity, Vec3){0}; // radians per second, world axes
    NN_FIELD(drag, float) = 0;          // velocity lost per second, as a rate: v' = -drag v
    NN_FIELD(angularDrag, float) = 0.05f;

    // Changes the velocity at once by impulse / mass (newton seconds); the body feels it at the next step.
    void addImpulse(Vec3 impulse);
    void setVelocity(Vec3 v) { velocity = v; }

    void awake() override;
    void onEnable() override;
    void onDestroy() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }

private:
    friend class RigidBodyWorld;
    // What the world last wrote: a difference means the game set the velocity.
    Vec3 writtenVelocity_{0};
    Vec3 writtenAngularVelocity_{0};
};

class ModelLibrary;

// The world of rigid bodies, colliders and trigger volumes, ready to be handed to the engine:
//   engine.setPhysics(createPhysicsWorld(engine));
// Mesh colliders of renderers with a model take its hull from models, which must outlive the world.
std::unique_ptr<PhysicsWorld> createPhysicsWorld(Engine& engine, ModelLibrary* models = nullptr);

} // namespace nn::platform
