#include "platform/physics/physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletDynamicsCommon.h>

#include "platform/assets/model_library.h"
#include "platform/core/engine.h"
#include "platform/core/render_components.h"
#include "platform/physics/character.h"
#include "platform/services/log.h"

namespace nn::platform {

namespace {

btVector3 bt(Vec3 v) {
    return {v.x, v.y, v.z};
}
btQuaternion bt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
Vec3 gl(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
Quat gl(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

constexpr float kFriction = 0.6f;
// A new solid contact counts from this depth; it lasts while the contact manifold keeps any point.
constexpr float kTouchDistance = 0.005f;

bool isUnder(const SceneObject* object, const SceneObject* root) {
    for (const SceneObject* a = object; a; a = a->parent()) {
        if (a == root) return true;
    }
    return false;
}

// Word at a time: it runs over every collider every step.
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void word(std::uint32_t w) { h = (h ^ w) * 1099511628211ull; }
    void operator()(bool b) { word(b ? 1 : 2); }
    void operator()(int i) { word(static_cast<std::uint32_t>(i)); }
    void operator()(float f) {
        std::uint32_t w;
        std::memcpy(&w, &f, sizeof w);
        word(w);
    }
    void operator()(Vec3 v) {
        (*this)(v.x);
        (*this)(v.y);
        (*this)(v.z);
    }
    void operator()(const std::string& text) {
        word(static_cast<std::uint32_t>(text.size()));
        for (char c : text)
            word(static_cast<unsigned char>(c));
    }
};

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

bool isCollider(ClassKind k) {
    return k >= ClassKind::Box && k <= ClassKind::OtherCollider;
}

ClassKind classify(const Component& c) {
    if (dynamic_cast<const BoxCollider*>(&c)) return ClassKind::Box;
    if (dynamic_cast<const SphereCollider*>(&c)) return ClassKind::Sphere;
    if (dynamic_cast<const CapsuleCollider*>(&c)) return ClassKind::Capsule;
    if (dynamic_cast<const MeshCollider*>(&c)) return ClassKind::Mesh;
    if (dynamic_cast<const Collider*>(&c)) return ClassKind::OtherCollider;
    if (dynamic_cast<const Rigidbody*>(&c)) return ClassKind::Rigidbody;
    if (dynamic_cast<const FirstPersonController*>(&c)) return ClassKind::Character;
    if (dynamic_cast<const MeshRenderer*>(&c)) return ClassKind::Renderer;
    return ClassKind::Other;
}

// Separating axes of two boxes (half sizes, world frames): exact, and cheaper than a contact test.
bool boxesOverlap(const btVector3& ha, const btTransform& ta, const btVector3& hb, const btTransform& tb) {
    const btMatrix3x3& ra = ta.getBasis();
    const btMatrix3x3& rb = tb.getBasis();
    btVector3 d = tb.getOrigin() - ta.getOrigin();
    float r[3][3], absR[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
        btVector3 ai = ra.getColumn(i);
        t[i] = ai.dot(d);
        for (int j = 0; j < 3; ++j) {
            r[i][j] = ai.dot(rb.getColumn(j));
            absR[i][j] = std::abs(r[i][j]) + 1e-6f;
        }
    }
    for (int i = 0; i < 3; ++i) {
        float rbProj = hb[0] * absR[i][0] + hb[1] * absR[i][1] + hb[2] * absR[i][2];
        if (std::abs(t[i]) >= ha[i] + rbProj) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float raProj = ha[0] * absR[0][j] + ha[1] * absR[1][j] + ha[2] * absR[2][j];
        if (std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >= raProj + hb[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float raProj = ha[i1] * absR[i2][j] + ha[i2] * absR[i1][j];
            float rbProj = hb[j1] * absR[i][j2] + hb[j2] * absR[i][j1];
            if (std::abs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) >= raProj + rbProj) return false;
        }
    }
    return true;
}

bool sphereBoxOverlap(const btVector3& centre, float radius, const btVector3& half, const btTransform& box) {
    btVector3 local = box.invXform(centre);
    btVector3 nearest(std::clamp(local.x(), -half.x(), half.x()), std::clamp(local.y(), -half.y(), half.y()),
                      std::clamp(local.z(), -half.z(), half.z()));
    return (local - nearest).length2() < radius * radius;
}

// Whether two shapes overlap (touching is not enough). Boxes and spheres exactly; other convex shapes by
// the distance of their cores less their margins, exact but for the rounding of box edges by the margin.
bool overlaps(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b,
              const btTransform& tb) {
    if (a->isCompound()) {
        auto* c = static_cast<const btCompoundShape*>(a);
        for (int i = 0; i < c->getNumChildShapes(); ++i) {
            if (overlaps(c->getChildShape(i), ta * c->getChildTransform(i), b, tb)) return true;
        }
        return false;
    }
    if (b->isCompound()) return overlaps(b, tb, a, ta);
    int sa = a->getShapeType(), sb = b->getShapeType();
    if (sa == BOX_SHAPE_PROXYTYPE && sb == BOX_SHAPE_PROXYTYPE)
        return boxesOverlap(static_cast<const btBoxShape*>(a)->getHalfExtentsWithMargin(), ta,
                            static_cast<const btBoxShape*>(b)->getHalfExtentsWithMargin(), tb);
    if (sa == SPHERE_SHAPE_PROXYTYPE && sb == BOX_SHAPE_PROXYTYPE)
        return sphereBoxOverlap(ta.getOrigin(), static_cast<const btSphereShape*>(a)->getRadius(),
                                static_cast<const btBoxShape*>(b)->getHalfExtentsWithMargin(), tb);
    if (sa == BOX_SHAPE_PROXYTYPE && sb == SPHERE_SHAPE_PROXYTYPE) return overlaps(b, tb, a, ta);
    if (!a->isConvex() || !b->isConvex()) return false;
    auto* ca = static_cast<const btConvexShape*>(a);
    auto* cb = static_cast<const btConvexShape*>(b);
    btGjkEpaSolver2::sResults r;
    if (btGjkEpaSolver2::Distance(ca, ta, cb, tb, tb.getOrigin() - ta.getOrigin(), r))
        return r.distance < ca->getMargin() + cb->getMargin();
    return r.status == btGjkEpaSolver2::sResults::Penetrating;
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

Part* partOf(const btCollisionObject* o) {
    return o ? static_cast<Part*>(o->getUserPointer()) : nullptr;
}

} // namespace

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
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    Filter filter{*this};

    std::vector<std::unique_ptr<Entry>> entries;
    std::unordered_map<std::int64_t, Entry*> byInstance;
    std::vector<Entry*> movers; // dynamic, kinematic and character entries that are built
    bool moversDirty = false;
    std::uint32_t nextId = 1;
    int sceneLoads = -1;
    std::uint64_t syncedFrame = ~0ull;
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

    explicit Impl(Engine& e) : engine(e) {
        layerRows.fill(0xFFFFFFFFu);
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

    ClassKind kindOf(const Component& c) {
        const ComponentClass* cls = c.componentClass();
        if (!cls) return classify(c);
        auto it = classKinds.find(cls);
        if (it != classKinds.end()) return it->second;
        ClassKind k = classify(c);
        classKinds.emplace(cls, k);
        return k;
    }

    bool relevant(const SceneObject& o) {
        for (const auto& c : o.components()) {
            ClassKind k = kindOf(*c);
            if (isCollider(k) || k == ClassKind::Rigidbody || k == ClassKind::Character) return true;
        }
        return false;
    }

    Entry* track(SceneObject& o) {
        auto it = byInstance.find(o.instanceId());
        if (it != byInstance.end()) return it->second;
        if (!relevant(o)) return nullptr;
        auto e = std::make_unique<Entry>();
        e->id = nextId++;
        e->ref = ObjectRef(&o);
        e->instanceId = o.instanceId();
        Entry* raw = e.get();
        byInstance.emplace(raw->instanceId, raw);
        entries.push_back(std::move(e));
        return raw;
    }

    void readComponents(Entry& e, const SceneObject& o) {
        e.colliders.clear();
        e.rigidbody = nullptr;
        e.character = nullptr;
        e.mesh = nullptr;
        for (const auto& c : o.components()) {
            ClassKind k = kindOf(*c);
            if (isCollider(k)) {
                e.colliders.push_back({static_cast<Collider*>(c.get()), k});
                continue;
            }
            switch (k) {
            case ClassKind::Rigidbody:
                if (!e.rigidbody) e.rigidbody = static_cast<Rigidbody*>(c.get());
                break;
            case ClassKind::Character:
                if (!e.character) e.character = static_cast<FirstPersonController*>(c.get());
                break;
            case ClassKind::Renderer:
                if (!e.mesh) e.mesh = static_cast<MeshRenderer*>(c.get());
                break;
            default:
                break;
            }
        }
        e.componentCount = o.components().size();
    }

    std::uint64_t signature(const Entry& e, const SceneObject& o) const {
        Hasher h;
        h(o.layer());
        for (const ColliderRef& ref : e.colliders) {
            const Collider* c = ref.collider;
            h(c->enabled());
            h(c->isTrigger);
            switch (ref.kind) {
            case ClassKind::Box: {
                auto* box = static_cast<const BoxCollider*>(c);
                h(box->center);
                h(box->size);
                break;
            }
            case ClassKind::Sphere: {
                auto* sphere = static_cast<const SphereCollider*>(c);
                h(sphere->center);
                h(sphere->radius);
                break;
            }
            case ClassKind::Capsule: {
                auto* capsule = static_cast<const CapsuleCollider*>(c);
                h(capsule->center);
                h(capsule->radius);
                h(capsule->height);
                h(static_cast<int>(capsule->axis));
                break;
            }
            case ClassKind::Mesh:
                h(e.mesh ? static_cast<int>(e.mesh->shape) : -1);
                if (e.mesh) h(e.mesh->model);
                break;
            default:
                break;
            }
        }
        if (const Rigidbody* rb = e.rigidbody) {
            h(rb->enabled());
            h(rb->isKinematic);
            h(rb->mass);
            h(rb->useGravity);
            h(rb->drag);
            h(rb->angularDrag);
        }
        if (const FirstPersonController* fpc = e.character) {
            h(fpc->enabled());
            h(fpc->radius);
            h(fpc->height);
        }
        return h.h;
    }

    static Vec3 lossyScale(const glm::mat4& m) {
        return {glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
    }

    static btTransform poseOf(const SceneObject& o, const glm::mat4& world) {
        return btTransform(bt(o.rotation()), bt(Vec3(world[3])));
    }

    // A body object above this one, if any: its colliders move with it.
    static const SceneObject* bodyAbove(const SceneObject& o) {
        for (const SceneObject* a = o.parent(); a; a = a->parent()) {
            if (auto* rb = a->get<Rigidbody>(); rb && rb->enabled()) return a;
            if (auto* c = a->get<FirstPersonController>(); c && c->enabled()) return a;
        }
        return nullptr;
    }

    static std::unique_ptr<btConvexShape> boxShape(Vec3 size) {
        Vec3 half = glm::max(glm::abs(size) * 0.5f, Vec3(0.001f));
        auto box = std::make_unique<btBoxShape>(bt(half));
        // The margin sits inside a box's faces; a thin box needs a thinner one.
        float smallest = std::min({half.x, half.y, half.z});
        box->setMargin(std::min(0.04f, smallest * 0.5f));
        return box;
    }

    static std::unique_ptr<btConvexShape> capsuleShape(float radius, float height, CapsuleAxis axis) {
        radius = std::max(radius, 0.001f);
        float straight = std::max(0.0f, height - 2 * radius);
        switch (axis) {
        case CapsuleAxis::X:
            return std::make_unique<btCapsuleShapeX>(radius, straight);
        case CapsuleAxis::Z:
            return std::make_unique<btCapsuleShapeZ>(radius, straight);
        case CapsuleAxis::Y:
            break;
        }
        return std::make_unique<btCapsuleShape>(radius, straight);
    }

    static std::unique_ptr<btConvexShape> ellipsoidShape(Vec3 size) {
        Vec3 s = glm::abs(size);
        if (std::abs(s.x - s.y) < 1e-4f && std::abs(s.x - s.z) < 1e-4f)
            return std::make_unique<btSphereShape>(std::max(s.x * 0.5f, 0.001f));
        auto hull = std::make_unique<btConvexHullShape>();
        constexpr int kRings = 8, kSlices = 12;
        for (int i = 0; i <= kRings; ++i) {
            float phi = 3.14159265f * static_cast<float>(i) / kRings;
            for (int j = 0; j < kSlices; ++j) {
                float theta = 6.2831853f * static_cast<float>(j) / kSlices;
                Vec3 p(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
                hull->addPoint(bt(p * s * 0.5f), false);
            }
        }
        hull->recalcLocalAabb();
        hull->setMargin(0.001f);
        return hull;
    }

    // The convex hull of a model's distant level of detail, its catalog box filling the unit box of the
    // object's scale (as it is drawn), reduced to a few dozen points.
    static std::unique_ptr<btConvexShape> modelHullShape(const ModelMesh& m, Vec3 s) {
        Vec3 centre = (m.boundsMin + m.boundsMax) * 0.5f;
        Vec3 size = m.size();
        for (int a = 0; a < 3; ++a)
            if (size[a] < 1e-6f) size[a] = 1;
        btConvexHullShape all;
        for (const IndexRange* r : {&m.opaque[kLowDetail], &m.transparent[kLowDetail]})
            for (std::uint32_t i = r->first; i < r->first + r->count; ++i)
                all.addPoint(bt((m.vertices[m.indices[i]].position - centre) / size * s), false);
        if (all.getNumPoints() < 4) return nullptr;
        // The reduction samples the shape's outline, margin included.
        all.setMargin(0);
        all.recalcLocalAabb();
        btShapeHull reduced(&all);
        if (!reduced.buildHull(0.0f) || reduced.numVertices() < 4) return nullptr;
        auto hull = std::make_unique<btConvexHullShape>(
            &reduced.getVertexPointer()->getX(), reduced.numVertices(), static_cast<int>(sizeof(btVector3)));
        hull->recalcLocalAabb();
        hull->setMargin(0.001f);
        return hull;
    }

    // The collider's convex shape at the object's world scale, and its frame in the object's frame.
    std::unique_ptr<btConvexShape> colliderShape(const Collider& c, Vec3 scale, const MeshRenderer* mesh,
                                                 btTransform& local) const {
        Vec3 s = glm::abs(scale);
        local.setIdentity();
        if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
            local.setOrigin(bt(box->center * scale));
            return boxShape(box->size * s);
        }
        if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
            local.setOrigin(bt(sphere->center * scale));
            return std::make_unique<btSphereShape>(
                std::max(sphere->radius * std::max({s.x, s.y, s.z}), 0.001f));
        }
        if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
            local.setOrigin(bt(capsule->center * scale));
            int along = capsule->axis == CapsuleAxis::X ? 0 : capsule->axis == CapsuleAxis::Z ? 2 : 1;
            float radial = 0;
            for (int i = 0; i < 3; ++i) {
                if (i != along) radial = std::max(radial, s[i]);
            }
            return capsuleShape(capsule->radius * radial, capsule->height * s[along], capsule->axis);
        }
        if (dynamic_cast<const MeshCollider*>(&c) && mesh) {
            if (!mesh->model.empty() && models) {
                if (auto m = models->get(mesh->model, mesh->modelParts))
                    if (auto hull = modelHullShape(*m, s)) return hull;
            }
            switch (mesh->shape) {
            case MeshShape::Sphere:
                return ellipsoidShape(s);
            case MeshShape::Capsule:
                return capsuleShape(0.5f * std::max(s.x, s.z), s.y, CapsuleAxis::Y);
            case MeshShape::Cylinder:
                return std::make_unique<btCylinderShape>(
                    btVector3(std::max(0.5f * std::max(s.x, s.z), 0.001f), std::max(0.5f * s.y, 0.001f), 0));
            case MeshShape::Plane: {
                // A thin slab whose top is the plane.
                constexpr float kThickness = 0.02f;
                local.setOrigin(btVector3(0, -kThickness * 0.5f, 0));
                return boxShape(Vec3(s.x, kThickness, s.z));
            }
            case MeshShape::Box:
            case MeshShape::Prop:
                break;
            }
        }
        return boxShape(s);
    }

    void addToWorld(Part& p) {
        p.object->setUserPointer(&p);
        p.object->setFriction(kFriction);
        if (btRigidBody* rb = p.rigid()) {
            world.addRigidBody(rb, -1, -1);
        } else {
            world.addCollisionObject(p.object.get(), -1, -1);
            // Not moved by the world: bounds are recomputed only when the object moves.
            p.object->setActivationState(ISLAND_SLEEPING);
        }
    }

    std::unique_ptr<Part> staticPart(Entry& e, Collider& c, const btTransform& pose) {
        auto p = std::make_unique<Part>();
        p->entry = &e;
        p->collider = &c;
        p->trigger = c.isTrigger;
        p->shape = colliderShape(c, e.scale, e.mesh, p->offset);
        p->object = std::make_unique<btCollisionObject>();
        p->object->setCollisionShape(p->shape.get());
        p->object->setWorldTransform(pose * p->offset);
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        if (p->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        p->object->setCollisionFlags(flags);
        return p;
    }

    std::unique_ptr<Part> bodyPart(Entry& e, const btTransform& pose) {
        auto p = std::make_unique<Part>();
        p->entry = &e;
        p->isBody = true;
        if (e.kind == BodyKind::Character) {
            const FirstPersonController& fpc = *e.character;
            p->shape = capsuleShape(fpc.radius, fpc.height, CapsuleAxis::Y);
            p->offset.setIdentity();
            p->offset.setOrigin(bt(fpc.centreOffset()));
        } else {
            std::vector<Collider*> solids;
            for (const ColliderRef& c : e.colliders) {
                if (c.collider->enabled() && !c.collider->isTrigger) solids.push_back(c.collider);
            }
            if (solids.empty()) {
                p->inert = true;
                p->shape = std::make_unique<btSphereShape>(0.05f);
            } else if (solids.size() == 1) {
                p->collider = solids[0];
                p->shape = colliderShape(*solids[0], e.scale, e.mesh, p->offset);
            } else {
                auto compound = std::make_unique<btCompoundShape>();
                for (Collider* c : solids) {
                    btTransform local;
                    auto child = colliderShape(*c, e.scale, e.mesh, local);
                    compound->addChildShape(local, child.get());
                    p->children.push_back(std::move(child));
                    p->childColliders.push_back(c);
                }
                p->shape = std::move(compound);
            }
        }
        btTransform start = pose * p->offset;
        float mass = 0;
        btVector3 inertia(0, 0, 0);
        if (e.kind == BodyKind::Dynamic) {
            mass = std::max(e.rigidbody->mass, 1e-3f);
            p->shape->calculateLocalInertia(mass, inertia);
        }
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, p->shape.get(), inertia);
        info.m_startWorldTransform = start;
        info.m_friction = kFriction;
        auto body = std::make_unique<btRigidBody>(info);
        body->setInterpolationWorldTransform(start);
        if (e.kind == BodyKind::Dynamic) {
            const Rigidbody& rb = *e.rigidbody;
            // A rate per second as the fraction Bullet keeps per second.
            body->setDamping(1 - std::exp(-std::max(rb.drag, 0.0f)),
                             1 - std::exp(-std::max(rb.angularDrag, 0.0f)));
            body->setLinearVelocity(bt(rb.velocity));
            body->setAngularVelocity(bt(rb.angularVelocity));
            if (!rb.useGravity) body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            // Small fast things (a thrown toy) would pass through walls between steps.
            btVector3 lo, hi;
            p->shape->getAabb(btTransform::getIdentity(), lo, hi);
            btVector3 extent = hi - lo;
            float smallest = std::min({extent.x(), extent.y(), extent.z()});
            body->setCcdMotionThreshold(smallest * 0.5f);
            body->setCcdSweptSphereRadius(smallest * 0.4f);
        } else {
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            body->setActivationState(DISABLE_DEACTIVATION);
        }
        p->object = std::move(body);
        return p;
    }

    static bool senses(const Entry& e) {
        return std::any_of(e.parts.begin(), e.parts.end(), [](const auto& p) { return p->trigger; });
    }

    void build(Entry& e, SceneObject& o) {
        const bool wasBuilt = e.built;
        const bool sensed = senses(e);
        unbuild(e);
        readComponents(e, o);
        e.layer = o.layer();
        if (e.character && e.character->enabled())
            e.kind = BodyKind::Character;
        else if (e.rigidbody && e.rigidbody->enabled())
            e.kind = e.rigidbody->isKinematic ? BodyKind::Kinematic : BodyKind::Dynamic;
        else
            e.kind = BodyKind::Static;
        glm::mat4 m = o.localToWorld();
        e.scale = lossyScale(m);
        btTransform pose = poseOf(o, m);
        e.previous = e.target = pose;
        const SceneObject* above = e.kind == BodyKind::Static ? bodyAbove(o) : nullptr;
        e.attached = above != nullptr;
        e.bodyKey = above                        ? above->instanceId()
                    : e.kind != BodyKind::Static ? e.instanceId
                                                 : -static_cast<std::int64_t>(e.id);

        if (e.kind != BodyKind::Static) {
            auto p = bodyPart(e, pose);
            e.body = p.get();
            e.parts.push_back(std::move(p));
        }
        for (const ColliderRef& c : e.colliders) {
            if (!c.collider->enabled()) continue;
            // A body's solid colliders are its shape; a character's capsule stands in for them.
            if (e.kind != BodyKind::Static && !c.collider->isTrigger) continue;
            e.parts.push_back(staticPart(e, *c.collider, pose));
        }
        for (auto& p : e.parts)
            addToWorld(*p);
        e.built = true;
        // A collider that turns from a trigger into a solid (a carried object set down) or back is a new
        // arrival in the volumes it overlaps, as a newly made collider would be.
        if (wasBuilt && sensed != senses(e)) forgetOccupancies(e.id);
        e.signature = signature(e, o);
        e.version = o.transformVersion();
        if (e.body) moversDirty = true;
        if (e.rigidbody) {
            e.rigidbody->writtenVelocity_ = e.rigidbody->velocity;
            e.rigidbody->writtenAngularVelocity_ = e.rigidbody->angularVelocity;
        }
    }

    // Sleeping bodies do not notice a static collider going or moving: wake those near it.
    void wakeAround(const btCollisionObject& o) {
        btVector3 lo, hi;
        o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
        lo -= btVector3(0.05f, 0.05f, 0.05f);
        hi += btVector3(0.05f, 0.05f, 0.05f);
        for (Entry* e : movers) {
            if (!e->body || e->kind != BodyKind::Dynamic || e->body->object->isActive()) continue;
            btVector3 blo, bhi;
            e->body->object->getCollisionShape()->getAabb(e->body->object->getWorldTransform(), blo, bhi);
            if (TestAabbAgainstAabb2(lo, hi, blo, bhi)) e->body->object->activate(true);
        }
    }

    void refreshMovers() {
        if (!moversDirty) return;
        movers.clear();
        for (auto& e : entries) {
            if (e->body) movers.push_back(e.get());
        }
        // Entries were removed by swapping with the last: keep a fixed order for repeatable runs.
        std::sort(movers.begin(), movers.end(), [](const Entry* a, const Entry* b) { return a->id < b->id; });
        moversDirty = false;
    }

    void unbuild(Entry& e) {
        for (auto& p : e.parts) {
            if (!p->isBody && !p->trigger) wakeAround(*p->object);
            world.removeCollisionObject(p->object.get());
        }
        if (e.body) moversDirty = true;
        e.parts.clear();
        e.body = nullptr;
        e.built = false;
    }

    void removeEntryAt(std::size_t i) {
        Entry& e = *entries[i];
        unbuild(e);
        std::erase(movers, &e);
        byInstance.erase(e.instanceId);
        std::swap(entries[i], entries.back());
        entries.pop_back();
    }

    void clearAll() {
        for (auto& e : entries)
            unbuild(*e);
        entries.clear();
        byInstance.clear();
        movers.clear();
        moversDirty = false;
        occupancies.clear();
        touching.clear();
        collisionNotices.clear();
    }

    void fullScan() {
        engine.forEachObject([&](SceneObject& o) { track(o); });
    }

    // Places the follower parts (and a static entry's parts) at the object's pose.
    void placeParts(Entry& e, const btTransform& pose) {
        for (auto& p : e.parts) {
            if (p.get() == e.body) continue;
            bool wakes = e.kind == BodyKind::Static && !p->trigger;
            if (wakes) wakeAround(*p->object);
            p->object->setWorldTransform(pose * p->offset);
            world.updateSingleAabb(p->object.get());
            if (wakes) wakeAround(*p->object);
        }
    }

    void moved(Entry& e, SceneObject& o) {
        glm::mat4 m = o.localToWorld();
        Vec3 scale = lossyScale(m);
        bool wasAttached = e.attached;
        const SceneObject* above = e.kind == BodyKind::Static ? bodyAbove(o) : nullptr;
        if (glm::any(glm::greaterThan(glm::abs(scale - e.scale), Vec3(1e-5f))) ||
            (above != nullptr) != wasAttached || (above && above->instanceId() != e.bodyKey)) {
            build(e, o);
            return;
        }
        btTransform pose = poseOf(o, m);
        e.version = o.transformVersion();
        switch (e.kind) {
        case BodyKind::Static:
            placeParts(e, pose);
            break;
        case BodyKind::Dynamic: {
            // Moved by code: a teleport that keeps the velocity.
            btRigidBody* rb = e.body->rigid();
            btTransform t = pose * e.body->offset;
            rb->setWorldTransform(t);
            rb->setInterpolationWorldTransform(t);
            rb->activate(true);
            world.updateSingleAabb(rb);
            placeParts(e, pose);
            break;
        }
        case BodyKind::Kinematic:
        case BodyKind::Character: {
            e.target = pose;
            // Queries see it at once; the steps still move it there with a velocity.
            btRigidBody* rb = e.body->rigid();
            rb->setWorldTransform(pose * e.body->offset);
            world.updateSingleAabb(rb);
            placeParts(e, pose);
            break;
        }
        }
    }

    void syncEntry(std::size_t& i) {
        Entry& e = *entries[i];
        SceneObject* o = e.ref.get();
        if (!o) {
            removeEntryAt(i);
            return;
        }
        ++i;
        if (!o->activeInHierarchy() || o->pendingDestroy()) {
            if (e.built) unbuild(e);
            return;
        }
        if (o->components().size() != e.componentCount) readComponents(e, *o);
        if (!e.built || rebuildAll || signature(e, *o) != e.signature) {
            build(e, *o);
            return;
        }
        if (o->transformVersion() != e.version) moved(e, *o);
        if (e.kind == BodyKind::Dynamic) {
            Rigidbody& rb = *e.rigidbody;
            btRigidBody* body = e.body->rigid();
            if (rb.velocity != rb.writtenVelocity_) {
                body->setLinearVelocity(bt(rb.velocity));
                body->activate(true);
                rb.writtenVelocity_ = rb.velocity;
            }
            if (rb.angularVelocity != rb.writtenAngularVelocity_) {
                body->setAngularVelocity(bt(rb.angularVelocity));
                body->activate(true);
                rb.writtenAngularVelocity_ = rb.angularVelocity;
            }
        }
    }

    void sync() {
        if (engine.sceneLoads() != sceneLoads) {
            clearAll();
            sceneLoads = engine.sceneLoads();
            fullScan();
        }
        for (std::size_t i = 0; i < entries.size();)
            syncEntry(i);
        rebuildAll = false;
        refreshMovers();
        syncedFrame = engine.time().frame;
    }

    void syncIfStale() {
        if (engine.sceneLoads() != sceneLoads || engine.time().frame != syncedFrame) sync();
    }

    static void preTick(btDynamicsWorld* w, btScalar) {
        auto* self = static_cast<Impl*>(w->getWorldUserInfo());
        for (Entry* e : self->movers) {
            btRigidBody* rb = e->body->rigid();
            e->body->lastLinear = rb->getLinearVelocity();
            e->body->lastAngular = rb->getAngularVelocity();
        }
    }

    static void postTick(btDynamicsWorld* w, btScalar) {
        static_cast<Impl*>(w->getWorldUserInfo())->afterTick();
    }

    static btVector3 pointVelocity(const Part& p, const btVector3& at) {
        if (!p.isBody) return {0, 0, 0};
        btVector3 com = p.object->getWorldTransform().getOrigin();
        return p.lastLinear + p.lastAngular.cross(at - com);
    }

    void afterTick() {
        touchingScratch.clear();
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            int points = m->getNumContacts();
            if (points == 0) continue;
            Part* a = partOf(m->getBody0());
            Part* b = partOf(m->getBody1());
            if (!a || !b || a->trigger || b->trigger) continue;
            std::uint64_t key = pairKey(a->entry->id, b->entry->id);
            bool was = std::binary_search(touching.begin(), touching.end(), key);
            int deepest = 0;
            for (int j = 1; j < points; ++j) {
                if (m->getContactPoint(j).getDistance() < m->getContactPoint(deepest).getDistance())
                    deepest = j;
            }
            const btManifoldPoint& cp = m->getContactPoint(deepest);
            if (!was && cp.getDistance() > kTouchDistance) continue;
            if (!was &&
                std::find(touchingScratch.begin(), touchingScratch.end(), key) == touchingScratch.end()) {
                btVector3 relative =
                    pointVelocity(*a, cp.getPositionWorldOnA()) - pointVelocity(*b, cp.getPositionWorldOnB());
                collisionNotices.push_back(
                    {a->entry->ref, b->entry->ref, std::abs(relative.dot(cp.m_normalWorldOnB))});
            }
            touchingScratch.push_back(key);
        }
        std::sort(touchingScratch.begin(), touchingScratch.end());
        touchingScratch.erase(std::unique(touchingScratch.begin(), touchingScratch.end()),
                              touchingScratch.end());
        touching.swap(touchingScratch);
    }

    // The trigger pairs overlapping now, exactly: the broad phase offers candidates, a fresh test decides
    // (contact caches keep stale points for a while and would report leaving late).
    // Fills the reused scratch list, so a steady frame does not allocate.
    std::vector<Occupancy>& overlapsNow() {
        std::vector<Occupancy>& now = nowScratch;
        now.clear();
        btBroadphasePairArray& pairs = world.getPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i) {
            auto* oa = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
            auto* ob = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
            Part* a = partOf(oa);
            Part* b = partOf(ob);
            if (!a || !b || !(a->trigger || b->trigger)) continue;
            std::uint64_t key = pairKey(a->entry->id, b->entry->id);
            if (std::any_of(now.begin(), now.end(), [&](const Occupancy& o) { return o.key == key; }))
                continue;
            if (!overlaps(oa->getCollisionShape(), oa->getWorldTransform(), ob->getCollisionShape(),
                          ob->getWorldTransform()))
                continue;
            bool aFirst = a->entry->id < b->entry->id;
            now.push_back(
                {key, aFirst ? a->entry->ref : b->entry->ref, aFirst ? b->entry->ref : a->entry->ref});
        }
        std::sort(now.begin(), now.end(),
                  [](const Occupancy& x, const Occupancy& y) { return x.key < y.key; });
        return now;
    }

    static void deliverCollision(SceneObject& self, SceneObject& other, float speed) {
        if (self.pendingDestroy()) return;
        ObjectRef guard(&other);
        ObjectRef selfGuard(&self);
        for (std::size_t i = 0; i < self.components().size() && guard && selfGuard; ++i) {
            Component& c = *self.components()[i];
            if (c.isActiveAndEnabled()) c.onCollisionEnter(other, speed);
        }
    }

    void advance(float dt) {
        sync();
        if (dt > 0) accumulator += dt;
        int steps = 0;
        // A hair of slack: frames of exactly one step must not alternate between none and two.
        while (accumulator + 1e-6 >= step && steps < maxSubSteps) {
            accumulator -= step;
            ++steps;
        }
        if (accumulator >= step) accumulator = std::fmod(accumulator, static_cast<double>(step));
        if (accumulator < 0) accumulator = 0;
        if (steps == 0) return;

        for (int s = 1; s <= steps; ++s) {
            float t = static_cast<float>(s) / static_cast<float>(steps);
            for (Entry* e : movers) {
                if (e->kind == BodyKind::Dynamic) continue;
                btTransform pose;
                pose.setOrigin(e->previous.getOrigin().lerp(e->target.getOrigin(), t));
                pose.setRotation(e->previous.getRotation().slerp(e->target.getRotation(), t));
                e->body->rigid()->setWorldTransform(pose * e->body->offset);
            }
            world.stepSimulation(step, 0, step);
        }
        for (Entry* e : movers) {
            if (e->kind != BodyKind::Dynamic) {
                e->previous = e->target;
                continue;
            }
            writeBack(*e);
        }
        // Colliders carried by bodies that just moved.
        for (auto& e : entries) {
            if (!e->attached || !e->built) continue;
            if (SceneObject* o = e->live(); o && o->transformVersion() != e->version) moved(*e, *o);
        }
        world.updateAabbs();
        world.computeOverlappingPairs();
        deliver(overlapsNow());
    }

    void writeBack(Entry& e) {
        SceneObject* o = e.live();
        btRigidBody* body = e.body->rigid();
        if (!o) return;
        Rigidbody& rb = *e.rigidbody;
        rb.velocity = rb.writtenVelocity_ = gl(body->getLinearVelocity());
        rb.angularVelocity = rb.writtenAngularVelocity_ = gl(body->getAngularVelocity());
        if (!body->isActive()) return;
        btTransform pose = body->getWorldTransform() * e.body->offset.inverse();
        o->setPosition(gl(pose.getOrigin()));
        o->setRotation(gl(pose.getRotation()));
        e.version = o->transformVersion();
        e.target = pose;
        placeParts(e, pose);
    }

    void deliver(std::vector<Occupancy>& now) {
        std::vector<CollisionNotice> hits;
        hits.swap(collisionNotices);
        std::vector<Occupancy> left, entered;
        std::set_difference(occupancies.begin(), occupancies.end(), now.begin(), now.end(),
                            std::back_inserter(left),
                            [](const Occupancy& x, const Occupancy& y) { return x.key < y.key; });
        std::set_difference(now.begin(), now.end(), occupancies.begin(), occupancies.end(),
                            std::back_inserter(entered),
                            [](const Occupancy& x, const Occupancy& y) { return x.key < y.key; });
        occupancies.swap(now);
        // State is settled before any component runs: a notice may hide, destroy or load anything.
        for (const CollisionNotice& n : hits) {
            SceneObject* a = n.a.get();
            SceneObject* b = n.b.get();
            if (a && b) deliverCollision(*a, *b, n.speed);
            a = n.a.get();
            b = n.b.get();
            if (a && b) deliverCollision(*b, *a, n.speed);
        }
        for (const Occupancy& o : left)
            notify(o, false);
        for (const Occupancy& o : entered)
            notify(o, true);
    }

    void notify(const Occupancy& o, bool enter) {
        for (int side = 0; side < 2; ++side) {
            SceneObject* volume = (side == 0 ? o.a : o.b).get();
            SceneObject* other = (side == 0 ? o.b : o.a).get();
            if (!volume || !other) return;
            if (enter)
                engine.notifyTriggerEnter(*volume, *other);
            else
                engine.notifyTriggerExit(*volume, *other);
        }
    }

    void forgetOccupancies(std::uint32_t id) {
        std::erase_if(occupancies,
                      [&](const Occupancy& o) { return (o.key >> 32) == id || (o.key & 0xFFFFFFFFu) == id; });
    }

    void objectGoing(SceneObject& object) {
        // A scene load or the engine's end frees objects without destroying them: nothing to tell.
        if (!object.pendingDestroy()) return;
        auto it = byInstance.find(object.instanceId());
        if (it == byInstance.end()) return;
        Entry& gone = *it->second;
        std::vector<Occupancy> ended;
        std::erase_if(occupancies, [&](const Occupancy& o) {
            bool mine = (o.key >> 32) == gone.id || (o.key & 0xFFFFFFFFu) == gone.id;
            if (mine) ended.push_back(o);
            return mine;
        });
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].get() == &gone) {
                removeEntryAt(i);
                break;
            }
        }
        refreshMovers();
        for (const Occupancy& o : ended)
            notify(o, false);
    }
};

RigidBodyWorld::RigidBodyWorld(Engine& engine, ModelLibrary* models) : impl_(std::make_unique<Impl>(engine)) {
    impl_->models = models;
}

RigidBodyWorld::~RigidBodyWorld() = default;

std::unique_ptr<PhysicsWorld> createPhysicsWorld(Engine& engine, ModelLibrary* models) {
    return std::make_unique<RigidBodyWorld>(engine, models);
}

void RigidBodyWorld::setFixedStep(float seconds) {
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
        if (!(rb->getFlags() & BT_DISABLE_WORLD_GRAVITY)) rb->setGravity(bt(g));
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
        impl_->layerRows[ua] |= 1u << b;
        impl_->layerRows[ub] |= 1u << a;
    } else {
        impl_->layerRows[ua] &= ~(1u << b);
        impl_->layerRows[ub] &= ~(1u << a);
    }
    // Pairs the broad phase already holds were let in under the old rule.
    impl_->rebuildAll = true;
}

void RigidBodyWorld::setLayerCollision(std::string_view a, std::string_view b, bool collide) {
    int ia = impl_->engine.layerIndex(a);
    int ib = impl_->engine.layerIndex(b);
    if (ia < 0 || ib < 0) {
        impl_->engine.log().warning("physics: unknown layer '" + std::string(ia < 0 ? a : b) + "'");
        return;
    }
    setLayerCollision(ia, ib, collide);
}

bool RigidBodyWorld::layersCollide(int a, int b) const {
    return impl_->layersCollide(a, b);
}

std::uint32_t RigidBodyWorld::collisionMask(int layer) const {
    if (layer < 0 || layer >= 32) return kAllLayers;
    return impl_->layerRows[static_cast<std::size_t>(layer)];
}

std::uint32_t RigidBodyWorld::layerMask(std::initializer_list<std::string_view> names) const {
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

namespace {

// The nearest hit along a ray. Boxes and spheres, nearly everything in a house, are met in closed form
// rather than by the library's general convex cast, which costs several times more per candidate.
struct RayCandidates : btBroadphaseRayCallback {
    RayCandidates(const RigidBodyWorld::Impl& impl, const btVector3& from, const btVector3& to,
                  std::uint32_t mask, QueryOptions options, const SceneObject* camera)
        : impl_(impl), from_(from), to_(to), mask_(mask), options_(options), camera_(camera) {
        btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(to - from);
        dir_ = dir;
        length_ = m_lambda_max;
    }

    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        Part* p = partOf(o);
        if (!impl_.queryable(p, mask_, options_.hitTriggers, options_.ignore, camera_)) return true;
        test(o, o->getCollisionShape(), o->getWorldTransform(), p, -1);
        return true;
    }

    void test(const btCollisionObject* o, const btCollisionShape* shape, const btTransform& t, Part* p,
              int child) {
        switch (shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
            box(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), t, p, child);
            return;
        case SPHERE_SHAPE_PROXYTYPE:
            sphere(t.getOrigin(), static_cast<const btSphereShape*>(shape)->getRadius(), p, child);
            return;
        case COMPOUND_SHAPE_PROXYTYPE: {
            auto* c = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < c->getNumChildShapes(); ++i)
                test(o, c->getChildShape(i), t * c->getChildTransform(i), p, i);
            return;
        }
        default: {
            btCollisionWorld::ClosestRayResultCallback cb(from_, to_);
            cb.m_closestHitFraction = distance / length_;
            btTransform a(btQuaternion::getIdentity(), from_), b(btQuaternion::getIdentity(), to_);
            btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(o), shape, t, cb);
            if (cb.hasHit() && cb.m_closestHitFraction * length_ < distance)
                record(cb.m_closestHitFraction * length_, cb.m_hitNormalWorld, p, child);
        }
        }
    }

    void box(const btVector3& half, const btTransform& t, Part* p, int child) {
        btVector3 o = t.invXform(from_);
        btVector3 d = t.getBasis().transpose() * dir_;
        float enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
        int axis = -1;
        for (int i = 0; i < 3; ++i) {
            if (std::abs(d[i]) < 1e-9f) {
                if (std::abs(o[i]) > half[i]) return;
                continue;
            }
            float t1 = (-half[i] - o[i]) / d[i], t2 = (half[i] - o[i]) / d[i];
            if (t1 > t2) std::swap(t1, t2);
            if (t1 > enter) {
                enter = t1;
                axis = i;
            }
            leave = std::min(leave, t2);
        }
        // A ray starting inside meets nothing, as with the other shapes.
        if (axis < 0 || enter > leave || enter < 0 || enter >= distance) return;
        btVector3 n(0, 0, 0);
        n[axis] = d[axis] > 0 ? -1 : 1;
        record(enter, t.getBasis() * n, p, child);
    }

    void sphere(const btVector3& centre, float radius, Part* p, int child) {
        btVector3 m = from_ - centre;
        float b = m.dot(dir_);
        float c = m.length2() - radius * radius;
        if (c <= 0) return;
        float disc = b * b - c;
        if (b > 0 || disc < 0) return;
        float t = -b - std::sqrt(disc);
        if (t >= distance) return;
        record(t, (from_ + dir_ * t - centre) / radius, p, child);
    }

    void record(float t, const btVector3& normal, Part* p, int child) {
        distance = t;
        hitNormal = normal;
        part = p;
        childIndex = child;
    }

    const btVector3& origin() const { return from_; }

    float distance = BT_LARGE_FLOAT;
    btVector3 hitNormal{0, 0, 0};
    Part* part = nullptr;
    int childIndex = -1;

private:
    const RigidBodyWorld::Impl& impl_;
    btVector3 from_, to_, dir_;
    float length_ = 0;
    std::uint32_t mask_;
    QueryOptions options_;
    const SceneObject* camera_;
};

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    SweepCallback(const RigidBodyWorld::Impl& impl, const btVector3& direction, std::uint32_t mask,
                  const SceneObject* ignore)
        : impl_(impl), direction_(direction), mask_(mask), ignore_(ignore) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return impl_.queryable(partOf(static_cast<btCollisionObject*>(proxy->m_clientObject)), mask_, false,
                               ignore_, nullptr);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Touching a surface while moving away from it or along it does not stop the move.
        if (n.dot(direction_) >= -1e-4f) return m_closestHitFraction;
        if (r.m_hitFraction < m_closestHitFraction) {
            m_closestHitFraction = r.m_hitFraction;
            object = r.m_hitCollisionObject;
            normal = n;
            point = r.m_hitPointLocal;
        }
        return m_closestHitFraction;
    }

    const btCollisionObject* object = nullptr;
    btVector3 normal{0, 0, 0}, point{0, 0, 0};

private:
    const RigidBodyWorld::Impl& impl_;
    btVector3 direction_;
    std::uint32_t mask_;
    const SceneObject* ignore_;
};

struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    PenetrationCallback(const RigidBodyWorld::Impl& impl, const btCollisionObject* probe, std::uint32_t mask,
                        const SceneObject* ignore)
        : impl_(impl), probe_(probe), mask_(mask), ignore_(ignore) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        return o != probe_ && impl_.queryable(partOf(o), mask_, false, ignore_, nullptr);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        float d = cp.getDistance();
        if (d < deepest) {
            deepest = d;
            // The normal points from B towards A.
            push = (a->getCollisionObject() == probe_ ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB) * -d;
        }
        return 0;
    }

    float deepest = 0;
    btVector3 push{0, 0, 0};

private:
    const RigidBodyWorld::Impl& impl_;
    const btCollisionObject* probe_;
    std::uint32_t mask_;
    const SceneObject* ignore_;
};

// Where the ray enters the box, or a negative value when it misses it within maxT.
inline float enterBox(const btDbvtVolume& box, const btVector3& from, const btVector3& inverse, float maxT) {
    float lo = 0, hi = maxT;
    for (int i = 0; i < 3; ++i) {
        float t1 = (box.Mins()[i] - from[i]) * inverse[i];
        float t2 = (box.Maxs()[i] - from[i]) * inverse[i];
        lo = std::max(lo, std::min(t1, t2));
        hi = std::min(hi, std::max(t1, t2));
    }
    return lo <= hi ? lo : -1;
}

// The bounding volume tree walked nearest child first, leaving out whatever starts beyond the nearest hit
// so far: the library's own walk visits everything along the whole ray.
void traverse(const btDbvtNode* root, RayCandidates& cb, std::vector<RayNode>& stack) {
    if (!root) return;
    const btVector3 from = cb.origin();
    const btVector3& inverse = cb.m_rayDirectionInverse;
    float t = enterBox(root->volume, from, inverse, cb.distance);
    if (t < 0) return;
    stack.clear();
    stack.push_back({root, t});
    while (!stack.empty()) {
        RayNode top = stack.back();
        stack.pop_back();
        // The nearest hit may have moved closer since it was pushed.
        if (top.t > cb.distance) continue;
        const btDbvtNode* node = top.node;
        if (node->isleaf()) {
            cb.process(static_cast<const btBroadphaseProxy*>(node->data));
            continue;
        }
        RayNode a{node->childs[0], enterBox(node->childs[0]->volume, from, inverse, cb.distance)};
        RayNode b{node->childs[1], enterBox(node->childs[1]->volume, from, inverse, cb.distance)};
        if (b.t >= 0 && (a.t < 0 || b.t < a.t)) std::swap(a, b);
        if (b.t >= 0) stack.push_back(b);
        if (a.t >= 0) stack.push_back(a);
    }
}

bool castRay(RigidBodyWorld::Impl& impl, Vec3 origin, Vec3 direction, float maxDistance,
             std::uint32_t layerMask, RaycastHit& hit, QueryOptions options, const SceneObject* camera) {
    hit = {};
    float len = glm::length(direction);
    if (!(len > 1e-8f) || !(maxDistance > 0)) return false;
    maxDistance = std::min(maxDistance, 1e5f);
    impl.syncIfStale();
    btVector3 from = bt(origin);
    btVector3 to = bt(origin + direction / len * maxDistance);
    RayCandidates cb(impl, from, to, layerMask, options, camera);
    cb.distance = maxDistance;
    // Static objects first: the walls they hold end most rays early for the moving ones.
    traverse(impl.broadphase.m_sets[1].m_root, cb, impl.rayStack);
    traverse(impl.broadphase.m_sets[0].m_root, cb, impl.rayStack);
    if (!cb.part) return false;
    Part* p = cb.part;
    hit.object = p->entry->ref.get();
    hit.collider = p->collider;
    if (cb.childIndex >= 0 && static_cast<std::size_t>(cb.childIndex) < p->childColliders.size())
        hit.collider = p->childColliders[static_cast<std::size_t>(cb.childIndex)];
    hit.distance = cb.distance;
    hit.point = origin + direction / len * cb.distance;
    hit.normal = glm::normalize(gl(cb.hitNormal));
    return true;
}

} // namespace

bool RigidBodyWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, std::uint32_t layerMask,
                             RaycastHit& hit, QueryOptions options) {
    return castRay(*impl_, origin, direction, maxDistance, layerMask, hit, options, nullptr);
}

bool RigidBodyWorld::raycastFromCamera(const SceneObject& camera, float maxDistance, std::uint32_t layerMask,
                                       RaycastHit& hit, QueryOptions options) {
    // The player carrying the camera, with everything it holds, is out of the way of its own view.
    if (!options.ignore) {
        for (const SceneObject* a = &camera; a; a = a->parent()) {
            if (a->get<FirstPersonController>()) {
                options.ignore = a;
                break;
            }
        }
    }
    return castRay(*impl_, camera.position(), camera.rotation() * Vec3(0, 0, 1), maxDistance, layerMask, hit,
                   options, &camera);
}

bool RigidBodyWorld::sweepCapsule(float radius, float height, Vec3 from, Vec3 to, std::uint32_t layerMask,
                                  const SceneObject* ignore, SweepHit& hit) {
    hit = {};
    Vec3 delta = to - from;
    float len = glm::length(delta);
    if (!(len > 1e-7f)) return false;
    impl_->syncIfStale();
    btCapsuleShape shape(std::max(radius, 0.001f), std::max(0.0f, height - 2 * radius));
    btTransform a(btQuaternion::getIdentity(), bt(from));
    btTransform b(btQuaternion::getIdentity(), bt(to));
    SweepCallback cb(*impl_, bt(delta / len), layerMask, ignore);
    impl_->world.convexSweepTest(&shape, a, b, cb);
    if (!cb.object) return false;
    hit.object = partOf(cb.object)->entry->ref.get();
    hit.fraction = cb.m_closestHitFraction;
    hit.point = gl(cb.point);
    hit.normal = glm::normalize(gl(cb.normal));
    return true;
}

Vec3 RigidBodyWorld::depenetrateCapsule(float radius, float height, Vec3 centre, std::uint32_t layerMask,
                                        const SceneObject* ignore) {
    impl_->syncIfStale();
    btCapsuleShape shape(std::max(radius, 0.001f), std::max(0.0f, height - 2 * radius));
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    Vec3 total(0);
    // Deepest contact first, a few times over: enough for a corner or a door closing on the player.
    for (int i = 0; i < 4; ++i) {
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(centre + total)));
        PenetrationCallback cb(*impl_, &probe, layerMask, ignore);
        impl_->world.contactTest(&probe, cb);
        if (cb.deepest > -1e-4f) break;
        total += gl(cb.push);
    }
    return total;
}

void RigidBodyWorld::track(SceneObject& object) {
    // Before the first sync or after a scene load the whole scene is read anyway.
    if (impl_->engine.sceneLoads() != impl_->sceneLoads) return;
    impl_->track(object);
}

void RigidBodyWorld::syncScene() {
    impl_->sync();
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
    return s;
}

void RigidBodyWorld::objectGoing(SceneObject& object) {
    impl_->objectGoing(object);
}

void Rigidbody::addImpulse(Vec3 impulse) {
    if (isKinematic) return;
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
