/*
 * Keeps a scene tree whose nodes store local transforms and derive world ones on demand by walking
 * up through their parents. One clock shared by all objects dates the cached world values, so
 * moving anything makes them all stale. Activity runs the other way: a change is worked out at a
 * node, reported to the engine, then pushed down to the children. Both depend on the parent link,
 * so reparenting has to mend child lists, watch counts, transform and activity in a fixed order.
 * Watched objects that change are queued by id on the engine.
 */
#include "platform/core/scene_object.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/component.h"
#include "platform/core/engine.h"

namespace nn::platform {

ObjectRef::ObjectRef(SceneObject* object) {
    if (object) {
        engine_ = &object->engine();
        id_ = object->id();
    }
}

SceneObject* ObjectRef::get() const {
    return engine_ ? engine_->resolve(id_) : nullptr;
}

SceneObject::SceneObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

const std::string& SceneObject::layerName() const {
    return engine_->layerName(layer_);
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ != active) {
        activeSelf_ = active;
        if (inScene_) refreshActive(false);
    }
    // Runs even when the flag was already off, as after hideKeepingSequences: the second hiding
    // changes no activity, yet must end what the first one kept.
    if (!active && inScene_) endHeldSequences();
}

void SceneObject::endHeldSequences() {
    // A paused part of the tree was already hidden, so refreshActive did not reach it: hiding it for good
    // must still end the sequences the pause was keeping.
    if (activeInHierarchy_) return;
    for (auto& c : components_)
        c->stopAllSequences();
    for (SceneObject* c : children_)
        c->endHeldSequences();
}

void SceneObject::hideKeepingSequences() {
    if (!activeSelf_) return;
    activeSelf_ = false;
    if (inScene_) refreshActive(true);
}

// A node whose effective state stays the same stops the walk, because its descendants depend on it
// alone. The new state is stored before the engine and the children hear of it, since each child
// reads its parent's.
void SceneObject::refreshActive(bool holdSequences) {
    bool now = activeSelf_ && inScene_ && (!parent_ || parent_->activeInHierarchy_);
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    if (watched_) queueWatchedChange();
    engine_->activationChanged(*this, now, holdSequences);
    // A child list can change while components react; walk a copy.
    std::vector<SceneObject*> kids = children_;
    for (SceneObject* c : kids) {
        // A reaction may have moved this child elsewhere, and setParent has then already refreshed
        // it under its new parent.
        if (c->parent_ == this) c->refreshActive(holdSequences);
    }
}

SceneObject* SceneObject::child(std::string_view n) const {
    for (SceneObject* c : children_) {
        if (c->name_ == n) return c;
    }
    return nullptr;
}

// Takes the first child of each name and never backtracks to a sibling with the same name. An
// empty path gives this object itself, and "a/" gives the same as "a".
SceneObject* SceneObject::findChild(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty() && at) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        at = at->child(part);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(at);
}

void SceneObject::setParent(SceneObject* parent, bool keepWorldTransform) {
    if (parent == parent_ || parent == this) return;
    for (SceneObject* p = parent; p; p = p->parent_) {
        if (p == this) return; // would make a cycle
    }
    // Read while the old parent is still linked. World scale is not kept: a child of scale 1 put
    // under a parent of scale 2 doubles in size.
    Vec3 worldPos = position();
    Quat worldRot = rotation();
    if (parent_) {
        std::erase(parent_->children_, this);
    } else if (inScene_) {
        std::erase(engine_->roots_, this);
    }
    // The watched objects below move with it.
    for (SceneObject* a = parent_; a && watchedBelow_; a = a->parent_)
        a->watchedBelow_ -= watchedBelow_;
    parent_ = parent;
    for (SceneObject* a = parent_; a && watchedBelow_; a = a->parent_)
        a->watchedBelow_ += watchedBelow_;
    touchTransform();
    if (parent_) {
        parent_->children_.push_back(this);
    } else if (inScene_) {
        engine_->roots_.push_back(this);
    }
    if (keepWorldTransform) {
        setPosition(worldPos);
        setRotation(worldRot);
    }
    if (inScene_) refreshActive(false);
}

std::string SceneObject::path() const {
    std::string p = name_;
    for (const SceneObject* a = parent_; a; a = a->parent_)
        p = a->name_ + "/" + p;
    return p;
}

Quat SceneObject::fromEuler(Vec3 d) {
    Vec3 r = glm::radians(d);
    Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
    Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
    Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

Vec3 SceneObject::toEuler(Quat q) {
    // In double: near the poles Y and Z come from tiny entries, where float rounding turns into whole
    // degrees.
    glm::dmat3 m = glm::mat3_cast(glm::normalize(glm::dquat(q.w, q.x, q.y, q.z)));
    // m[col][row]; the rotation is Ry * Rx * Rz.
    double sx = std::clamp(-m[2][1], -1.0, 1.0);
    // The third column is (sin y cos x, -sin x, cos y cos x), so this length is |cos x| and X
    // lands within ±90 degrees. The angles may thus differ from those put in: (120, 0, 0) comes
    // back as (60, 180, 180), the same rotation.
    double cx = std::sqrt(m[2][0] * m[2][0] + m[2][2] * m[2][2]);
    double x = std::atan2(sx, cx);
    double y, z;
    if (cx > 1e-7) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // At a pole Y and Z turn about the same axis: all of it goes to Y.
        y = std::atan2(-m[0][2], m[0][0]);
        // With X at 90 only Y minus Z can be recovered: (90, 50, 20) reads back as (90, 30, 0).
        z = 0;
    }
    Vec3 deg = Vec3(glm::degrees(glm::dvec3(x, y, z)));
    for (int i = 0; i < 3; ++i) {
        deg[i] = std::fmod(deg[i], 360.0f);
        if (deg[i] < 0) deg[i] += 360.0f;
        // A hair below zero, such as -0.001, has just wrapped to 359.999; it becomes 0 here.
        if (deg[i] > 359.995f) deg[i] = 0;
        if (std::abs(deg[i]) < 0.0005f) deg[i] = 0;
    }
    return deg;
}

Vec3 SceneObject::localEulerAngles() const {
    return toEuler(localRotation_);
}
void SceneObject::setLocalEulerAngles(Vec3 degrees) {
    localRotation_ = fromEuler(degrees);
    touchTransform();
}

glm::mat4 SceneObject::localToWorld() const {
    // The stamp starts at the largest value, so the first call computes.
    if (worldCacheAt_ == transformClock_) return worldCache_;
    glm::mat4 m = glm::translate(glm::mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
                  glm::scale(glm::mat4(1), localScale_);
    worldCache_ = parent_ ? parent_->localToWorld() * m : m;
    worldCacheAt_ = transformClock_;
    return worldCache_;
}

Vec3 SceneObject::position() const {
    if (!parent_) return localPosition_;
    return Vec3(parent_->localToWorld() * glm::vec4(localPosition_, 1));
}

void SceneObject::setPosition(Vec3 world) {
    touchTransform();
    if (!parent_) {
        localPosition_ = world;
        return;
    }
    // Needs a parent matrix that can be inverted, so no scale of zero above this object.
    localPosition_ = Vec3(glm::inverse(parent_->localToWorld()) * glm::vec4(world, 1));
}

Quat SceneObject::rotation() const {
    if (!parent_) return localRotation_;
    if (worldRotationCacheAt_ != transformClock_) {
        worldRotationCache_ = parent_->rotation() * localRotation_;
        worldRotationCacheAt_ = transformClock_;
    }
    return worldRotationCache_;
}

void SceneObject::setRotation(Quat world) {
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * world : world);
    touchTransform();
}

void SceneObject::setWatched(bool on) {
    // Repeated calls must not count twice, or the ancestors' totals would never return to zero.
    if (on == watched_) return;
    watched_ = on;
    const int change = on ? 1 : -1;
    for (SceneObject* a = this; a; a = a->parent_)
        a->watchedBelow_ += change;
}

void SceneObject::queueWatchedChange() {
    // Queued once however often it changes, until the flag is cleared.
    if (changeQueued_ || !engine_) return;
    changeQueued_ = true;
    engine_->watchedChanges_.push_back(id_);
}

// Stamps come from one rising clock, so the newest in the chain wins: own 5 and parent 9 give 9,
// and a grandparent moved at 12 gives 12.
std::uint64_t SceneObject::transformVersion() const {
    std::uint64_t v = transformStamp_;
    for (const SceneObject* a = parent_; a; a = a->parent_)
        v = std::max(v, a->transformStamp_);
    return v;
}

Vec3 SceneObject::eulerAngles() const {
    return toEuler(rotation());
}
void SceneObject::setEulerAngles(Vec3 degrees) {
    setRotation(fromEuler(degrees));
}

Component* SceneObject::addComponent(std::unique_ptr<Component> c) {
    return engine_->attach(*this, std::move(c));
}

} // namespace nn::platform
