#include "flow/clip_motion.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/world_components.h"

namespace nn::game {

using platform::Quat;
using platform::SceneObject;
using platform::Vec3;

void ClipMotion::settle() {
    SceneObject& o = object();
    o.setLocalRotation(o.localRotation() * glm::inverse(turned_));
    o.setLocalPosition(o.localPosition() - shifted_);
    turned_ = Quat(1, 0, 0, 0);
    shifted_ = Vec3(0);
}

void ClipMotion::update() {
    auto* clip = object().get<platform::AnimationController>();
    bool on = clip && clip->enabled();
    if (!on) {
        if (playing_) settle();
        playing_ = false;
        // A drift is part of the pose it leaves behind.
        return;
    }
    if (!playing_) elapsed_ = 0;
    playing_ = true;
    float dt = engine().time().deltaTime;
    elapsed_ += dt;
    SceneObject& o = object();
    // Off what was added last frame, whatever else moved the object since.
    Quat rest = o.localRotation() * glm::inverse(turned_);
    Vec3 restPos = o.localPosition() - shifted_ + drift * dt;
    const double w = 2.0 * M_PI * frequency * elapsed_;
    // Each axis at its own pace, so the sway does not read as one plain swing.
    Vec3 phase(static_cast<float>(std::sin(w)), static_cast<float>(std::sin(w * 1.37 + 1.1)),
               static_cast<float>(std::sin(w * 0.71 + 2.3)));
    turned_ = SceneObject::fromEuler(swayDegrees * phase);
    shifted_ = swayDistance * phase;
    o.setLocalRotation(rest * turned_);
    o.setLocalPosition(restPos + shifted_);
}

void ClipMotion::onDisable() {
    if (playing_) settle();
    playing_ = false;
}

} // namespace nn::game
