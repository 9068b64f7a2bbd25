#pragma once

#include <array>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"

namespace nn::game {

// The rotation whose forward (+z) runs along direction with +y kept up; identity for a zero direction.
platform::Quat lookRotation(platform::Vec3 direction);

// Turns its object towards target, within pitch and yaw limits.
class CustomLookAt : public platform::Component {
public:
    platform::ObjectRef target;
    float speed = 5;
    float xMin = 0;
    float xMax = 0;
    float yMin = 0;
    float yMax = 0;

    void update() override;
    // Limits the pitch to [xMin, xMax] and the yaw to [yMin, yMax] degrees; the result is not normalized.
    platform::Quat ClampRotation(platform::Quat q) const;

    template <class D>
    static void describe(D& d) {
        using C = CustomLookAt;
        d.field("target", &C::target)
            .field("speed", &C::speed)
            .field("xMin", &C::xMin)
            .field("xMax", &C::xMax)
            .field("yMin", &C::yMin)
            .field("yMax", &C::yMax);
    }
};

// Turns a neck bone towards a target, by a limited yaw and a fixed tilt.
class NeckRotate : public platform::Component {
public:
    platform::ObjectRef m_TargetTransform;
    platform::ObjectRef m_Transform;
    float pos = 0;
    float m_RotationSpeed = 0;

    void update() override;

    template <class D>
    static void describe(D& d) {
        using N = NeckRotate;
        d.field("m_TargetTransform", &N::m_TargetTransform)
            .field("m_Transform", &N::m_Transform)
            .field("pos", &N::pos)
            .field("m_RotationSpeed", &N::m_RotationSpeed);
    }
};

// Pins a character's hands and feet to marker points while ikActive is set.
class IKControl : public platform::Component {
public:
    struct IKPointsClass {
        platform::ObjectRef rightHand;
        platform::ObjectRef leftHand;
        platform::ObjectRef rightFoot;
        platform::ObjectRef leftFoot;

        template <class D>
        static void describe(D& d) {
            d.field("rightHand", &IKPointsClass::rightHand)
                .field("leftHand", &IKPointsClass::leftHand)
                .field("rightFoot", &IKPointsClass::rightFoot)
                .field("leftFoot", &IKPointsClass::leftFoot);
        }
    };

    enum class Limb { RightHand, LeftHand, RightFoot, LeftFoot };

    // What the animation backend reads back for one limb; goals are kept until set again.
    struct LimbTarget {
        float positionWeight = 0;
        float rotationWeight = 0;
        bool hasGoal = false;
        platform::Vec3 goalPosition{0};
        platform::Quat goalRotation{1, 0, 0, 0};
    };

    platform::CompRef<platform::AnimationController> animator;
    bool ikActive = false;
    float RestTime = 5;
    IKPointsClass IKPoints;
    platform::ObjectRef player;

    std::array<LimbTarget, 4> limbTargets{};

    void awake() override;
    // Called by the animation backend when it asks for limb targets.
    void onAnimatorIK();
    bool DisableRagdoll() { return false; }

    const LimbTarget& limb(Limb l) const { return limbTargets[static_cast<std::size_t>(l)]; }

    template <class D>
    static void describe(D& d) {
        using I = IKControl;
        d.field("animator", &I::animator)
            .field("ikActive", &I::ikActive)
            .field("RestTime", &I::RestTime)
            .field("IKPoints", &I::IKPoints)
            .field("player", &I::player)
            .op("DisableRagdoll", &I::DisableRagdoll);
    }

private:
    LimbTarget& target(Limb l) { return limbTargets[static_cast<std::size_t>(l)]; }
    void setWeights(Limb l, float weight);
    void pinTo(Limb l, const platform::ObjectRef& marker);

    platform::ObjectRef bikeRigidbody;
    float timer = 0;
    float steer = 0;
    float speed = 0;
    float groundedTime = 0;
    bool grounded = true;
    platform::ObjectRef chest;
};

// Shows the baby model at its start once the baby has been put back.
class BabyMesh : public platform::Component {
public:
    platform::ObjectRef Baby;

    void start() override;

    template <class D>
    static void describe(D& d) {
        d.field("Baby", &BabyMesh::Baby);
    }
};

class BabyScript : public platform::Component {
public:
    platform::ObjectRef Baby;

    template <class D>
    static void describe(D& d) {
        d.field("Baby", &BabyScript::Baby);
    }
};

// Keeps Arrow pointed at this object.
class ArrowDestination : public platform::Component {
public:
    platform::ObjectRef Arrow;

    void update() override;

    template <class D>
    static void describe(D& d) {
        d.field("Arrow", &ArrowDestination::Arrow);
    }
};

// Keeps this object pointed at target.
class ArrowDirection : public platform::Component {
public:
    platform::ObjectRef target;

    void update() override;

    template <class D>
    static void describe(D& d) {
        d.field("target", &ArrowDirection::target);
    }
};

class Quest_Direction : public platform::Component {
public:
    platform::Vec3 TargetPosition{0};
    platform::CompRef<platform::UiRect> pointerRectTransform;

    void awake() override;

    template <class D>
    static void describe(D& d) {
        d.field("TargetPosition", &Quest_Direction::TargetPosition)
            .field("pointerRectTransform", &Quest_Direction::pointerRectTransform);
    }
};

class StartDrive : public platform::Component {
public:
    void StartDriving();

    template <class D>
    static void describe(D& d) {
        d.op("StartDriving", &StartDrive::StartDriving);
    }
};

// Tells the player, on the "LockedText" label, that a door is locked while they stand in its volume.
class LockedDoor : public platform::Component {
public:
    std::string LockedHai;
    platform::ObjectRef RelevantDoor;

    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;
    void onTriggerExit(platform::SceneObject& other) override;

    template <class D>
    static void describe(D& d) {
        d.field("LockedHai", &LockedDoor::LockedHai).field("RelevantDoor", &LockedDoor::RelevantDoor);
    }

private:
    void setLabel(const std::string& text);
};

} // namespace nn::game
