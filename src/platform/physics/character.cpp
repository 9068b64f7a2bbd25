#include "platform/physics/character.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/render_components.h"
#include "platform/physics/physics.h"

namespace nn::platform {

namespace {

const Vec3 kUp(0, 1, 0);
constexpr float kMaxFallSpeed = 50;
// A hitch is walked as this much at most, so that it cannot carry the capsule through a floor.
constexpr float kLongestFrame = 1.0f;

float wrapDegrees(float d) {
    d = std::fmod(d, 360.0f);
    return d < 0 ? d + 360.0f : d;
}

} // namespace

SceneObject* FirstPersonController::cameraObject() const {
    if (SceneObject* c = camera.get()) return c;
    for (SceneObject* c : object().children()) {
        if (c->get<Camera>()) return c;
    }
    for (SceneObject* c : object().children()) {
        if (c->compareTag("MainCamera")) return c;
    }
    return nullptr;
}

void FirstPersonController::awake() {
    if (PhysicsWorld* w = engine().physics()) w->track(object());
}

void FirstPersonController::onEnable() {
    awake();
}

void FirstPersonController::onDestroy() {
    if (PhysicsWorld* w = engine().physics()) w->objectGoing(object());
}

void FirstPersonController::noteWritten() {
    lastVersion_ = object().transformVersion();
    placed_ = true;
}

void FirstPersonController::teleport(Vec3 position, Quat rotation) {
    Vec3 euler = SceneObject::toEuler(rotation);
    yaw_ = euler.y;
    object().setPosition(position);
    object().setRotation(SceneObject::fromEuler({0, yaw_, 0}));
    if (SceneObject* cam = cameraObject()) {
        pitch_ = -(euler.x > 180 ? euler.x - 360 : euler.x);
        pitch_ = std::clamp(pitch_, -85.0f, 85.0f);
        cam->setLocalEulerAngles({-pitch_, 0, 0});
    }
    velocity_ = Vec3(0);
    // Look for the ground within a step below; a start point in the air still falls.
    grounded_ = true;
    settle(position);
    noteWritten();
}

void FirstPersonController::settle(Vec3 feet) {
    stepFeet_ = previousFeet_ = feet;
    pending_ = 0;
}

void FirstPersonController::update() {
    if (!placed_ || object().transformVersion() != lastVersion_) {
        // Placed or moved by code since the last frame: a teleport.
        velocity_ = Vec3(0);
        grounded_ = true;
        settle(object().position());
    }
    const InputState& in = engine().input();
    look(lookEnabled ? in.axis(InputAxis::LookX) : 0, lookEnabled ? in.axis(InputAxis::LookY) : 0);
    float dt = std::min(engine().time().deltaTime, kLongestFrame);
    if (dt > 0) {
        if (movementEnabled) {
            // Fixed steps, whatever the frame rate: the same controls walk the same path at 20 frames a
            // second and at 240. The object is drawn between the last two steps, so the view glides.
            pending_ += dt;
            while (pending_ >= kMoveStep) {
                pending_ -= kMoveStep;
                previousFeet_ = stepFeet_;
                stepFeet_ = move(stepFeet_, kMoveStep);
            }
            object().setPosition(glm::mix(previousFeet_, stepFeet_, pending_ / kMoveStep));
        } else {
            velocity_ = Vec3(0);
            settle(object().position());
        }
    }
    noteWritten();
}

void FirstPersonController::look(float lookX, float lookY) {
    // Read back first: a scripted moment may have turned the player or tilted the camera.
    yaw_ = SceneObject::toEuler(object().rotation()).y;
    if (lookX != 0) {
        yaw_ = wrapDegrees(yaw_ + lookX * lookSensitivityX);
        object().setRotation(SceneObject::fromEuler({0, yaw_, 0}));
    }
    SceneObject* cam = cameraObject();
    if (!cam) return;
    Vec3 e = cam->localEulerAngles();
    pitch_ = -(e.x > 180 ? e.x - 360 : e.x);
    if (lookY != 0) {
        pitch_ = std::clamp(pitch_ + lookY * lookSensitivityY, -85.0f, 85.0f);
        cam->setLocalEulerAngles({-pitch_, e.y, e.z});
    }
}

Vec3 FirstPersonController::move(Vec3 feet, float dt) {
    const InputState& in = engine().input();
    Vec2 stick(in.axis(InputAxis::MoveX), in.axis(InputAxis::MoveY));
    if (glm::length(stick) > 1) stick = glm::normalize(stick);
    float yawRad = glm::radians(yaw_);
    Vec3 forward(std::sin(yawRad), 0, std::cos(yawRad));
    Vec3 right(std::cos(yawRad), 0, -std::sin(yawRad));
    Vec3 wish = (right * stick.x + forward * stick.y) * walkSpeed;

    Vec3 flat(velocity_.x, 0, velocity_.z);
    Vec3 change = wish - flat;
    float most = std::max(acceleration, 0.0f) * dt;
    if (glm::length(change) > most) change *= most / glm::length(change);
    flat += change;

    PhysicsWorld* world = engine().physics();
    if (!world) {
        velocity_ = flat;
        return feet + flat * dt;
    }
    world->syncScene();
    float vy = grounded_ ? 0 : std::max(velocity_.y - gravity * dt, -kMaxFallSpeed);
    const Vec3 displacement(flat.x * dt, vy * dt, flat.z * dt);
    // Standing on the ground with nothing around changed since the last sweep that went nowhere: it
    // would go nowhere again. A door swung into the body, or the floor moved, is a change.
    const bool standing = grounded_ && displacement == Vec3(0);
    const StillSweep here{world->solidChanges(), feet, radius, height, stepOffset, slopeLimit,
                          object().layer()};
    if (standing && stood_ && here == still_) {
        velocity_ = Vec3(0);
        return feet;
    }
    Vec3 moved = moveCapsule(*world, feet, displacement);
    stood_ = standing && grounded_ && moved == feet;
    still_ = here;
    Vec3 actual = moved - feet;
    Vec3 actualFlat(actual.x / dt, 0, actual.z / dt);
    // Sliding along a wall slows the walk; being pushed out of something does not speed it up.
    if (glm::length(actualFlat) > glm::length(flat)) actualFlat = flat;
    velocity_ = Vec3(actualFlat.x, grounded_ ? 0 : vy, actualFlat.z);
    return moved;
}

bool FirstPersonController::walkable(PhysicsWorld& world, const Vec3& point, const Vec3& normal,
                                     const Vec3& centre) const {
    float cosLimit = std::cos(glm::radians(std::clamp(slopeLimit, 0.0f, 89.0f)));
    if (normal.y >= cosLimit - 1e-3f) return true;
    if (normal.y <= 0.02f) return false;
    // On an edge the contact normal leans whatever the ground: look at the faces either side of it.
    Vec3 out(point.x - centre.x, 0, point.z - centre.z);
    float len = glm::length(out);
    if (len < 1e-4f) return false;
    out /= len;
    std::uint32_t mask = world.collisionMask(object().layer());
    for (float side : {1.0f, -1.0f}) {
        RaycastHit hit;
        Vec3 from = point + out * (0.02f * side) + kUp * 0.05f;
        if (world.raycast(from, -kUp, 0.1f, mask, hit, {false, &object()}) &&
            hit.normal.y >= cosLimit - 1e-3f && std::abs(hit.point.y - point.y) < 0.03f)
            return true;
    }
    return false;
}

Vec3 FirstPersonController::moveCapsule(PhysicsWorld& world, Vec3 feet, Vec3 displacement) {
    const std::uint32_t mask = world.collisionMask(object().layer());
    const float cosLimit = std::cos(glm::radians(std::clamp(slopeLimit, 0.0f, 89.0f)));
    const SceneObject* self = &object();
    auto sweep = [&](Vec3 from, Vec3 to, SweepHit& hit) {
        return world.sweepCapsule(radius, height, from, to, mask, self, hit);
    };
    // Slides the capsule along what it meets; walls (and slopes too steep) stop it without lifting it.
    auto slide = [&](Vec3 c, Vec3 motion) {
        Vec3 first = motion;
        for (int i = 0; i < 4; ++i) {
            float len = glm::length(motion);
            if (len < 1e-6f) break;
            SweepHit hit;
            if (!sweep(c, c + motion, hit)) return c + motion;
            Vec3 dir = motion / len;
            float travel = std::max(0.0f, hit.fraction * len - kSkin);
            c += dir * travel;
            Vec3 n = hit.normal;
            if (n.y < cosLimit) {
                n.y = 0;
                float nl = glm::length(n);
                if (nl < 1e-4f) break;
                n /= nl;
            }
            Vec3 rest = dir * (len - travel);
            rest -= n * glm::dot(rest, n);
            // Backing off along the motion leaves less than the skin across a surface met at a slant:
            // without a step out, the slide along it would start touching and go nowhere.
            float gap = (hit.fraction * len - travel) * std::max(0.0f, -glm::dot(dir, n));
            if (gap < kSkin && glm::length(rest) > 1e-5f) {
                Vec3 out = n * (kSkin - gap);
                SweepHit behind;
                if (!sweep(c, c + out, behind)) c += out;
            }
            // Turning back would make it shake in corners.
            if (glm::dot(rest, first) <= 0) break;
            motion = rest;
        }
        return c;
    };

    Vec3 c = feet + centreOffset();
    c += world.depenetrateCapsule(radius, height, c, mask, self);
    const bool wasGrounded = grounded_;

    // Up by the step offset (as far as the ceiling allows) while on the ground, across, and down again by
    // what went up and the fall, and on the ground a step more to follow stairs down. It has no jump.
    auto walk = [&](Vec3 from, bool lifting, bool& grounded) {
        SweepHit hit;
        const float step = wasGrounded ? std::max(stepOffset, 0.0f) : 0;
        float lift = 0;
        if (lifting && step > 0) {
            lift = sweep(from, from + kUp * step, hit) ? std::max(0.0f, hit.fraction * step - kSkin) : step;
            from += kUp * lift;
        }

        from = slide(from, Vec3(displacement.x, 0, displacement.z));

        float fall = std::max(-displacement.y, 0.0f) + lift;
        float snap = step;
        float reach = fall + snap;
        grounded = false;
        if (reach > 0 && sweep(from, from - kUp * reach, hit)) {
            float travel = std::max(0.0f, hit.fraction * reach - kSkin);
            from -= kUp * travel;
            if (walkable(world, hit.point, hit.normal, from)) {
                grounded = true;
            } else if (fall > travel) {
                // Too steep to stand on: what is left of the fall slides down along it.
                Vec3 rest = -kUp * (fall - travel);
                rest -= hit.normal * glm::dot(rest, hit.normal);
                from = slide(from, rest);
            }
        } else {
            from -= kUp * fall;
        }
        return from;
    };
    bool grounded = false;
    Vec3 lifted = walk(c, true, grounded);
    // A lift that ends on nothing to stand on (the edge of something too high) is no step: the walk
    // goes on at its own height instead.
    if (wasGrounded && !grounded)
        c = walk(c, false, grounded);
    else
        c = lifted;
    grounded_ = grounded;
    return c - centreOffset();
}

} // namespace nn::platform
