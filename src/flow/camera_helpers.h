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
    NN_FIELDS(CustomLookAt);
    NN_FIELD(target, platform::ObjectRef);
    NN_FIELD(speed, float) = 5;
    NN_FIELD(xMin, float) = 0;
    NN_FIELD(xMax, float) = 0;
    NN_FIELD(yMin, float) = 0;
    NN_FIELD(yMax, float) = 0;

    void update() override;
    // Limits the pitch to [xMin, xMax] and the yaw to [yMin, yMax] degrees; the result is not normalized.
    platform::Quat ClampRotation(platform::Quat q) const;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

// Turns a neck bone towards a target, by a limited yaw and a fixed tilt.
class NeckRotate : public platform::Component {
public:
    NN_FIELDS(NeckRotate);
    NN_FIELD(m_TargetTransform, platform::ObjectRef);
    NN_FIELD(m_Transform, platform::ObjectRef);
    NN_FIELD(pos, float) = 0;
    NN_FIELD(m_RotationSpeed, float) = 0;

    void update() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

// Pins a character's hands and feet to marker points while ikActive is set.
class IKControl : public platform::Component {
public:
    NN_FIELDS(IKControl);
    struct IKPointsClass {
        NN_FIELDS(IKPointsClass);
        NN_FIELD(rightHand, platform::ObjectRef);
        NN_FIELD(leftHand, platform::ObjectRef);
        NN_FIELD(rightFoot, platform::ObjectRef);
        NN_FIELD(leftFoot, platform::ObjectRef);

        template <class D>
        static void describe(D& d) {
            describeFields<NnSelf>(d);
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

    NN_FIELD(animator, platform::CompRef<platform::AnimationController>);
    NN_FIELD(ikActive, bool) = false;
    NN_FIELD(RestTime, float) = 5;
    NN_FIELD(IKPoints, IKPointsClass);
    NN_FIELD(player, platform::ObjectRef);

    std::array<LimbTarget, 4> limbTargets{};

    void awake() override;
    // Called by the animation backend when it asks for limb targets.
    void onAnimatorIK();
    bool DisableRagdoll() { return false; }

    const LimbTarget& limb(Limb l) const { return limbTargets[static_cast<std::size_t>(l)]; }

    template <class D>
    static void describe(D& d) {
        using I = IKControl;
        describeFields<NnSelf>(d);
        d.op("DisableRagdoll", &I::DisableRagdoll);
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
    NN_FIELDS(BabyMesh);
    NN_FIELD(Baby, platform::ObjectRef);

    void start() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

class BabyScript : public platform::Component {
public:
    NN_FIELDS(BabyScript);
    NN_FIELD(Baby, platform::ObjectRef);

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

// Keeps Arrow pointed at this object.
class ArrowDestination : public platform::Component {
public:
    NN_FIELDS(ArrowDestination);
    NN_FIELD(Arrow, platform::ObjectRef);

    void update() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

// Keeps this object pointed at target.
class ArrowDirection : public platform::Component {
public:
    NN_FIELDS(ArrowDirection);
    NN_FIELD(target, platform::ObjectRef);

    void update() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

class Quest_Direction : public platform::Component {
public:
    NN_FIELDS(Quest_Direction);
    NN_FIELD(TargetPosition, platform::Vec3){0};
    NN_FIELD(pointerRectTransform, platform::CompRef<platform::UiRect>);

    void awake() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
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
    NN_FIELDS(LockedDoor);
    NN_FIELD(LockedHai, std::string);
    NN_FIELD(RelevantDoor, platform::ObjectRef);

    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;
    void onTriggerExit(platform::SceneObject& other) override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }

private:
    void setLabel(const std::string& text);
};

} // namespace nn::game
