/*
 * Keeps the Bullet world in step with the scene's objects. sync gathers changes into a list of
 * marked entries, and syncEntry then leaves each alone, moves its collision objects or builds them
 * anew, by comparing a stored signature and transform version with the present ones. writeBack
 * carries a body's velocity and pose the other way, recording them as seen so that they do not
 * return as changes. byInstance and movers hold plain pointers to what entries owns, so a removal
 * has to clear all three.
 */
#include "platform/physics/physics_internal.h"

#include <algorithm>
#include <cstring>

namespace nn::platform {

namespace {

// Word at a time: it runs over every collider every step.
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void word(std::uint32_t w) { h = (h ^ w) * 1099511628211ull; }
    void operator()(bool b) { word(b ? 1 : 2); }
    void operator()(int i) { word(static_cast<std::uint32_t>(i)); }
    void operator()(float f) {
        // Hashes the bits, not the value: 0.0 and -0.0 differ, which costs a needless rebuild at
        // worst, while an unchanged NaN stays equal to itself.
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

// The four shapes are tried before Collider, their base, which would otherwise claim them all as
// OtherCollider.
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

} // namespace

// Caches the kind by component class, so the casts in classify run once per class. Components
// sharing a class must therefore be of one kind; one without a class is classified on each call.
ClassKind RigidBodyWorld::Impl::kindOf(const Component& c) {
    const ComponentClass* cls = c.componentClass();
    if (!cls) return classify(c);
    auto it = classKinds.find(cls);
    if (it != classKinds.end()) return it->second;
    ClassKind k = classify(c);
    classKinds.emplace(cls, k);
    return k;
}

bool RigidBodyWorld::Impl::relevant(const SceneObject& o) {
    for (const auto& c : o.components()) {
        ClassKind k = kindOf(*c);
        if (isCollider(k) || k == ClassKind::Rigidbody || k == ClassKind::Character) return true;
    }
    return false;
}

Entry* RigidBodyWorld::Impl::track(SceneObject& o) {
    auto it = byInstance.find(o.instanceId());
    if (it != byInstance.end()) {
        // Known already: something about it changed (a component came, went, or was switched).
        markDirty(*it->second);
        return it->second;
    }
    if (!relevant(o)) return nullptr;
    auto e = std::make_unique<Entry>();
    e->id = nextId++;
    e->ref = ObjectRef(&o);
    e->instanceId = o.instanceId();
    Entry* raw = e.get();
    byInstance.emplace(raw->instanceId, raw);
    entries.push_back(std::move(e));
    o.setWatched(true);
    markDirty(*raw);
    return raw;
}

// Stores raw pointers to the components, so it must run again once one has come or gone. The first
// Rigidbody, character and renderer win; every collider is kept.
void RigidBodyWorld::Impl::readComponents(Entry& e, const SceneObject& o) {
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

// Covers the settings whose change calls for a rebuild. Position is left to the transform version
// and velocity to syncEntry, so neither moving nor pushing an object changes it. A new setting
// that build depends on must be added here, or changing it alone goes unnoticed.
std::uint64_t RigidBodyWorld::Impl::signature(const Entry& e, const SceneObject& o) const {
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

bool RigidBodyWorld::Impl::senses(const Entry& e) {
    return std::any_of(e.parts.begin(), e.parts.end(), [](const auto& p) { return p->trigger; });
}

void RigidBodyWorld::Impl::build(Entry& e, SceneObject& o) {
    // Both are read before unbuild, which clears the flag and empties the parts.
    const bool wasBuilt = e.built;
    const bool sensed = senses(e);
    unbuild(e);
    readComponents(e, o);
    e.layer = o.layer();
    // An enabled character wins over a Rigidbody, and a disabled one counts as absent: an object
    // with only a disabled Rigidbody is Static.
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
    // A static under a body takes that body's instance id, a body its own, and a lone static its
    // entry id negated: entry 7 gets -7. moved compares with this key to notice a new body above.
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
        // The present velocity counts as already written, or syncEntry would take it for a new
        // write by code.
        e.rigidbody->writtenVelocity_ = e.rigidbody->velocity;
        e.rigidbody->writtenAngularVelocity_ = e.rigidbody->angularVelocity;
    }
}

// Wakes sleeping dynamic bodies near the object, as Bullet does not wake them when their support
// is taken away. With a floor top at y = 1.00 the grown bounds reach 1.05, so a body whose bounds
// start at 1.03 wakes.
void RigidBodyWorld::Impl::wakeAround(const btCollisionObject& o) {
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

void RigidBodyWorld::Impl::refreshMovers() {
    if (!moversDirty) return;
    movers.clear();
    for (auto& e : entries) {
        if (e->body) movers.push_back(e.get());
    }
    // Entries were removed by swapping with the last: keep a fixed order for repeatable runs.
    std::sort(movers.begin(), movers.end(), [](const Entry* a, const Entry* b) { return a->id < b->id; });
    moversDirty = false;
}

// Neighbours are woken while the object still has its place, and it leaves the Bullet world before
// parts.clear lets go of it. The entry stays and can be built again.
void RigidBodyWorld::Impl::unbuild(Entry& e) {
    for (auto& p : e.parts) {
        if (!p->isBody && !p->trigger) wakeAround(*p->object);
        if (!p->trigger) ++solidChanges;
        world.removeCollisionObject(p->object.get());
    }
    if (e.body) moversDirty = true;
    e.parts.clear();
    e.body = nullptr;
    e.built = false;
}

// Swaps the last entry into place i, so a loop that calls this must stop or look at i again. The
// Entry is destroyed here, and references to it dangle afterwards. An id left in dirty is skipped
// by lookAtMarked.
void RigidBodyWorld::Impl::removeEntryAt(std::size_t i) {
    Entry& e = *entries[i];
    unbuild(e);
    if (SceneObject* o = e.ref.get()) o->setWatched(false);
    std::erase(movers, &e);
    byInstance.erase(e.instanceId);
    std::swap(entries[i], entries.back());
    entries.pop_back();
}

// Every entry is unbuilt before any is freed, because wakeAround still follows the pointers in
// movers. Occupancies are dropped without the notices that objectGoing sends.
void RigidBodyWorld::Impl::clearAll() {
    for (auto& e : entries) {
        unbuild(*e);
        if (SceneObject* o = e->ref.get()) o->setWatched(false);
    }
    dirty.clear();
    entries.clear();
    byInstance.clear();
    movers.clear();
    moversDirty = false;
    occupancies.clear();
    touching.clear();
    collisionNotices.clear();
}

void RigidBodyWorld::Impl::fullScan() {
    engine.forEachObject([&](SceneObject& o) { track(o); });
}

// Moves the parts other than the body itself. A static solid wakes bodies both where it was and
// where it arrives: those it held up may fall, those it meets must react.
void RigidBodyWorld::Impl::placeParts(Entry& e, const btTransform& pose) {
    for (auto& p : e.parts) {
        if (p.get() == e.body) continue;
        bool wakes = e.kind == BodyKind::Static && !p->trigger;
        if (wakes) wakeAround(*p->object);
        place(*p, pose * p->offset);
        world.updateSingleAabb(p->object.get());
        if (wakes) wakeAround(*p->object);
    }
}

void RigidBodyWorld::Impl::moved(Entry& e, SceneObject& o) {
    glm::mat4 m = o.localToWorld();
    Vec3 scale = lossyScale(m);
    bool wasAttached = e.attached;
    const SceneObject* above = e.kind == BodyKind::Static ? bodyAbove(o) : nullptr;
    // A change of scale or of the body above needs a rebuild. The tolerance absorbs rounding: a
    // scale going from 1 to 1.000005 just moves, 1 to 1.00002 rebuilds.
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
        place(*e.body, t);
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
        place(*e.body, pose * e.body->offset);
        world.updateSingleAabb(rb);
        placeParts(e, pose);
        break;
    }
    }
}

// Returns false only when the object is gone, and then e has been freed. An inactive object loses
// its parts but keeps its entry, to be built again once active.
bool RigidBodyWorld::Impl::syncEntry(Entry& e) {
    SceneObject* o = e.ref.get();
    if (!o) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].get() == &e) {
                removeEntryAt(i);
                break;
            }
        }
        return false;
    }
    if (!o->activeInHierarchy() || o->pendingDestroy()) {
        if (e.built) unbuild(e);
        return true;
    }
    if (o->components().size() != e.componentCount) readComponents(e, *o);
    if (!e.built || rebuildAll || signature(e, *o) != e.signature) {
        build(e, *o);
        return true;
    }
    if (o->transformVersion() != e.version) moved(e, *o);
    if (e.kind == BodyKind::Dynamic) {
        Rigidbody& rb = *e.rigidbody;
        btRigidBody* body = e.body->rigid();
        // writtenVelocity_ is the last value exchanged with Bullet, so a difference means code has
        // written. If writeBack left 0 in both and a script sets y to 5, the body gets 5 and
        // wakes.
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
    return true;
}

// Goes down the tree because a change to a parent, such as a move, reaches its children;
// watchedInSubtree prunes the other branches.
void RigidBodyWorld::Impl::markChanged(SceneObject& o) {
    if (o.watched()) {
        auto it = byInstance.find(o.instanceId());
        if (it != byInstance.end()) markDirty(*it->second);
    }
    for (SceneObject* c : o.children()) {
        if (c->watchedInSubtree()) markChanged(*c);
    }
}

void RigidBodyWorld::Impl::takeChanges() {
    engine.takeWatchedChanges(changed);
    for (SceneObject* o : changed)
        markChanged(*o);
}

void RigidBodyWorld::Impl::sync() {
    if (engine.sceneLoads() != sceneLoads) {
        clearAll();
        sceneLoads = engine.sceneLoads();
        fullScan();
    }
    takeChanges();
    if (rebuildAll) {
        for (auto& e : entries)
            markDirty(*e);
    }
    // Bodies move, and code writes their velocities: they are looked at in every frame.
    if (engine.time().frame != syncedFrame) {
        lookedAt = 0;
        for (Entry* e : movers)
            markDirty(*e);
    }
    lookAtMarked();
    // Each entry is marked once at most: room for all keeps a steady frame from allocating.
    if (dirty.capacity() < entries.size()) {
        dirty.reserve(entries.size());
        dirtyScratch.reserve(entries.size());
    }
    // Cleared only now, since syncEntry reads it during lookAtMarked.
    rebuildAll = false;
    refreshMovers();
    syncedFrame = engine.time().frame;
}

void RigidBodyWorld::Impl::lookAtMarked() {
    // Looking may mark more (a rebuilt collider under another): take the list first.
    while (!dirty.empty()) {
        dirtyScratch.clear();
        dirtyScratch.swap(dirty);
        // Ids, not pointers: an earlier syncEntry in this pass may have removed the entry.
        for (std::int64_t id : dirtyScratch) {
            auto it = byInstance.find(id);
            if (it == byInstance.end()) continue;
            Entry& e = *it->second;
            // Cleared before syncEntry, so that a mark made during the look is kept for the next
            // pass.
            e.dirty = false;
            if (e.lookedFrame != engine.time().frame) {
                e.lookedFrame = engine.time().frame;
                ++lookedAt;
            }
            syncEntry(e);
        }
    }
}

// Needs an entry with both a body and a Rigidbody. Velocities are copied even from a sleeping
// body, the pose only from an active one.
void RigidBodyWorld::Impl::writeBack(Entry& e) {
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
    // Read after both setters, or syncEntry would take this write for a teleport by code.
    e.version = o->transformVersion();
    e.target = pose;
    placeParts(e, pose);
}

void RigidBodyWorld::Impl::objectGoing(SceneObject& object) {
    auto it = byInstance.find(object.instanceId());
    if (it == byInstance.end()) return;
    // A component of a live object went: look at the object again. (A scene load or the engine's end
    // frees objects without destroying them: nothing to tell.)
    if (!object.pendingDestroy()) {
        markDirty(*it->second);
        return;
    }
    Entry& gone = *it->second;
    std::vector<Occupancy> ended;
    // A key packs two entry ids of 32 bits: 3 in the upper half and 7 in the lower make
    // 0x0000000300000007, and the going of either ends it.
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
    // Notices go out last, when the entry and its occupancies have left the lists and movers is up
    // to date.
    for (const Occupancy& o : ended)
        notify(o, false);
}

} // namespace nn::platform
