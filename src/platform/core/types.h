#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace nn::platform {

class Engine;
class SceneObject;
class Component;
struct AudioClip;

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Quat = glm::quat;

enum class Space { World, Local };

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

// Slot index plus generation: a slot reused by a later object never matches an old id.
struct ObjectId {
    std::uint32_t index = UINT32_MAX;
    std::uint32_t generation = 0;
    bool valid() const { return index != UINT32_MAX; }
    bool operator==(const ObjectId&) const = default;
};

// A reference from a component to a scene object; reads as absent once the object is destroyed.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(SceneObject* object); // NOLINT: implicit on purpose, a pointer converts to a handle
    SceneObject* get() const;
    SceneObject* operator->() const { return get(); }
    SceneObject& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjectRef& o) const { return engine_ == o.engine_ && id_ == o.id_; }
    ObjectId id() const { return id_; }

private:
    Engine* engine_ = nullptr;
    ObjectId id_;
};

// Untyped part of a component reference: the object, and the class the loader checks it carries.
class ComponentRefBase {
public:
    ObjectRef object;
    // Which component of the object: 0 for the first of the wanted class (what the scene files mean),
    // else the serial of one particular component (an object may carry several of a class).
    std::uint64_t serial = 0;
    bool empty() const { return !object; }
};

// A reference to the component of type T on a scene object.
template <class T>
class CompRef : public ComponentRefBase {
public:
    CompRef() = default;
    CompRef(T* component); // NOLINT: implicit, like ObjectRef
    T* get() const;
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
};

// A named clip of the audio library, kept by name so a dump or a reload shows what was set.
struct ClipRef {
    std::string name;
    const AudioClip* clip = nullptr;
    explicit operator bool() const { return clip != nullptr; }
};

// What a bindable operation takes: nothing, or one value of these kinds.
enum class ArgKind { None, Bool, Int, Float, String };

// The argument of an operation bound to a button or toggle at design time.
struct OpArg {
    using Kind = ArgKind; // the scene loader's spelling
    ArgKind kind = ArgKind::None;
    bool b = false;
    int i = 0;
    float f = 0;
    std::string s;
};

// One operation bound to a button or toggle at design time.
struct Binding {
    ObjectRef target;
    std::string className;
    std::string op;
    OpArg arg; // fixed argument set at design time; toggles pass their own bool instead
    std::string targetPath;
};

using Bindings = std::vector<Binding>;

} // namespace nn::platform
