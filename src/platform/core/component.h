#pragma once

#include <vector>

#include "platform/core/reflect.h"
#include "platform/core/scene_object.h"
#include "platform/core/sequence.h"

namespace nn::platform {

class Log;
class KeyValueStore;
class DeviceService;
class AnalyticsSdk;
struct Services;

// A behaviour attached to a scene object. The engine calls its moments:
//   awake()      when it is created, or when its object first becomes active if it was placed hidden;
//   start()      once, before the first frame in which it takes part;
//   update()     every frame while enabled and active;
//   onEnable() / onDisable() when it starts or stops taking part;
//   onTriggerEnter/Exit() when a body enters or leaves its object's trigger volume;
//   onCollisionEnter() when a solid contact begins;
//   onDestroy()  before it is freed.
class Component {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual void awake() {}
    virtual void start() {}
    virtual void update() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onTriggerEnter(SceneObject& /*other*/) {}
    virtual void onTriggerExit(SceneObject& /*other*/) {}
    // A solid contact began; relativeSpeed is the bodies' speed against each other along the contact.
    virtual void onCollisionEnter(SceneObject& /*other*/, float /*relativeSpeed*/) {}
    virtual void onDestroy() {}

    template <class D>
    static void describe(D&) {}

    SceneObject& object() const { return *object_; }
    Engine& engine() const;
    Services& services() const;
    // Null for a class no registry knows (test-only components).
    const ComponentClass* componentClass() const { return class_; }
    // Unique for the run; tells apart several components of one class on one object.
    std::uint64_t serial() const { return serial_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, on an object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Timed sequences owned by this component; they end when its object is destroyed or hidden.
    SequenceId startSequence(Sequence seq);
    void stopSequence(SequenceId id);
    void stopAllSequences();

protected:
    static WaitAwaiter wait(double seconds) { return {WaitKind::GameTime, seconds}; }
    static WaitAwaiter waitReal(double seconds) { return {WaitKind::RealTime, seconds}; }
    static WaitAwaiter nextFrame() { return {WaitKind::NextFrame, 0}; }
    static WaitAwaiter endOfFrame() { return {WaitKind::EndOfFrame, 0}; }

private:
    friend class Engine;
    friend class SceneObject;
    friend class SceneBuilder;
    void holdSequences(bool held);

    static std::uint64_t nextSerial_;
    SceneObject* object_ = nullptr;
    const ComponentClass* class_ = nullptr;
    std::uint64_t serial_ = ++nextSerial_;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool takingPart_ = false; // onEnable ran without a matching onDisable
    bool destroyed_ = false;
    std::vector<SequenceId> sequences_;
};

template <class T>
CompRef<T>::CompRef(T* component) {
    if (component) {
        object = ObjectRef(&component->object());
        serial = component->serial();
    }
}

template <class T>
T* CompRef<T>::get() const {
    SceneObject* o = object.get();
    if (!o) return nullptr;
    if (serial == 0) return o->template get<T>();
    for (const auto& c : o->components()) {
        if (c->serial() == serial) return dynamic_cast<T*>(c.get());
    }
    return nullptr;
}

} // namespace nn::platform
