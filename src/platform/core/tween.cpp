/*
 * Animates objects and lights over time: starting a tween records the current value and stores the
 * tween in a reusable slot, and advance() then adds the game delta to each live one, writes the
 * eased value through apply() and frees the slot at the end. Targets are held as ids and resolved
 * again on every step, so a tween whose object is gone is dropped. Handles pair a slot with a
 * generation that kill() raises, so a handle to an ended tween stops matching once its slot is
 * reused.
 */
#include "platform/core/tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/engine.h"
#include "platform/core/world_components.h"

namespace nn::platform {

namespace {
// Maps progress 0..1 onto a curve that also runs from 0 to 1, so easing changes the pace but not
// the end points.
float eased(Ease e, float t) {
    switch (e) {
    case Ease::Linear:
        return t;
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return t * (2 - t);
    case Ease::InOutQuad:
        return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Ease::InOutSine:
        return -(std::cos(std::numbers::pi_v<float> * t) - 1) / 2;
    }
    return t;
}

int axisIndex(Axis a) {
    return a == Axis::X ? 0 : a == Axis::Y ? 1 : 2;
}

// Frame deltas are floats, each off by up to one part in 2^24, so elapsed time can fall just short of the
// duration (50 frames of 1/50 s sum to 0.99999998 s): without slack the tween would finish a frame late.
double finishSlack(double duration) {
    // The floor of one second keeps the slack at a microsecond for short tweens; a 50 s tween gets
    // 0.00005 s.
    return 1e-6 * std::max(1.0, duration);
}
} // namespace

TweenHandle& TweenHandle::loopBackAndForth() {
    // A looping tween has no finish of its own: with a positive duration it runs until it is
    // killed or its target stops resolving. A stale handle changes nothing here.
    if (running()) owner_->tweens_[slot_].loop = true;
    return *this;
}

TweenHandle& TweenHandle::ease(Ease e) {
    if (running()) owner_->tweens_[slot_].easing = e;
    return *this;
}

bool TweenHandle::running() const {
    return owner_ && slot_ < owner_->tweens_.size() && owner_->tweens_[slot_].live &&
           owner_->tweens_[slot_].generation == generation_;
}

void TweenHandle::kill() {
    if (!running()) return;
    owner_->tweens_[slot_].live = false;
    // Raised before the slot can be reused, so copies of this handle fail running() and a second
    // kill cannot put the slot on the free list twice.
    ++owner_->tweens_[slot_].generation;
    owner_->free_.push_back(slot_);
    --owner_->live_;
}

TweenHandle Tweens::add(Tween t) {
    t.live = true;
    std::uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
        // The whole slot is overwritten next, so its generation must be carried over; a reset to
        // the default could make old handles match the new tween.
        t.generation = tweens_[slot].generation;
        tweens_[slot] = t;
    } else {
        slot = static_cast<std::uint32_t>(tweens_.size());
        tweens_.push_back(t);
    }
    ++live_;
    return TweenHandle(this, slot, tweens_[slot].generation);
}

TweenHandle Tweens::move(SceneObject& o, Vec3 to, float duration, Space space) {
    Tween t;
    t.kind = Kind::Move;
    t.target = o.id();
    t.space = space;
    t.from = space == Space::World ? o.position() : o.localPosition();
    t.to = to;
    t.duration = duration;
    return add(t);
}

TweenHandle Tweens::moveAxis(SceneObject& o, Axis axis, float to, float duration, Space space) {
    Tween t;
    t.kind = Kind::MoveAxis;
    t.target = o.id();
    t.space = space;
    t.axis = axis;
    Vec3 p = space == Space::World ? o.position() : o.localPosition();
    // Both ends start as the current position, so after the next step they differ in the tweened
    // axis alone.
    t.from = p;
    t.to = p;
    t.to[axisIndex(axis)] = to;
    t.duration = duration;
    return add(t);
}

TweenHandle Tweens::rotate(SceneObject& o, Vec3 eulerDegrees, float duration, Space space) {
    Tween t;
    t.kind = Kind::Rotate;
    t.target = o.id();
    t.space = space;
    t.fromRot = space == Space::World ? o.rotation() : o.localRotation();
    t.toRot = SceneObject::fromEuler(eulerDegrees);
    t.duration = duration;
    return add(t);
}

TweenHandle Tweens::jump(SceneObject& o, Vec3 to, float height, int jumps, float duration) {
    Tween t;
    t.kind = Kind::Jump;
    t.target = o.id();
    t.from = o.position();
    t.to = to;
    t.height = height;
    // With zero jumps the phase in apply() would stay at 0 and the object would slide without
    // leaving the straight line.
    t.jumps = jumps < 1 ? 1 : jumps;
    t.duration = duration;
    return add(t);
}

TweenHandle Tweens::fadeLightColor(Light& light, Color to, float duration) {
    Tween t;
    t.kind = Kind::LightColor;
    t.target = light.object().id();
    t.fromColor = light.color;
    t.toColor = to;
    t.duration = duration;
    return add(t);
}

void Tweens::killAll(SceneObject& o) {
    ObjectId id = o.id();
    for (std::uint32_t i = 0; i < tweens_.size(); ++i) {
        if (tweens_[i].live && tweens_[i].target == id) TweenHandle(this, i, tweens_[i].generation).kill();
    }
}

void Tweens::clear() {
    for (std::uint32_t i = 0; i < tweens_.size(); ++i) {
        if (tweens_[i].live) TweenHandle(this, i, tweens_[i].generation).kill();
    }
}

void Tweens::apply(Tween& t, float progress) {
    SceneObject* o = engine_.resolve(t.target);
    if (!o) return;
    float k = eased(t.easing, progress);
    switch (t.kind) {
    case Kind::Move:
    case Kind::MoveAxis: {
        Vec3 target = glm::mix(t.from, t.to, k);
        if (t.kind == Kind::MoveAxis) {
            // Only the tweened axis is written, so another tween may drive the others.
            Vec3 now = t.space == Space::World ? o->position() : o->localPosition();
            int a = axisIndex(t.axis);
            now[a] = target[a];
            target = now;
        }
        if (t.space == Space::World)
            o->setPosition(target);
        else
            o->setLocalPosition(target);
        break;
    }
    case Kind::Rotate: {
        // slerp takes the shorter arc, so a turn from 0 to 270 degrees about one axis goes 90
        // degrees the other way.
        Quat q = glm::slerp(t.fromRot, t.toRot, k);
        if (t.space == Space::World)
            o->setRotation(q);
        else
            o->setLocalRotation(q);
        break;
    }
    case Kind::Jump: {
        Vec3 p = glm::mix(t.from, t.to, k);
        // The arc uses raw progress while the path uses the eased k, so hops take equal time under
        // any easing. With 2 jumps at progress 0.25, phase and local are both 0.5 and 4 * 0.5 *
        // 0.5 = 1 gives the full height.
        float phase = progress * static_cast<float>(t.jumps);
        float local = phase - std::floor(phase);
        if (progress >= 1) local = 0;
        p.y += t.height * 4 * local * (1 - local);
        o->setPosition(p);
        break;
    }
    case Kind::LightColor: {
        // The tween knows just the object, so the colour goes to its first Light, and nothing
        // happens if it has none.
        if (auto* light = o->get<Light>()) {
            light->color = Color{t.fromColor.r + (t.toColor.r - t.fromColor.r) * k,
                                 t.fromColor.g + (t.toColor.g - t.fromColor.g) * k,
                                 t.fromColor.b + (t.toColor.b - t.fromColor.b) * k,
                                 t.fromColor.a + (t.toColor.a - t.fromColor.a) * k};
        }
        break;
    }
    }
}

void Tweens::advance(float gameDelta) {
    if (live_ == 0) return;
    // Tweens added while applying (none today) would land past size(); they start next frame.
    const std::size_t n = tweens_.size();
    for (std::uint32_t i = 0; i < n; ++i) {
        Tween& t = tweens_[i];
        if (!t.live) continue;
        if (!engine_.resolve(t.target)) {
            TweenHandle(this, i, t.generation).kill();
            continue;
        }
        t.elapsed += gameDelta;
        // Handled before the loop branch, so a zero duration is never divided by; even a looping
        // tween ends here, at its target value.
        if (t.duration <= 0) {
            apply(t, 1);
            TweenHandle(this, i, t.generation).kill();
            continue;
        }
        if (t.loop) {
            // Back and forth: even legs go out, odd legs come back.
            double legs = t.elapsed / t.duration;
            // Elapsed time is not wrapped, so the leg number gives the direction: with duration 2
            // and elapsed 3.5, legs is 1.75, leg 1 is odd, and progress is 1 - 0.75 = 0.25 on the
            // way back.
            auto leg = static_cast<long long>(std::floor(legs));
            auto within = static_cast<float>(legs - static_cast<double>(leg));
            apply(t, (leg % 2 == 0) ? within : 1 - within);
            continue;
        }
        if (t.elapsed >= t.duration - finishSlack(t.duration)) {
            // Applies exactly 1 rather than the computed ratio, so a long last frame cannot
            // overshoot and the slack cannot leave the value short.
            apply(t, 1);
            TweenHandle(this, i, t.generation).kill();
        } else {
            apply(t, static_cast<float>(t.elapsed / t.duration));
        }
    }
}

} // namespace nn::platform
