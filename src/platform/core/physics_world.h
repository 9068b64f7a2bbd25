#pragma once

// What the engine and the game ask of the physics world: the step of each frame, layers, and queries.
// The engine owns one (Engine::setPhysics); platform/physics makes it, over a library kept out of here.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/core/types.h"

namespace nn::platform {

class Collider;
class Engine;
class SceneObject;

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

    PhysicsWorld() = default;
    virtual ~PhysicsWorld() = default;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Fixed steps of game time; a frame runs at most maxSubSteps of them and drops the rest, so a long
    // hitch slows the world down rather than making the next frames longer still.
    virtual void setFixedStep(float seconds) = 0;
    virtual float fixedStep() const = 0;
    virtual void setMaxSubSteps(int steps) = 0;
    virtual void setGravity(Vec3 g) = 0;
    virtual Vec3 gravity() const = 0;

    // Which layers collide (and meet in trigger volumes): all of them unless switched off here, e.g. from
    // build.json's "ignoreCollisions": [["Player", "Trigger"], ...]. Unknown names are logged and ignored.
    virtual void setLayerCollision(int a, int b, bool collide) = 0;
    virtual void setLayerCollision(std::string_view a, std::string_view b, bool collide) = 0;
    virtual bool layersCollide(int a, int b) const = 0;
    // The layers the given layer collides with, as a mask for queries.
    virtual std::uint32_t collisionMask(int layer) const = 0;
    // A mask of the named layers; unknown names are logged and left out.
    virtual std::uint32_t layerMask(std::initializer_list<std::string_view> names) const = 0;

    // The nearest collider the ray meets within maxDistance, on a layer in layerMask. Triggers only when
    // asked. Sees the world as of the last step or query, less anything hidden or destroyed since.
    virtual bool raycast(Vec3 origin, Vec3 direction, float maxDistance, std::uint32_t layerMask,
                         RaycastHit& hit, QueryOptions options = {}) = 0;
    // Through the centre of the view (along the camera object's +Z), from the camera's position. Leaves
    // out the camera object, its parents and its children (the player's own body, a carried item).
    virtual bool raycastFromCamera(const SceneObject& camera, float maxDistance, std::uint32_t layerMask,
                                   RaycastHit& hit, QueryOptions options = {}) = 0;

    // An upright capsule (radius, end-to-end height) swept between two centre points against solid
    // colliders; hits on surfaces it moves away from are left out, so a capsule touching a wall can leave.
    virtual bool sweepCapsule(float radius, float height, Vec3 from, Vec3 to, std::uint32_t layerMask,
                              const SceneObject* ignore, SweepHit& hit) = 0;
    // How far to move an upright capsule at this centre to get it out of the solid colliders it overlaps
    // (zero when it is clear).
    virtual Vec3 depenetrateCapsule(float radius, float height, Vec3 centre, std::uint32_t layerMask,
                                    const SceneObject* ignore) = 0;

    // Counts the changes a sweep or ray could meet: a solid collider placed, moved, taken away or reshaped,
    // a dynamic body awake in a step, a layer pair switched. While the count stays, the same query gives
    // the same answer, so a body standing still need not look again. A world that does not count says
    // every time that something changed.
    virtual std::uint64_t solidChanges() { return ++uncounted_; }

    // Takes in an object the world would not find by itself (a collider added by code at run time), or
    // has it look again at one it has (its colliders' fields changed by code).
    virtual void track(SceneObject& object) = 0;
    // Brings the world up to date with the scene now, looking only at what changed since; each step
    // does it first.
    virtual void syncScene() = 0;
    // One frame's worth of game time: the fixed steps, then the collision and trigger notices. The
    // engine calls it in the physics step of its frame.
    virtual void advance(float gameDelta) = 0;

    struct Stats {
        int objects = 0;     // scene objects taking part
        int colliders = 0;   // collision objects in the world
        int dynamic = 0;     // dynamic bodies, awake or not
        int occupancies = 0; // trigger pairs overlapping now
        int lookedAt = 0;    // objects looked at in the last frame that synced (the bodies, what changed)
    };
    virtual Stats stats() const = 0;

    // For physics components: their object is being freed. A destroyed object's leaves are told now.
    virtual void objectGoing(SceneObject& object) = 0;

private:
    std::uint64_t uncounted_ = 0;
};

} // namespace nn::platform
