#pragma once

// The physics world's own parts, shared by its files and by nothing else: physics.cpp (the world's
// settings and the physics components), physics_sync.cpp (following the scene), physics_shapes.cpp
// (collision shapes from colliders), physics_contacts.cpp (the step, trigger and collision notices) and
// physics_queries.cpp (rays, sweeps, overlaps).

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/core/engine.h"
#include "platform/core/render_components.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"

namespace nn::platform {

class ModelLibrary;
struct ModelMesh;

namespace physics_detail {

inline btVector3 bt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion bt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Vec3 gl(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline Quat gl(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

inline bool isUnder(const SceneObject* object, const SceneObject* root) {
    for (const SceneObject* a = object; a; a = a->parent()) {
        if (a == root) return true;
    }
    return false;
}

enum class BodyKind : std::uint8_t { Static, Dynamic, Kinematic, Character };
enum class ClassKind : std::uint8_t {
    Other,
    Box,
    Sphere,
    Capsule,
    Mesh,
    OtherCollider,
    Rigidbody,
    Character,
    Renderer
};

inline bool isCollider(ClassKind k) {
    return k >= ClassKind::Box && k <= ClassKind::OtherCollider;
}

struct Entry;

struct RayNode {
    const btDbvtNode* node;
    float t;
};

struct ColliderRef {
    Collider* collider;
    ClassKind kind;
};

// One collision object in the world: a body's shape, a static collider, or a trigger.
struct Part {
    Entry* entry = nullptr;
    Collider* collider = nullptr;          // the collider it comes from (null: character, none)
    std::vector<Collider*> childColliders; // a compound's children, by child index
    bool trigger = false;
    bool isBody = false;                             // the entry's rigid body
    bool inert = false;                              // a body without solid colliders: moves, touches nothing
    btTransform offset = btTransform::getIdentity(); // from the object's frame
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> children;
    std::unique_ptr<btCollisionObject> object;
    btVector3 lastLinear{0, 0, 0}, lastAngular{0, 0, 0};

    btRigidBody* rigid() const { return btRigidBody::upcast(object.get()); }
};

// One scene object taking part.
struct Entry {
    std::uint32_t id = 0;
    ObjectRef ref;
    std::int64_t instanceId = 0;
    BodyKind kind = BodyKind::Static;
    // Objects of one body (a body and the colliders on its children) share this key; never meet.
    std::int64_t bodyKey = 0;
    bool attached = false; // a static collider under a body: carried, so it counts as a body for triggers
    bool built = false;
    bool dirty = false; // listed to be looked at by the next sync
    std::uint64_t lookedFrame = ~0ull;
    int layer = 0;
    std::size_t componentCount = 0;
    std::uint64_t signature = 0;
    std::uint64_t version = 0;
    Vec3 scale{1};
    std::vector<ColliderRef> colliders;
    Rigidbody* rigidbody = nullptr;
    FirstPersonController* character = nullptr;
    MeshRenderer* mesh = nullptr;
    std::vector<std::unique_ptr<Part>> parts;
    Part* body = nullptr;
    btTransform previous = btTransform::getIdentity(); // kinematic: where the last step left it
    btTransform target = btTransform::getIdentity();   // kinematic: where its object is now

    SceneObject* live() const {
        SceneObject* o = ref.get();
        return o && o->activeInHierarchy() && !o->pendingDestroy() ? o : nullptr;
    }
    bool countsAsBody() const { return kind != BodyKind::Static || attached; }
};

// Bounds are brought up to date for the bodies alone: a static collider or trigger never moves by
// itself, and its bounds are set where it is placed. The library's own pass visits every object.
class BodiesWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void updateAabbs() override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isActive()) updateSingleAabb(body);
        }
    }
};

inline Part* partOf(const btCollisionObject* o) {
    return o ? static_cast<Part*>(o->getUserPointer()) : nullptr;
}

} // namespace physics_detail

// Only the physics world's own files include this header.
using namespace physics_detail;

class RigidBodyWorld final : public PhysicsWorld {
public:
    RigidBodyWorld(Engine& engine, ModelLibrary* models);
    ~RigidBodyWorld() override;

    void setFixedStep(float seconds) override;
    float fixedStep() const override;
    void setMaxSubSteps(int steps) override;
    void setGravity(Vec3 g) override;
    Vec3 gravity() const override;
    void setLayerCollision(int a, int b, bool collide) override;
    void setLayerCollision(std::string_view a, std::string_view b, bool collide) override;
    bool layersCollide(int a, int b) const override;
    std::uint32_t collisionMask(int layer) const override;
    std::uint32_t layerMask(std::initializer_list<std::string_view> names) const override;
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, std::uint32_t layerMask, RaycastHit& hit,
                 QueryOptions options = {}) override;
    bool raycastFromCamera(const SceneObject& camera, float maxDistance, std::uint32_t layerMask,
                           RaycastHit& hit, QueryOptions options = {}) override;
    bool sweepCapsule(float radius, float height, Vec3 from, Vec3 to, std::uint32_t layerMask,
                      const SceneObject* ignore, SweepHit& hit) override;
    Vec3 depenetrateCapsule(float radius, float height, Vec3 centre, std::uint32_t layerMask,
                            const SceneObject* ignore) override;
    std::uint64_t solidChanges() override;
    void track(SceneObject& object) override;
    void syncScene() override;
    void advance(float gameDelta) override;
    Stats stats() const override;
    void objectGoing(SceneObject& object) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

struct RigidBodyWorld::Impl {
    class Filter : public btOverlapFilterCallback {
    public:
        explicit Filter(const Impl& impl) : impl_(impl) {}
        bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
            return impl_.pairAllowed(partOf(static_cast<btCollisionObject*>(a->m_clientObject)),
                                     partOf(static_cast<btCollisionObject*>(b->m_clientObject)));
        }

    private:
        const Impl& impl_;
    };

    // The same rule for the narrow phase and continuous collision; triggers skip it entirely (their
    // overlaps are tested exactly after the step).
    class Dispatcher : public btCollisionDispatcher {
    public:
        Dispatcher(btCollisionConfiguration* config, const Impl& impl)
            : btCollisionDispatcher(config), impl_(impl) {}
        bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
            Part* pa = partOf(a);
            Part* pb = partOf(b);
            if (!pa || !pb || pa->trigger || pb->trigger) return false;
            return impl_.pairAllowed(pa, pb) && btCollisionDispatcher::needsCollision(a, b);
        }

    private:
        const Impl& impl_;
    };

    struct Occupancy {
        std::uint64_t key;
        ObjectRef a, b;
    };
    struct CollisionNotice {
        ObjectRef a, b;
        float speed;
    };

    Engine& engine;
    ModelLibrary* models = nullptr;
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config, *this};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    BodiesWorld world{&dispatcher, &broadphase, &solver, &config};
    Filter filter{*this};

    std::vector<std::unique_ptr<Entry>> entries;
    std::unordered_map<std::int64_t, Entry*> byInstance;
    std::vector<Entry*> movers; // dynamic, kinematic and character entries that are built
    // Entries to look at in the next sync, by instance id: what changed, and the movers.
    std::vector<std::int64_t> dirty, dirtyScratch;
    std::vector<SceneObject*> changed; // taken from the engine's queue
    bool moversDirty = false;
    std::uint32_t nextId = 1;
    int sceneLoads = -1;
    std::uint64_t syncedFrame = ~0ull;
    int lookedAt = 0; // in the frame syncedFrame
    bool rebuildAll = false;
    std::unordered_map<const ComponentClass*, ClassKind> classKinds;
    std::array<std::uint32_t, 32> layerRows;

    double accumulator = 0;
    float step = 1.0f / 60.0f;
    int maxSubSteps = 4;

    std::vector<Occupancy> occupancies; // sorted by key
    std::vector<Occupancy> nowScratch;
    std::vector<std::uint64_t> touching, touchingScratch;
    std::vector<CollisionNotice> collisionNotices;
    std::vector<RayNode> rayStack;
    std::uint64_t solidChanges = 0;

    explicit Impl(Engine& e) : engine(e) {
        layerRows.fill(0xFFFFFFFFu);
        // Deep enough for any tree of the house: a ray in a steady frame does not allocate.
        rayStack.reserve(256);
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        world.getPairCache()->setOverlapFilterCallback(&filter);
        world.setInternalTickCallback(&Impl::preTick, this, true);
        world.setInternalTickCallback(&Impl::postTick, this, false);
    }

    ~Impl() { clearAll(); }

    static std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
        if (a > b) std::swap(a, b);
        return (static_cast<std::uint64_t>(a) << 32) | b;
    }

    bool layersCollide(int a, int b) const {
        if (a < 0 || a >= 32 || b < 0 || b >= 32) return true;
        return (layerRows[static_cast<std::size_t>(a)] >> b) & 1u;
    }

    bool pairAllowed(const Part* a, const Part* b) const {
        if (!a || !b) return false;
        const Entry& ea = *a->entry;
        const Entry& eb = *b->entry;
        if (&ea == &eb || ea.bodyKey == eb.bodyKey) return false;
        if (a->inert || b->inert || !layersCollide(ea.layer, eb.layer)) return false;
        if (a->trigger || b->trigger) return ea.countsAsBody() || eb.countsAsBody();
        // Solid pairs matter only when one side is a dynamic body; characters do their own sweeps.
        return (a->isBody && ea.kind == BodyKind::Dynamic) || (b->isBody && eb.kind == BodyKind::Dynamic);
    }

    // Whether a query may see this collision object.
    bool queryable(const Part* p, std::uint32_t mask, bool triggers, const SceneObject* ignore,
                   const SceneObject* camera) const {
        if (!p || p->inert || (p->trigger && !triggers)) return false;
        const Entry& e = *p->entry;
        if (e.layer >= 0 && e.layer < 32 && !((mask >> e.layer) & 1u)) return false;
        SceneObject* o = e.live();
        if (!o) return false;
        if (p->collider && !p->collider->enabled()) return false;
        if (ignore && isUnder(o, ignore)) return false;
        if (camera && (isUnder(o, camera) || isUnder(camera, o))) return false;
        return true;
    }

    ClassKind kindOf(const Component& c);

    bool relevant(const SceneObject& o);

    Entry* track(SceneObject& o);

    void readComponents(Entry& e, const SceneObject& o);

    std::uint64_t signature(const Entry& e, const SceneObject& o) const;

    static Vec3 lossyScale(const glm::mat4& m);

    static btTransform poseOf(const SceneObject& o, const glm::mat4& world);

    // A body object above this one, if any: its colliders move with it.
    static const SceneObject* bodyAbove(const SceneObject& o);

    static std::unique_ptr<btConvexShape> boxShape(Vec3 size);

    static std::unique_ptr<btConvexShape> capsuleShape(float radius, float height, CapsuleAxis axis);

    static std::unique_ptr<btConvexShape> ellipsoidShape(Vec3 size);

    // The convex hull of a model's distant level of detail, its catalog box filling the unit box of the
    // object's scale (as it is drawn), reduced to a few dozen points.
    static std::unique_ptr<btConvexShape> modelHullShape(const ModelMesh& m, Vec3 s);

    // The collider's convex shape at the object's world scale, and its frame in the object's frame.
    std::unique_ptr<btConvexShape> colliderShape(const Collider& c, Vec3 scale, const MeshRenderer* mesh,
                                                 btTransform& local) const;

    void addToWorld(Part& p);

    // Moves a collision object; a solid one put somewhere else is a change that queries can meet.
    void place(const Part& p, const btTransform& t) {
        btCollisionObject& o = *p.object;
        if (!p.trigger && !(o.getWorldTransform() == t)) ++solidChanges;
        o.setWorldTransform(t);
    }

    std::unique_ptr<Part> staticPart(Entry& e, Collider& c, const btTransform& pose);

    std::unique_ptr<Part> bodyPart(Entry& e, const btTransform& pose);

    static bool senses(const Entry& e);

    void build(Entry& e, SceneObject& o);

    // Sleeping bodies do not notice a static collider going or moving: wake those near it.
    void wakeAround(const btCollisionObject& o);

    void refreshMovers();

    void unbuild(Entry& e);

    void removeEntryAt(std::size_t i);

    void clearAll();

    void fullScan();

    // Places the follower parts (and a static entry's parts) at the object's pose.
    void placeParts(Entry& e, const btTransform& pose);

    void moved(Entry& e, SceneObject& o);

    void markDirty(Entry& e) {
        if (e.dirty) return;
        e.dirty = true;
        dirty.push_back(e.instanceId);
    }

    // Marks the entries of the watched objects in and below each object the engine reports changed.
    void takeChanges();
    void markChanged(SceneObject& o);

    // False when the entry was removed (its object is gone).
    bool syncEntry(Entry& e);

    // Looks at the marked entries only: what changed since the last look, and the bodies. Everything
    // else (the static colliders that stay where they are) is left alone.
    void sync();
    void lookAtMarked();

    static void preTick(btDynamicsWorld* w, btScalar);

    static void postTick(btDynamicsWorld* w, btScalar);

    static btVector3 pointVelocity(const Part& p, const btVector3& at);

    void afterTick();

    // The trigger pairs overlapping now, exactly: the broad phase offers candidates, a fresh test decides
    // (contact caches keep stale points for a while and would report leaving late).
    // Fills the reused scratch list, so a steady frame does not allocate.
    std::vector<Occupancy>& overlapsNow();

    static void deliverCollision(SceneObject& self, SceneObject& other, float speed);

    void advance(float dt);

    void writeBack(Entry& e);

    void deliver(std::vector<Occupancy>& now);

    void notify(const Occupancy& o, bool enter);

    void forgetOccupancies(std::uint32_t id);

    void objectGoing(SceneObject& object);
};

} // namespace nn::platform
