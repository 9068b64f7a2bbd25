/*
 * Small scene components that turn objects towards points, feed limb goals to an animator and
 * react to a door's volume. The rotation components read a target's position each frame and build
 * a facing with lookRotation. CustomLookAt and NeckRotate then limit that facing and blend towards
 * it by delta time, while the arrow components apply it at once. Empty object references are
 * tested before use, so an unset field leaves that component idle.
 */
#include "flow/camera_helpers.h"

#include <algorithm>
#include <cmath>

#include "flow/carrying.h"
#include "platform/core/engine.h"
#include "platform/core/render_components.h"
#include "platform/services/log.h"

namespace nn::game {

using platform::Quat;
using platform::SceneObject;
using platform::Vec3;

namespace {

constexpr Vec3 kUp{0, 1, 0};

// Interpolations clamp their factor to [0, 1] and take the shorter way round.
Quat lerpRotation(Quat from, Quat to, float t) {
    // A long frame can push speed times delta time above 1; clamped, the turn lands on the goal
    // instead of passing it.
    t = std::clamp(t, 0.0f, 1.0f);
    // q and -q are the same rotation, but blending between opposite signs would go the long way
    // round.
    if (glm::dot(from, to) < 0) to = -to;
    Quat q(from.w + (to.w - from.w) * t, from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
           from.z + (to.z - from.z) * t);
    float len = glm::length(q);
    // The sum of two rotations is not of unit length, so it is scaled back; a zero sum has no
    // direction and keeps the old rotation.
    return len > 0 ? q / len : from;
}

Quat slerpRotation(Quat from, Quat to, float t) {
    float len = glm::length(to);
    if (len <= 0) return from;
    // Callers may pass a goal that is not normalized, as NeckRotate does; the slerp needs unit
    // length.
    to /= len;
    if (glm::dot(from, to) < 0) to = -to;
    return glm::normalize(glm::slerp(from, to, std::clamp(t, 0.0f, 1.0f)));
}

void lookAt(SceneObject& turner, Vec3 point) {
    Vec3 dir = point - turner.position();
    // At zero distance lookRotation would return identity and snap the object round, so the old
    // rotation is kept.
    if (glm::dot(dir, dir) > 0) turner.setRotation(lookRotation(dir));
}

} // namespace

Quat lookRotation(Vec3 direction) {
    float len = glm::length(direction);
    if (len <= 0) return Quat(1, 0, 0, 0);
    Vec3 forward = direction / len;
    // Straight up or down has no yaw to keep: any up that is not parallel serves.
    Vec3 up = std::abs(glm::dot(forward, kUp)) > 0.9999f ? Vec3(0, 0, forward.y > 0 ? -1 : 1) : kUp;
    Quat q = glm::normalize(glm::quatLookAtLH(forward, up));
    // One sign for every rotation, so readers of single components (NeckRotate) see a steady value.
    return q.w < 0 ? -q : q;
}

void CustomLookAt::update() {
    if (!target) return;
    SceneObject& self = object();
    Vec3 to = target->position() - self.position();
    // Within half a unit the direction swings wildly for small moves, so the object holds its
    // rotation.
    if (glm::length(to) <= 0.5f) return;
    Quat clamped = ClampRotation(lookRotation(to));
    self.setRotation(lerpRotation(self.rotation(), clamped, speed * engine().time().deltaTime));
}

Quat CustomLookAt::ClampRotation(Quat q) const {
    // A half turn has w = 0; a tiny w keeps the divisions finite and clamps to the limit.
    float w = std::abs(q.w) < 1e-6f ? std::copysign(1e-6f, q.w) : q.w;
    float x = q.x / w;
    float y = q.y / w;
    float z = q.z / w;
    // For a turn about one axis, component / w is the tangent of half the angle, and 114.59156 is
    // 2 * 180 / pi. A yaw of 90 degrees has y / w = 1, and atan(1) * 114.59156 gives 90 back. Each
    // minimum must not exceed its maximum, as std::clamp requires.
    float pitch = std::clamp(114.59156f * std::atan(x), xMin, xMax);
    float yaw = std::clamp(114.59156f * std::atan(y), yMin, yMax);
    // The inverse step, with 0.008726646 = pi / 360: a yaw limited to 60 becomes tan(0.5236),
    // about 0.577. With w = 1 the length is at least 1, and lerpRotation normalizes the blend.
    return Quat(1, std::tan(0.008726646f * pitch), std::tan(0.008726646f * yaw), z);
}

void NeckRotate::update() {
    if (!m_TargetTransform || !m_Transform) return;
    SceneObject& neck = *m_Transform;
    Quat look = lookRotation(m_TargetTransform->position() - neck.position());
    // With w = 1 the components are tangents of half angles: -0.2 tilts by about 23 degrees, and a
    // yaw part of 0.6 alone turns by about 62.
    Quat goal(1, -0.2f, std::clamp(look.y, -0.6f, 0.6f), 0);
    neck.setRotation(slerpRotation(neck.rotation(), goal, engine().time().deltaTime * m_RotationSpeed));
}

void IKControl::awake() {
    if (player) animator = player->get<platform::AnimationController>();
}

void IKControl::setWeights(Limb l, float weight) {
    target(l).positionWeight = weight;
    target(l).rotationWeight = weight;
}

void IKControl::pinTo(Limb l, const platform::ObjectRef& marker) {
    // An empty marker leaves the limb's last goal in place, though its weight is already 1.
    if (!marker) return;
    LimbTarget& t = target(l);
    t.hasGoal = true;
    t.goalPosition = marker->position();
    t.goalRotation = marker->rotation();
}

void IKControl::onAnimatorIK() {
    auto* controller = player ? player->get<platform::AnimationController>() : nullptr;
    if (!controller || !controller->enabled() || !animator) return;
    if (!ikActive) {
        setWeights(Limb::RightHand, 0);
        return;
    }
    for (Limb l : {Limb::RightHand, Limb::LeftHand, Limb::RightFoot, Limb::LeftFoot})
        setWeights(l, 1);
    pinTo(Limb::LeftHand, IKPoints.leftHand);
    pinTo(Limb::RightHand, IKPoints.rightHand);
    pinTo(Limb::RightFoot, IKPoints.rightFoot);
    pinTo(Limb::LeftFoot, IKPoints.leftFoot);
}

void BabyMesh::start() {
    if (!carrying::babyPutBack() || !Baby) return;
    if (auto* skin = Baby->get<platform::SkinnedMeshStandIn>()) skin->setEnabled(true);
}

void ArrowDestination::update() {
    if (Arrow) lookAt(*Arrow, object().position());
}

void ArrowDirection::update() {
    if (target) lookAt(object(), target->position());
}

void Quest_Direction::awake() {
    TargetPosition = {1061, 15, 711};
    // Without a child named Pointer, or without a UiRect on it, the reference stays null.
    SceneObject* pointer = object().child("Pointer");
    pointerRectTransform = pointer ? pointer->get<platform::UiRect>() : nullptr;
}

void StartDrive::StartDriving() {
    services().log.info("StartDrive:: StartDriving");
}

void LockedDoor::start() {
    if (RelevantDoor) RelevantDoor->setActive(false);
}

void LockedDoor::setLabel(const std::string& text) {
    SceneObject* holder = engine().find("LockedText");
    auto* label = holder ? holder->get<platform::Label>() : nullptr;
    if (!label) {
        services().log.error("LockedDoor:: no active object named LockedText with a label");
        return;
    }
    label->text = text;
}

void LockedDoor::onTriggerEnter(SceneObject& other) {
    // Only the player's entry writes the label; the matching exit empties it.
    if (other.compareTag("Player")) setLabel(LockedHai);
}

void LockedDoor::onTriggerExit(SceneObject& other) {
    if (other.compareTag("Player")) setLabel("");
}

} // namespace nn::game
