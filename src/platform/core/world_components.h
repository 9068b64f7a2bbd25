#pragma once

// Engine components the game shows, hides and drives: animation controllers, lights, particle systems,
// trigger volumes. Physics and rendering backends read the same components.

#include <map>
#include <string>
#include <vector>

#include "platform/core/component.h"

namespace nn::platform {

// Plays an object's design-time animation; the model keeps the triggers fired and the booleans set.
class AnimationController : public Component {
public:
    std::string controller;

    void setTrigger(const std::string& name) { firedTriggers.push_back(name); }
    void setBool(const std::string& name, bool value) { bools[name] = value; }
    bool getBool(const std::string& name) const {
        auto it = bools.find(name);
        return it != bools.end() && it->second;
    }

    std::vector<std::string> firedTriggers;
    std::map<std::string, bool> bools;

    template <class D>
    static void describe(D& d) {
        d.field("controller", &AnimationController::controller)
            .op("SetTrigger", &AnimationController::setTrigger);
    }
};

enum class LightKind { Point, Spot, Directional };

class Light : public Component {
public:
    LightKind kind = LightKind::Point;
    Color color{1, 1, 1, 1};
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;

    template <class D>
    static void describe(D& d) {
        d.enumField("kind", &Light::kind, {"point", "spot", "directional"})
            .field("color", &Light::color)
            .field("intensity", &Light::intensity)
            .field("range", &Light::range)
            .field("spotAngle", &Light::spotAngle);
    }
};

class ParticleSystem : public Component {
public:
    std::string effect;
    bool playOnStart = false;

    void play() { playing_ = true; }
    void stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    void onEnable() override {
        if (playOnStart) playing_ = true;
    }

    template <class D>
    static void describe(D& d) {
        d.field("effect", &ParticleSystem::effect)
            .field("playOnStart", &ParticleSystem::playOnStart)
            .op("Play", &ParticleSystem::play)
            .op("Stop", &ParticleSystem::stop);
    }

private:
    bool playing_ = false;
};

// A collider; a trigger volume when isTrigger is set. Disabling it disarms the volume.
class Collider : public Component {
public:
    bool isTrigger = false;

    template <class D>
    static void describe(D& d) {
        d.field("isTrigger", &Collider::isTrigger);
    }
};

class BoxCollider : public Collider {
public:
    Vec3 center{0};
    Vec3 size{1};

    template <class D>
    static void describe(D& d) {
        d.template inherit<Collider>()
            .field("center", &BoxCollider::center)
            .field("size", &BoxCollider::size);
    }
};

} // namespace nn::platform
