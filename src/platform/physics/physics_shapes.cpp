/*
 * Turns scene colliders and body components into Bullet shapes and collision objects.
 * colliderShape picks a convex shape at world scale and reports its frame within the object.
 * staticPart wraps one collider in a fixed object, while bodyPart joins an entry's solid
 * colliders, or a character's capsule, into one rigid body; addToWorld then registers the finished
 * part. Bullet keeps plain pointers to shapes and objects, so the Part that owns them must outlive
 * their use in the world.
 */
#include "platform/physics/physics_internal.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btShapeHull.h>

#include "platform/assets/model_library.h"

namespace nn::platform {

namespace {

// Bullet multiplies the frictions of two touching objects, so a pair built here meets with 0.36.
constexpr float kFriction = 0.6f;

} // namespace

// Takes the lengths of the matrix's axis columns, so the sign is lost: an axis mirrored with -2
// gives 2.
Vec3 RigidBodyWorld::Impl::lossyScale(const glm::mat4& m) {
    return {glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
}

// The scale is left out because a Bullet transform holds only rotation and position; sizes go into
// the shapes instead.
btTransform RigidBodyWorld::Impl::poseOf(const SceneObject& o, const glm::mat4& world) {
    return btTransform(bt(o.rotation()), bt(Vec3(world[3])));
}

// The search starts at the parent, so an object's own body does not count, and a disabled body is
// passed over in favour of one higher up.
const SceneObject* RigidBodyWorld::Impl::bodyAbove(const SceneObject& o) {
    for (const SceneObject* a = o.parent(); a; a = a->parent()) {
        if (auto* rb = a->get<Rigidbody>(); rb && rb->enabled()) return a;
        if (auto* c = a->get<FirstPersonController>(); c && c->enabled()) return a;
    }
    return nullptr;
}

std::unique_ptr<btConvexShape> RigidBodyWorld::Impl::boxShape(Vec3 size) {
    // Takes full sizes. The lower limit gives a flat or zero-sized box some thickness.
    Vec3 half = glm::max(glm::abs(size) * 0.5f, Vec3(0.001f));
    auto box = std::make_unique<btBoxShape>(bt(half));
    // The margin sits inside a box's faces; a thin box needs a thinner one.
    float smallest = std::min({half.x, half.y, half.z});
    // A half size of 0.5 keeps the margin 0.04, while a slab with half thickness 0.01 gets 0.005.
    // With 0.04 the core of that slab would have a negative size.
    box->setMargin(std::min(0.04f, smallest * 0.5f));
    return box;
}

std::unique_ptr<btConvexShape> RigidBodyWorld::Impl::capsuleShape(float radius, float height,
                                                                  CapsuleAxis axis) {
    radius = std::max(radius, 0.001f);
    // The given height includes the round caps, but Bullet wants the distance between their
    // centres: height 1.8 with radius 0.3 gives 1.2. A height below two radii gives 0, which is a
    // sphere.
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

// Three nearly equal sizes give a true sphere, which is exact and cheap to test. Otherwise points
// on nine rings of twelve form a hull, since Bullet's sphere has a single radius.
std::unique_ptr<btConvexShape> RigidBodyWorld::Impl::ellipsoidShape(Vec3 size) {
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
    // The points were added without updating the bounds each time, so this call must follow the
    // last one.
    hull->recalcLocalAabb();
    // A hull's margin lies outside its points, so the default would make the shape visibly fatter.
    hull->setMargin(0.001f);
    return hull;
}

std::unique_ptr<btConvexShape> RigidBodyWorld::Impl::modelHullShape(const ModelMesh& m, Vec3 s) {
    Vec3 centre = (m.boundsMin + m.boundsMax) * 0.5f;
    Vec3 size = m.size();
    for (int a = 0; a < 3; ++a)
        if (size[a] < 1e-6f) size[a] = 1;
    btConvexHullShape all;
    for (const IndexRange* r : {&m.opaque[kLowDetail], &m.transparent[kLowDetail]})
        for (std::uint32_t i = r->first; i < r->first + r->count; ++i)
            all.addPoint(bt((m.vertices[m.indices[i]].position - centre) / size * s), false);
    // Fewer than four points enclose no volume. On null colliderShape falls back to the renderer's
    // basic shape.
    if (all.getNumPoints() < 4) return nullptr;
    // The reduction samples the shape's outline, margin included.
    all.setMargin(0);
    all.recalcLocalAabb();
    btShapeHull reduced(&all);
    if (!reduced.buildHull(0.0f) || reduced.numVertices() < 4) return nullptr;
    // The new hull copies the points, so the two temporary shapes may go when the method returns.
    auto hull = std::make_unique<btConvexHullShape>(
        &reduced.getVertexPointer()->getX(), reduced.numVertices(), static_cast<int>(sizeof(btVector3)));
    hull->recalcLocalAabb();
    hull->setMargin(0.001f);
    return hull;
}

std::unique_ptr<btConvexShape> RigidBodyWorld::Impl::colliderShape(const Collider& c, Vec3 scale,
                                                                   const MeshRenderer* mesh,
                                                                   btTransform& local) const {
    // Sizes use the absolute scale, but centres keep the sign: a centre at x = 1 under a scale of
    // -2 moves to -2, while the size stays positive.
    Vec3 s = glm::abs(scale);
    local.setIdentity();
    if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        local.setOrigin(bt(box->center * scale));
        return boxShape(box->size * s);
    }
    if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
        local.setOrigin(bt(sphere->center * scale));
        // A sphere cannot stretch, so the largest axis decides: radius 0.5 under scale (1, 2, 1)
        // becomes 1.
        return std::make_unique<btSphereShape>(std::max(sphere->radius * std::max({s.x, s.y, s.z}), 0.001f));
    }
    if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
        local.setOrigin(bt(capsule->center * scale));
        int along = capsule->axis == CapsuleAxis::X ? 0 : capsule->axis == CapsuleAxis::Z ? 2 : 1;
        // The radius follows the larger of the two axes across the capsule, and the height follows
        // the axis along it.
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
    // Also reached by a mesh collider without a renderer and by collider types not handled above:
    // a box that fills the object's scale.
    return boxShape(s);
}

void RigidBodyWorld::Impl::addToWorld(Part& p) {
    // Must come before the object is added, because adding it can already run the pair filter,
    // which finds the Part through this pointer and refuses a pair without one.
    p.object->setUserPointer(&p);
    p.object->setFriction(kFriction);
    if (!p.trigger) ++solidChanges;
    if (btRigidBody* rb = p.rigid()) {
        // Group and mask admit everything, leaving the choice of pairs to pairAllowed.
        world.addRigidBody(rb, -1, -1);
    } else {
        world.addCollisionObject(p.object.get(), -1, -1);
        // Not moved by the world: bounds are recomputed only when the object moves.
        p.object->setActivationState(ISLAND_SLEEPING);
    }
}

std::unique_ptr<Part> RigidBodyWorld::Impl::staticPart(Entry& e, Collider& c, const btTransform& pose) {
    auto p = std::make_unique<Part>();
    p->entry = &e;
    p->collider = &c;
    p->trigger = c.isTrigger;
    // colliderShape also fills in the offset, so it must run before the transform is set below.
    p->shape = colliderShape(c, e.scale, e.mesh, p->offset);
    p->object = std::make_unique<btCollisionObject>();
    p->object->setCollisionShape(p->shape.get());
    p->object->setWorldTransform(pose * p->offset);
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (p->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    p->object->setCollisionFlags(flags);
    return p;
}

std::unique_ptr<Part> RigidBodyWorld::Impl::bodyPart(Entry& e, const btTransform& pose) {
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
            // Bullet needs a shape even here. The small sphere only stands in: pairAllowed and
            // queryable refuse inert parts, so nothing meets it.
            p->inert = true;
            p->shape = std::make_unique<btSphereShape>(0.05f);
        } else if (solids.size() == 1) {
            // Bullet takes a body's origin as its centre of mass. A single collider's frame
            // becomes the offset, so the body turns about that collider; a compound keeps the
            // identity and turns about the object's origin.
            p->collider = solids[0];
            p->shape = colliderShape(*solids[0], e.scale, e.mesh, p->offset);
        } else {
            auto compound = std::make_unique<btCompoundShape>();
            for (Collider* c : solids) {
                btTransform local;
                auto child = colliderShape(*c, e.scale, e.mesh, local);
                compound->addChildShape(local, child.get());
                // The compound holds plain pointers, so the part keeps the children alive. Both
                // lists grow in step with the compound's child indices.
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
        // Bullet treats a mass of zero as a body that cannot move, so a dynamic one gets at least
        // a little.
        mass = std::max(e.rigidbody->mass, 1e-3f);
        p->shape->calculateLocalInertia(mass, inertia);
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, p->shape.get(), inertia);
    info.m_startWorldTransform = start;
    info.m_friction = kFriction;
    auto body = std::make_unique<btRigidBody>(info);
    body->setInterpolationWorldTransform(start);
    if (e.kind == BodyKind::Dynamic) {
        // A drag of 1 gives a damping of about 0.63, so the body loses that share of its speed in
        // a second, whatever the step length.
        const Rigidbody& rb = *e.rigidbody;
        // A rate per second as the fraction Bullet keeps per second.
        body->setDamping(1 - std::exp(-std::max(rb.drag, 0.0f)),
                         1 - std::exp(-std::max(rb.angularDrag, 0.0f)));
        body->setLinearVelocity(bt(rb.velocity));
        body->setAngularVelocity(bt(rb.angularVelocity));
        // Has to be set before addToWorld, where Bullet hands its gravity to the new body.
        if (!rb.useGravity) body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // Small fast things (a thrown toy) would pass through walls between steps.
        btVector3 lo, hi;
        p->shape->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 extent = hi - lo;
        float smallest = std::min({extent.x(), extent.y(), extent.z()});
        // A ball 0.1 wide is swept once it moves more than 0.05 in a step, or 3 units a second at
        // 60 steps. The swept sphere's radius of 0.04 stays inside the ball.
        body->setCcdMotionThreshold(smallest * 0.5f);
        body->setCcdSweptSphereRadius(smallest * 0.4f);
    } else {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // A sleeping body would be skipped when bounds are updated, so one moved by advance has to
        // stay awake even after standing still.
        body->setActivationState(DISABLE_DEACTIVATION);
    }
    p->object = std::move(body);
    return p;
}

} // namespace nn::platform
