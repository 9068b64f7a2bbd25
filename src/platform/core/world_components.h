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
    NN_FIELDS(AnimationController);
    NN_FIELD(controller, std::string);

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
        describeFields<NnSelf>(d);
        d.op("SetTrigger", &AnimationController::setTrigger);
    }
};

enum class LightKind { Point, Spot, Directional };

class Light : public Component {
public:
    NN_FIELDS(Light);
    LightKind kind = LightKind::Point;
    NN_FIELD(color, Color){1, 1, 1, 1};
    NN_FIELD(intensity, float) = 1;
    NN_FIELD(range, float) = 10;
    NN_FIELD(spotAngle, float) = 30;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.enumField("kind", &Light::kind, {"point", "spot", "directional"});
    }
};

class ParticleSystem : public Component {
public:
    NN_FIELDS(ParticleSystem);
    NN_FIELD(effect, std::string);
    NN_FIELD(playOnStart, bool) = false;

    void play() { playing_ = true; }
    void stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    void onEnable() override {
        if (playOnStart) playing_ = true;
    }

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("Play", &ParticleSystem::play).op("Stop", &ParticleSystem::stop);
    }

private:
    bool playing_ = false;
};

// A collider; a trigger volume when isTrigger is set. Disabling it disarms the volume.
class Collider : public Component {
public:
    NN_FIELDS(Collider);
    NN_FIELD(isTrigger, bool) = false;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

class BoxCollider : public Collider {
public:
    NN_FIELDS(BoxCollider);
    NN_FIELD(center, Vec3){0};
    NN_FIELD(size, Vec3){1};

    template <class D>
    static void describe(D& d) {
        d.template inherit<Collider>();
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::platform
