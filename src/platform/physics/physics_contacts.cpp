/*
 * Runs the physics in fixed steps and turns what it finds into collision and trigger notices.
 * advance() brings the entries up to date, spends the stored time in whole steps, and moves the
 * non-dynamic bodies a part of their way before each one. Around every step preTick saves the
 * velocities and afterTick compares solid contacts with the sorted touching list, queueing a
 * notice for a new pair. After the last step overlapsNow tests the trigger pairs exactly, and
 * deliver compares them with occupancies. Notices reach components from deliver alone, once those
 * lists are settled.
 */
#include "platform/physics/physics_internal.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

namespace nn::platform {

namespace {

// A new solid contact counts from this depth; it lasts while the contact manifold keeps any point.
constexpr float kTouchDistance = 0.005f;

// Separating axes of two boxes (half sizes, world frames): exact, and cheaper than a contact test.
bool boxesOverlap(const btVector3& ha, const btTransform& ta, const btVector3& hb, const btTransform& tb) {
    // r holds the dot product of axis i of the first box with axis j of the second, and t the
    // offset between centres in the first box's frame. All fifteen tests below use these alone.
    const btMatrix3x3& ra = ta.getBasis();
    const btMatrix3x3& rb = tb.getBasis();
    btVector3 d = tb.getOrigin() - ta.getOrigin();
    float r[3][3], absR[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
        btVector3 ai = ra.getColumn(i);
        t[i] = ai.dot(d);
        for (int j = 0; j < 3; ++j) {
            r[i][j] = ai.dot(rb.getColumn(j));
            // For parallel edges the cross product of two axes is zero, so both sides of the last
            // test would be 0 and 0 >= 0 would report a gap between overlapping boxes. The small
            // term keeps the right side above zero.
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
    // Face axes alone miss boxes that pass each other edge to edge, so the nine cross products of
    // one axis from each are tried too.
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

// Clamps the centre, in the box's frame, to the nearest point of the box. With half size 1 and a
// centre at x = 1.5 the squared distance is 0.25: radius 0.5 only touches and gives false, radius
// 0.6 gives true. A centre inside the box has distance 0.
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
    // Swapping the arguments puts the compound first, so the loop above handles either side.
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
    // Distance measures the shapes without their margins and returns false when those cores meet
    // or the solver fails; the status tells the two apart. A sphere's core is its centre and its
    // margin its radius, so a sphere of 0.5 overlaps a hull with margin 0.001 when its centre is
    // nearer than 0.501.
    if (btGjkEpaSolver2::Distance(ca, ta, cb, tb, tb.getOrigin() - ta.getOrigin(), r))
        return r.distance < ca->getMargin() + cb->getMargin();
    return r.status == btGjkEpaSolver2::sResults::Penetrating;
}

} // namespace

// By the end of a step the solver has already taken away the speed of an impact, so afterTick
// needs the velocities saved here.
void RigidBodyWorld::Impl::preTick(btDynamicsWorld* w, btScalar) {
    auto* self = static_cast<Impl*>(w->getWorldUserInfo());
    for (Entry* e : self->movers) {
        btRigidBody* rb = e->body->rigid();
        e->body->lastLinear = rb->getLinearVelocity();
        e->body->lastAngular = rb->getAngularVelocity();
    }
}

void RigidBodyWorld::Impl::postTick(btDynamicsWorld* w, btScalar) {
    static_cast<Impl*>(w->getWorldUserInfo())->afterTick();
}

// Velocity of a point on a turning body, from the speeds saved before the step. Turning at 2
// radians per second about y, a point 0.5 along x from the centre moves at 1 along -z. Parts that
// are not bodies count as still.
btVector3 RigidBodyWorld::Impl::pointVelocity(const Part& p, const btVector3& at) {
    if (!p.isBody) return {0, 0, 0};
    btVector3 com = p.object->getWorldTransform().getOrigin();
    return p.lastLinear + p.lastAngular.cross(at - com);
}

void RigidBodyWorld::Impl::afterTick() {
    touchingScratch.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        int points = m->getNumContacts();
        if (points == 0) continue;
        Part* a = partOf(m->getBody0());
        Part* b = partOf(m->getBody1());
        if (!a || !b || a->trigger || b->trigger) continue;
        // The key names the two entries, not their parts, so objects that touch through several
        // colliders are one pair.
        std::uint64_t key = pairKey(a->entry->id, b->entry->id);
        // The binary search relies on the sort at the end of the previous call.
        bool was = std::binary_search(touching.begin(), touching.end(), key);
        int deepest = 0;
        for (int j = 1; j < points; ++j) {
            if (m->getContactPoint(j).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = j;
        }
        const btManifoldPoint& cp = m->getContactPoint(deepest);
        // A new pair at distance 0.008 is neither reported nor recorded, while a known pair at
        // 0.008 stays in the list. The two limits keep a resting contact that wavers from being
        // reported again and again.
        if (!was && cp.getDistance() > kTouchDistance) continue;
        // The scratch list is not sorted yet, hence the linear search; it stops a second manifold
        // of the same pair from queueing another notice.
        if (!was && std::find(touchingScratch.begin(), touchingScratch.end(), key) == touchingScratch.end()) {
            btVector3 relative =
                pointVelocity(*a, cp.getPositionWorldOnA()) - pointVelocity(*b, cp.getPositionWorldOnB());
            // Only the speed along the normal counts, so sliding adds nothing: a relative velocity
            // of (3, -4, 0) against the normal (0, 1, 0) gives 4.
            collisionNotices.push_back(
                {a->entry->ref, b->entry->ref, std::abs(relative.dot(cp.m_normalWorldOnB))});
        }
        touchingScratch.push_back(key);
    }
    std::sort(touchingScratch.begin(), touchingScratch.end());
    touchingScratch.erase(std::unique(touchingScratch.begin(), touchingScratch.end()), touchingScratch.end());
    touching.swap(touchingScratch);
}

std::vector<RigidBodyWorld::Impl::Occupancy>& RigidBodyWorld::Impl::overlapsNow() {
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
        // Checked before the exact test to save work. Only pairs already found to overlap are
        // listed, so another part of the same two entries still gets its chance.
        if (std::any_of(now.begin(), now.end(), [&](const Occupancy& o) { return o.key == key; })) continue;
        if (!overlaps(oa->getCollisionShape(), oa->getWorldTransform(), ob->getCollisionShape(),
                      ob->getWorldTransform()))
            continue;
        // The lower id goes first, as in the key, so a and b do not say which one is the trigger.
        bool aFirst = a->entry->id < b->entry->id;
        now.push_back({key, aFirst ? a->entry->ref : b->entry->ref, aFirst ? b->entry->ref : a->entry->ref});
    }
    std::sort(now.begin(), now.end(), [](const Occupancy& x, const Occupancy& y) { return x.key < y.key; });
    return now;
}

void RigidBodyWorld::Impl::deliverCollision(SceneObject& self, SceneObject& other, float speed) {
    if (self.pendingDestroy()) return;
    ObjectRef guard(&other);
    ObjectRef selfGuard(&self);
    // A component may add or remove components or destroy either object, so the size is read again
    // and both guards are tested before each call.
    for (std::size_t i = 0; i < self.components().size() && guard && selfGuard; ++i) {
        Component& c = *self.components()[i];
        if (c.isActiveAndEnabled()) c.onCollisionEnter(other, speed);
    }
}

void RigidBodyWorld::Impl::advance(float dt) {
    // What changed since the last look (the player's own step, say), and the bodies again: code may
    // have written their velocities since.
    for (Entry* e : movers)
        markDirty(*e);
    sync();
    if (dt > 0) accumulator += dt;
    int steps = 0;
    // A hair of slack: frames of exactly one step must not alternate between none and two.
    while (accumulator + 1e-6 >= step && steps < maxSubSteps) {
        accumulator -= step;
        ++steps;
    }
    // Time beyond the step limit is dropped, or one slow frame would burden the next ones. With
    // steps of 1/60 and a limit of 4, a frame of 0.11 takes 4 steps, leaves about 0.043 and keeps
    // 0.01.
    if (accumulator >= step) accumulator = std::fmod(accumulator, static_cast<double>(step));
    // The slack in the loop can take the remainder just below zero.
    if (accumulator < 0) accumulator = 0;
    if (steps == 0) return;

    for (int s = 1; s <= steps; ++s) {
        // With 3 steps t is 1/3, 2/3 and 1, so the last step ends on the target. Bullet derives a
        // kinematic body's velocity from these moves, and one jump would push things far too hard.
        float t = static_cast<float>(s) / static_cast<float>(steps);
        bool awake = false;
        for (Entry* e : movers) {
            if (e->kind == BodyKind::Dynamic) {
                // The step moves it: queries may meet it elsewhere.
                awake = awake || (e->body->object->isActive() && !e->body->inert);
                continue;
            }
            btTransform pose;
            pose.setOrigin(e->previous.getOrigin().lerp(e->target.getOrigin(), t));
            pose.setRotation(e->previous.getRotation().slerp(e->target.getRotation(), t));
            place(*e->body, pose * e->body->offset);
        }
        if (awake) ++solidChanges;
        // Zero substeps makes Bullet take exactly one step of this length, without a time store of
        // its own.
        world.stepSimulation(step, 0, step);
    }
    for (Entry* e : movers) {
        if (e->kind != BodyKind::Dynamic) {
            // Set only after steps were taken: a frame without a step leaves the start alone, and
            // the next step covers the whole way.
            e->previous = e->target;
            continue;
        }
        writeBack(*e);
    }
    // Colliders carried by bodies that just moved.
    takeChanges();
    lookAtMarked();
    // A step finds its pairs before it moves the bodies. Bounds first, then pairs, or overlapsNow
    // would read candidates from the old positions.
    world.updateAabbs();
    world.computeOverlappingPairs();
    deliver(overlapsNow());
}

void RigidBodyWorld::Impl::deliver(std::vector<RigidBodyWorld::Impl::Occupancy>& now) {
    std::vector<CollisionNotice> hits;
    hits.swap(collisionNotices);
    std::vector<Occupancy> left, entered;
    // Both lists must be sorted by key. With old keys 1, 2 and new keys 2, 3, key 1 has left and
    // key 3 has entered.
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
        // Looked up again because the first delivery may have destroyed either object.
        a = n.a.get();
        b = n.b.get();
        if (a && b) deliverCollision(*b, *a, n.speed);
    }
    for (const Occupancy& o : left)
        notify(o, false);
    for (const Occupancy& o : entered)
        notify(o, true);
}

// Each object is told about the other, whichever is the trigger. The references are resolved anew
// for the second side, since the first call may destroy one of them.
void RigidBodyWorld::Impl::notify(const Occupancy& o, bool enter) {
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

// Drops the pairs of an entry without an exit notice. The key holds the lower id in its upper
// half: ids 7 and 3 give 3 above and 7 below, so both halves are compared. Erasing keeps the order
// that deliver needs.
void RigidBodyWorld::Impl::forgetOccupancies(std::uint32_t id) {
    std::erase_if(occupancies,
                  [&](const Occupancy& o) { return (o.key >> 32) == id || (o.key & 0xFFFFFFFFu) == id; });
}

} // namespace nn::platform
