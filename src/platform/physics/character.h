#pragma once

// The player's body: an upright capsule walked by the controls, with the view on a child camera.

#include "platform/core/component.h"

namespace nn::platform {

class PhysicsWorld;

// Walks in update() by fixed steps of game time (kMoveStep), so the same controls give the same path at any
// frame rate; between steps the object stands where the last two steps put it, in proportion to the time
// left over. The object's position is the feet (the bottom of the capsule); the object turns about Y (yaw)
// and the camera child about its X (pitch).
//
// Each move is a sweep and slide: up by the step offset, across, then down again (further by the step
// offset while on the ground, which keeps it on stairs going down), so it climbs any ledge up to the step
// offset and is stopped by anything higher. Ground steeper than the slope limit does not hold it.
// Static, kinematic and dynamic solid colliders stop it; it does not push dynamic bodies by walking.
// Moving the object by code (setPosition, a start point) is taken as a teleport: the fall speed resets.
// Without a PhysicsWorld on the engine it walks on its own height and does not fall.
class FirstPersonController : public Component {
public:
    NN_FIELDS(FirstPersonController);
    NN_FIELD(camera,
             ObjectRef); // empty: the first child with a Camera, else the first child tagged MainCamera
    NN_FIELD(radius, float) = 0.3f;
    NN_FIELD(height, float) = 1.7f;
    NN_FIELD(walkSpeed, float) = 3;
    NN_FIELD(acceleration, float) = 20; // metres per second squared, towards the wanted velocity
    NN_FIELD(lookSensitivityX, float) = 2;
    NN_FIELD(lookSensitivityY, float) = 2;
    NN_FIELD(gravity, float) = 9.81f;
    NN_FIELD(stepOffset, float) = 0.3f;
    NN_FIELD(slopeLimit, float) = 45; // degrees
    NN_FIELD(movementEnabled, bool) = true;
    NN_FIELD(lookEnabled, bool) = true;

    // A gap kept between the capsule and everything, so each sweep starts clear of what it touches.
    static constexpr float kSkin = 0.01f;
    // Seconds of game time walked at once.
    static constexpr float kMoveStep = 1.0f / 120.0f;

    void teleport(Vec3 position, Quat rotation);
    void setMovementEnabled(bool on) { movementEnabled = on; }
    void setLookEnabled(bool on) { lookEnabled = on; }

    bool isGrounded() const { return grounded_; }
    Vec3 velocity() const { return velocity_; }
    // Degrees; positive pitch looks up.
    float yaw() const { return yaw_; }
    float pitch() const { return pitch_; }
    SceneObject* cameraObject() const;
    // The capsule's centre relative to the feet.
    Vec3 centreOffset() const { return Vec3(0, kSkin + height * 0.5f, 0); }

    void awake() override;
    void onEnable() override;
    void onDestroy() override;
    void update() override;

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
        d.op("SetMovementEnabled", &FirstPersonController::setMovementEnabled)
            .op("SetLookEnabled", &FirstPersonController::setLookEnabled);
    }

private:
    void look(float lookX, float lookY);
    // One step from feet; where it ends.
    Vec3 move(Vec3 feet, float dt);
    // Steps start again from feet.
    void settle(Vec3 feet);
    Vec3 moveCapsule(PhysicsWorld& world, Vec3 feet, Vec3 displacement);
    bool walkable(PhysicsWorld& world, const Vec3& point, const Vec3& normal, const Vec3& centre) const;
    void noteWritten();

    // What a sweep that left the body where it stood was made from: while all of it stays the same,
    // another would leave it there again.
    struct StillSweep {
        std::uint64_t solidChanges = 0;
        Vec3 feet{0};
        float radius = 0, height = 0, stepOffset = 0, slopeLimit = 0;
        int layer = 0;
        bool operator==(const StillSweep&) const = default;
    };

    Vec3 velocity_{0};
    bool grounded_ = false;
    float yaw_ = 0;
    float pitch_ = 0;
    Vec3 lastFeet_{0};
    Vec3 stepFeet_{0};     // where the last step ended
    Vec3 previousFeet_{0}; // and where it began
    float pending_ = 0;    // game time not walked yet
    std::uint64_t lastVersion_ = 0;
    bool placed_ = false;
    StillSweep still_;
    bool stood_ = false; // the last sweep was still_, and it stayed on the ground
};

} // namespace nn::platform
