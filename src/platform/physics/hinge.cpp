/*
 * Turns a hinge object between a closed and an open yaw in response to animation triggers. start()
 * records the closed yaw and how many triggers have already fired. update() reads those added
 * since, lets swing() set the start and end angles, and advances the running turn. A swing
 * reversed midway starts from the current angle.
 */
#include "platform/physics/hinge.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"

namespace nn::platform {

SceneObject* HingeMotion::hingeObject() const {
    if (SceneObject* h = hinge.get()) return h;
    return object().child("Hinge");
}

void HingeMotion::start() {
    if (SceneObject* h = hingeObject()) closedYaw_ = h->localEulerAngles().y;
    if (auto* anim = object().get<AnimationController>()) seenTriggers_ = anim->firedTriggers.size();
}

void HingeMotion::swing(bool open) {
    SceneObject* h = hingeObject();
    if (!h) return;
    from_ = h->localEulerAngles().y;
    // Euler readings come back in 0..360: measure from the closed angle so the turn takes the short way.
    float offset = from_ - closedYaw_;
    while (offset > 180)
        offset -= 360;
    while (offset < -180)
        offset += 360;
    // With a closed yaw of 10, a reading of 350 gives an offset of 340, which becomes -20, so the
    // turn starts at -10.
    from_ = closedYaw_ + offset;
    to_ = closedYaw_ + (open ? openAngle : 0);
    open_ = open;
    elapsed_ = 0;
    moving_ = true;
}

void HingeMotion::update() {
    if (auto* anim = object().get<AnimationController>(); anim && anim->enabled()) {
        const auto& fired = anim->firedTriggers;
        for (; seenTriggers_ < fired.size(); ++seenTriggers_) {
            const std::string& t = fired[seenTriggers_];
            bool opens = std::find(openTriggers.begin(), openTriggers.end(), t) != openTriggers.end();
            bool closes = std::find(closeTriggers.begin(), closeTriggers.end(), t) != closeTriggers.end();
            // Each use fires a pair of triggers for one swing: only a change of direction starts another.
            if (opens && !open_)
                swing(true);
            else if (closes && open_)
                swing(false);
        }
    } else if (anim) {
        // Triggers fired while the controller is disabled count as seen, so they do not replay
        // once it is enabled.
        seenTriggers_ = anim->firedTriggers.size();
    }
    if (!moving_) return;
    SceneObject* h = hingeObject();
    if (!h) {
        moving_ = false;
        return;
    }
    elapsed_ += engine().time().deltaTime;
    float t = duration > 0 ? std::clamp(elapsed_ / duration, 0.0f, 1.0f) : 1.0f;
    // Smoothstep eases both ends: after a quarter of the time the hinge has covered about 0.16 of
    // the turn.
    float eased = t * t * (3 - 2 * t);
    Vec3 e = h->localEulerAngles();
    e.y = from_ + (to_ - from_) * eased;
    h->setLocalEulerAngles(e);
    if (t < 1) return;
    // Cleared before the bindings run, so a swing started by one of them keeps going.
    moving_ = false;
    Engine& eng = engine();
    for (const Binding& b : open_ ? onOpened : onClosed)
        invokeBinding(eng, b);
}

} // namespace nn::platform
