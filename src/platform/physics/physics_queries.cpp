/*
 * Answers ray casts, capsule sweeps and capsule overlap tests against the Bullet world. Once its
 * input passes the length checks, a query calls sync, so that it sees the scene as it stands now.
 * A ray then goes through castRay, which has traverse walk the two broadphase trees and hand their
 * leaves to RayCandidates; the distance kept there shrinks with each hit and prunes the rest of
 * the walk. Sweeps and overlaps use Bullet's own tests, with callbacks that filter through
 * queryable and keep one best contact. Rays share the node stack held in Impl, so two must not run
 * at once.
 */
#include "platform/physics/physics_internal.h"

#include <algorithm>
#include <cmath>

namespace nn::platform {

namespace {

// The nearest hit along a ray. Boxes and spheres, nearly everything in a house, are met in closed form
// rather than by the library's general convex cast, which costs several times more per candidate.
struct RayCandidates : btBroadphaseRayCallback {
    // The two ends must differ, because the direction is normalised here; castRay turns zero
    // lengths away first. A zero component gets a huge finite inverse, as an infinite one would
    // turn into NaN when enterBox multiplies it by a zero offset.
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

    // A leaf's client object is the collision object, and its user pointer leads to the Part. The
    // child index of -1 says that the shape was not reached through a compound.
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
        // Children are tested one by one with their own world transforms. Their index is passed on
        // so that castRay can name the collider that was hit, not just the body.
        case COMPOUND_SHAPE_PROXYTYPE: {
            auto* c = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < c->getNumChildShapes(); ++i)
                test(o, c->getChildShape(i), t * c->getChildTransform(i), p, i);
            return;
        }
        // Bullet's cast works in fractions of the ray. Starting it at the best distance so far
        // drops farther hits: with a ray of 10 and a best hit at 4 it begins at 0.4.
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

    // Slab test in the box's own space, where each axis gives an interval of the ray and the box
    // is hit where all three overlap. With half size 1, a start at z = -5 and a direction of +z,
    // the z interval is 4 to 6, so the hit is at 4. The transposed basis serves as the inverse
    // rotation, which holds only while the transform carries no scale.
    void box(const btVector3& half, const btTransform& t, Part* p, int child) {
        btVector3 o = t.invXform(from_);
        btVector3 d = t.getBasis().transpose() * dir_;
        float enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
        int axis = -1;
        for (int i = 0; i < 3; ++i) {
            // Parallel to this pair of faces: the ray either lies between them for its whole
            // length or misses, and dividing by the component would blow up.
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
        // The face entered looks against the ray: moving along +z it is the -z face.
        n[axis] = d[axis] > 0 ? -1 : 1;
        record(enter, t.getBasis() * n, p, child);
    }

    // Solves t² + 2bt + c = 0 for the nearer root, with a unit direction. For a centre 5 ahead and
    // radius 1, b is -5, c is 24 and the root is 5 - 1 = 4. A start inside or on the surface (c <=
    // 0) and a centre behind the start (b > 0) count as misses.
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

    // Overwrites without comparing, so callers must have checked that t is nearer than the current
    // distance.
    void record(float t, const btVector3& normal, Part* p, int child) {
        distance = t;
        hitNormal = normal;
        part = p;
        childIndex = child;
    }

    const btVector3& origin() const { return from_; }

    // Both the search limit and the result: castRay sets it to the longest reach, and a recorded
    // hit lowers it. Without that setting, the fraction in the default case of test would lie far
    // beyond 1.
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

    // The false stands where a ray passes its trigger option: sweeps do not ask for triggers.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return impl_.queryable(partOf(static_cast<btCollisionObject*>(proxy->m_clientObject)), mask_, false,
                               ignore_, nullptr);
    }
    // Returning the closest fraction tells Bullet how far it still has to look. A rejected contact
    // returns it unchanged, so a surface farther along can still be found.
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
    // Keeps the deepest overlap of one contactTest. Distances are negative inside, and deepest
    // starts at 0, so contacts that are merely near are passed over. At a distance of -0.03, push
    // is 0.03 along the normal that leads the probe out.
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
    // Starting at 0 makes a ray that begins inside the box enter at 0, and keeps boxes behind the
    // start out.
    float lo = 0, hi = maxT;
    for (int i = 0; i < 3; ++i) {
        // A zero direction component has an inverse of about 1e18. For a slab from -1 to 1, a
        // start at 0 gives a huge range around 0 and limits nothing, while a start at 2 makes both
        // ends negative and so a miss.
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
        // Leaves carry a proxy in data; the other nodes have two children.
        if (node->isleaf()) {
            cb.process(static_cast<const btBroadphaseProxy*>(node->data));
            continue;
        }
        RayNode a{node->childs[0], enterBox(node->childs[0]->volume, from, inverse, cb.distance)};
        RayNode b{node->childs[1], enterBox(node->childs[1]->volume, from, inverse, cb.distance)};
        // After this, a is the nearer child that was met, if there is one. With a at -1 (missed)
        // and b at 3 they change places, and only a is pushed.
        if (b.t >= 0 && (a.t < 0 || b.t < a.t)) std::swap(a, b);
        // The farther child goes in first, so the nearer one is popped first and may shorten the
        // ray before the other's turn.
        if (b.t >= 0) stack.push_back(b);
        if (a.t >= 0) stack.push_back(a);
    }
}

bool castRay(RigidBodyWorld::Impl& impl, Vec3 origin, Vec3 direction, float maxDistance,
             std::uint32_t layerMask, RaycastHit& hit, QueryOptions options, const SceneObject* camera) {
    // Cleared before the early returns, so a miss leaves no old hit behind.
    hit = {};
    float len = glm::length(direction);
    // Written as negated comparisons so that NaN is refused too.
    if (!(len > 1e-8f) || !(maxDistance > 0)) return false;
    maxDistance = std::min(maxDistance, 1e5f);
    impl.sync();
    btVector3 from = bt(origin);
    btVector3 to = bt(origin + direction / len * maxDistance);
    RayCandidates cb(impl, from, to, layerMask, options, camera);
    // Both walks share this callback: a hit in the first tree is already the limit for the second.
    cb.distance = maxDistance;
    // Static objects first: the walls they hold end most rays early for the moving ones.
    traverse(impl.broadphase.m_sets[1].m_root, cb, impl.rayStack);
    traverse(impl.broadphase.m_sets[0].m_root, cb, impl.rayStack);
    if (!cb.part) return false;
    Part* p = cb.part;
    hit.object = p->entry->ref.get();
    hit.collider = p->collider;
    // A body with several solid colliders is one compound, and bodyPart fills childColliders in
    // the order of the compound's children, so the child index picks the collider.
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
        // The search starts at the camera itself and stops at the nearest controller. An ignore
        // given by the caller takes precedence, and options is a copy, so the caller's own stays
        // as it was.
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
    impl_->sync();
    // Height includes both caps, while Bullet wants the straight part between them: 1.8 with
    // radius 0.3 gives 1.2. A height below two radii gives a sphere.
    btCapsuleShape shape(std::max(radius, 0.001f), std::max(0.0f, height - 2 * radius));
    btTransform a(btQuaternion::getIdentity(), bt(from));
    btTransform b(btQuaternion::getIdentity(), bt(to));
    // The direction has to be of unit length, since the callback compares its dot product with the
    // normal against a fixed small threshold.
    SweepCallback cb(*impl_, bt(delta / len), layerMask, ignore);
    impl_->world.convexSweepTest(&shape, a, b, cb);
    if (!cb.object) return false;
    hit.object = partOf(cb.object)->entry->ref.get();
    hit.fraction = cb.m_closestHitFraction;
    hit.point = gl(cb.point);
    hit.normal = glm::normalize(gl(cb.normal));
    return true;
}

// Returns the offset to add to centre to get the capsule out of what it overlaps, or zero when it
// is free. The caller does the moving. The probe is not added to the world, so other queries do
// not meet it.
Vec3 RigidBodyWorld::depenetrateCapsule(float radius, float height, Vec3 centre, std::uint32_t layerMask,
                                        const SceneObject* ignore) {
    impl_->sync();
    btCapsuleShape shape(std::max(radius, 0.001f), std::max(0.0f, height - 2 * radius));
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    Vec3 total(0);
    // Deepest contact first, a few times over: enough for a corner or a door closing on the player.
    for (int i = 0; i < 4; ++i) {
        // Each round tests from where the earlier pushes have led, because leaving one wall can
        // press the capsule into another.
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(centre + total)));
        PenetrationCallback cb(*impl_, &probe, layerMask, ignore);
        impl_->world.contactTest(&probe, cb);
        // Contacts shallower than this count as touching; without the tolerance, rounding could
        // use up the rounds on tiny pushes.
        if (cb.deepest > -1e-4f) break;
        total += gl(cb.push);
    }
    return total;
}

} // namespace nn::platform
