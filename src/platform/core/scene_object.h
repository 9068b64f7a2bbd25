#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

namespace nn::platform {

// An object placed in a scene: a name, a tag, a layer, an active flag, a place in the hierarchy, a
// transform and its components. Owned by the engine; components hold ObjectRef handles to it.
class SceneObject {
public:
    SceneObject(Engine& engine, std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    Engine& engine() const { return *engine_; }
    ObjectId id() const { return id_; }
    // Stable for the whole run, never reused (unlike the slot of id()).
    std::int64_t instanceId() const { return instanceId_; }

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int l) {
        layer_ = l;
        if (watched_) queueWatchedChange();
    }
    const std::string& layerName() const;

    // Own flag, and whether it and every ancestor are active.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);
    // Hides the object but lets the timed sequences under it wait out the hiding instead of ending them;
    // the pause menu hides a level this way.
    void hideKeepingSequences();
    bool pendingDestroy() const { return pendingDestroy_; }

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    SceneObject* child(std::string_view name) const;
    // Looks a path "a/b" up below this object, active or not.
    SceneObject* findChild(std::string_view path) const;
    void setParent(SceneObject* parent, bool keepWorldTransform = true);
    std::string path() const;

    // Transform. Rotation is a quaternion; Euler helpers take degrees (applied Z, then X, then Y).
    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 p) {
        localPosition_ = p;
        touchTransform();
    }
    Quat localRotation() const { return localRotation_; }
    void setLocalRotation(Quat q) {
        localRotation_ = glm::normalize(q);
        touchTransform();
    }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s) {
        localScale_ = s;
        touchTransform();
    }
    Vec3 localEulerAngles() const;
    void setLocalEulerAngles(Vec3 degrees);

    Vec3 position() const;
    void setPosition(Vec3 world);
    Quat rotation() const;
    void setRotation(Quat world);
    Vec3 eulerAngles() const;
    void setEulerAngles(Vec3 degrees);
    glm::mat4 localToWorld() const;
    // Changes whenever this object's or an ancestor's transform or parent changes, and only then: lets
    // physics skip objects that did not move without recomputing their world transforms.
    std::uint64_t transformVersion() const;
    // The physics world watches the objects it keeps colliders or bodies for. A change to a watched
    // object's transform, parent, layer, activity or components (one added, enabled or disabled), or to
    // the transform or parent of an object above one, is queued on the engine
    // (Engine::takeWatchedChanges): the world looks at what changed and leaves everything else alone.
    void setWatched(bool on);
    bool watched() const { return watched_; }
    // Whether it or an object below it is watched.
    bool watchedInSubtree() const { return watchedBelow_ > 0; }

    // Components, in the order they were added.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* get() const {
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    template <class T>
    T* add() {
        return static_cast<T*>(addComponent(std::make_unique<T>()));
    }
    Component* addComponent(std::unique_ptr<Component> c);

    static Quat fromEuler(Vec3 degrees);
    static Vec3 toEuler(Quat q);

private:
    friend class Engine;
    friend class SceneBuilder;
    void refreshActive(bool holdSequences);
    // Stamps from one clock shared by all objects, so a new parent never looks older than the old one.
    void touchTransform() {
        transformStamp_ = ++transformClock_;
        if (watchedBelow_ > 0) queueWatchedChange();
    }
    // For what sets the transform or the parent directly (the engine, the scene loader).
    static void transformsChanged() { ++transformClock_; }
    friend class Component;
    void queueWatchedChange();
    void endHeldSequences();

    Engine* engine_;
    ObjectId id_;
    std::int64_t instanceId_ = 0;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool pendingDestroy_ = false;
    bool survivesLoads_ = false;
    bool inScene_ = false; // set once the engine made it live
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    Vec3 localPosition_{0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1};
    std::uint64_t transformStamp_ = 0;
    // The world transform as of a reading of the clock: any change anywhere moves the clock on, so a
    // cached value holds exactly while nothing moved (the interaction and the physics read the same
    // objects' positions many times a frame).
    mutable glm::mat4 worldCache_{1};
    mutable Quat worldRotationCache_{1, 0, 0, 0};
    mutable std::uint64_t worldCacheAt_ = ~std::uint64_t{0};
    mutable std::uint64_t worldRotationCacheAt_ = ~std::uint64_t{0};
    bool watched_ = false;
    bool changeQueued_ = false;
    int watchedBelow_ = 0; // watched objects in this subtree, itself included
    static inline std::uint64_t transformClock_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
};

} // namespace nn::platform
