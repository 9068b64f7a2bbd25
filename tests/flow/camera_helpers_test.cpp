/*
 * Checks the components that aim cameras, necks and arrows, pin limbs to markers, and switch a
 * model or a door message. The clamp tests call the rotation limiter directly on a bare component.
 * The others load a small scene from text, then either run frames or call the component's hook or
 * the engine's trigger notices, and read back rotations, weights and flags. Angles are in degrees,
 * and Euler angles are expected back in the 0 to 360 range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "flow/camera_helpers.h"
#include "interaction/pickup.h"
#include "platform/core/render_components.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::Quat;
using platform::SceneObject;
using platform::Vec3;

// An object's forward is its local +z axis, turned by its rotation.
Vec3 forwardOf(const SceneObject& o) {
    return o.rotation() * Vec3(0, 0, 1);
}

struct ClampCase {
    Vec3 euler;
    float xMin, xMax, yMin, yMax;
    Vec3 expected; // as toEuler reports it
};

TEST(ClampRotationTest, LimitsPitchAndYawAndLeavesWhatIsWithinAlone) {
    // Negative limits come back wrapped: a pitch of -80 held at -45 reads as 315, and a yaw of -60
    // held at -40 reads as 320.
    const ClampCase cases[] = {
        {{80, 0, 0}, -30, 30, -90, 90, {30, 0, 0}},   {{-80, 0, 0}, -45, 45, -90, 90, {315, 0, 0}},
        {{20, 0, 0}, -30, 30, -90, 90, {20, 0, 0}},   {{0, 120, 0}, -30, 30, -90, 90, {0, 90, 0}},
        {{0, -60, 0}, -30, 30, -40, 40, {0, 320, 0}},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "euler " << c.euler.x << ", " << c.euler.y);
        CustomLookAt look;
        look.xMin = c.xMin;
        look.xMax = c.xMax;
        look.yMin = c.yMin;
        look.yMax = c.yMax;
        Quat q = look.ClampRotation(SceneObject::fromEuler(c.euler));
        // The limiter returns a quaternion scaled so that w is 1, not one of unit length. It
        // therefore has to be normalized before it is turned into Euler angles.
        EXPECT_FLOAT_EQ(q.w, 1) << "not normalized";
        Vec3 got = SceneObject::toEuler(glm::normalize(q));
        EXPECT_NEAR(got.x, c.expected.x, 1e-3);
        EXPECT_NEAR(got.y, c.expected.y, 1e-3);
    }
}

TEST(ClampRotationTest, IdentityComesBackAsIdentity) {
    CustomLookAt look;
    look.xMin = -10;
    look.xMax = 10;
    look.yMin = -10;
    look.yMax = 10;
    Quat q = look.ClampRotation(Quat(1, 0, 0, 0));
    EXPECT_EQ(q, Quat(1, 0, 0, 0));
}

TEST(ClampRotationTest, AHalfTurnStaysFinite) {
    CustomLookAt look;
    look.yMin = -90;
    look.yMax = 90;
    // The constructor takes w first, so this is a half turn about y with w equal to 0. Scaling by
    // w would divide by zero here, hence the check for finite parts before the yaw limit is
    // checked.
    Quat q = look.ClampRotation(Quat(0, 0, 1, 0));
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
    EXPECT_NEAR(SceneObject::toEuler(glm::normalize(q)).y, 90, 1e-3);
}

class HelpersTest : public ::testing::Test {
protected:
    // Takes only the comma-separated objects and wraps them into a whole scene. Call it before
    // looking up any object by name.
    void load(const std::string& objects) {
        world.useGameScenes();
        world.load(world.addScene("Helpers", R"({"objects": [)" + objects + "]}"));
    }
    testing::TestWorld world;
};

TEST_F(HelpersTest, CustomLookAtTurnsWithinItsLimitsAndHoldsStillWhenTheTargetIsClose) {
    // Below lies 5 units away: atan(4.924 / 0.868) is 80 degrees down, well past the limit of 30.
    // Near is about 0.42 away, inside the 0.5 within which the camera holds still. The starting
    // yaw of 10 makes any turn visible.
    load(R"(
  {"name": "Camera", "rotation": [0, 10, 0], "components": [{"class": "CustomLookAt", "target": "Below",
     "speed": 60, "xMin": -30, "xMax": 30, "yMin": -90, "yMax": 90}]},
  {"name": "Below", "position": [0, -4.924039, 0.868241]},
  {"name": "Near", "position": [0, 0.3, 0.3]},
  {"name": "Idle", "components": [{"class": "CustomLookAt"}]})");
    SceneObject* cam = world.at("Camera");
    auto* look = cam->get<CustomLookAt>();
    EXPECT_EQ(look->speed, 60);
    EXPECT_EQ(world.at("Idle")->get<CustomLookAt>()->speed, 5) << "the default turn rate";

    look->target = world.at("Near");
    world.frames(3);
    EXPECT_NEAR(cam->eulerAngles().y, 10, 1e-3) << "a target within 0.5 leaves it as it is";

    look->target = world.at("Below");
    // At speed 60 a single frame is expected to complete the turn, so the yaw goes from 10 to 0
    // while the pitch stops at its limit.
    world.frames(1);
    EXPECT_NEAR(cam->eulerAngles().x, 30, 1e-2) << "80 degrees down, held at 30";
    EXPECT_NEAR(cam->eulerAngles().y, 0, 1e-2);
}

TEST_F(HelpersTest, NeckRotateFacingBehindHoldsTheYawLimitAndTheFixedTilt) {
    // The small x offset puts the target just to the positive side of straight behind, so the turn
    // has a definite direction and ends at the positive yaw limit.
    load(R"(
  {"name": "Neck", "components": [{"class": "NeckRotate", "m_TargetTransform": "Behind", "m_Transform": "Neck",
     "m_RotationSpeed": 60}]},
  {"name": "Behind", "position": [0.01, 0, -3]})");
    world.frames(1);
    Quat q = world.at("Neck")->rotation();
    // Dividing by w gives the same ratio whether or not the rotation has unit length. A y/w of 0.6
    // is the tangent of half the yaw, about 62 degrees.
    EXPECT_NEAR(q.x / q.w, -0.2f, 1e-4);
    EXPECT_NEAR(q.y / q.w, 0.6f, 1e-4);
    EXPECT_NEAR(q.z, 0, 1e-6);
}

// Only the left hand and the right foot have markers; the other two limbs are left without one to
// show how missing markers are handled.
const char* kRig = R"(
  {"name": "Rig", "components": [{"class": "AnimationController"},
     {"class": "IKControl", "player": "Rig", "IKPoints": {"leftHand": "LeftMark", "rightFoot": "FootMark"}}]},
  {"name": "LeftMark", "position": [1, 2, 3], "rotation": [0, 90, 0]},
  {"name": "FootMark", "position": [4, 0, 1]})";

TEST_F(HelpersTest, IKControlWithIkOffClearsOnlyTheRightHandAndSetsNoGoal) {
    load(kRig);
    auto* ik = world.at("Rig")->get<IKControl>();
    ASSERT_EQ(ik->animator.get(), world.at("Rig")->get<platform::AnimationController>());
    // Non-zero weights are planted first, so a limb that was cleared can be told from one that was
    // never touched.
    ik->limbTargets[0].positionWeight = 0.7f;
    ik->limbTargets[1].positionWeight = 0.5f;
    ik->onAnimatorIK();
    EXPECT_EQ(ik->limb(IKControl::Limb::RightHand).positionWeight, 0);
    EXPECT_EQ(ik->limb(IKControl::Limb::RightHand).rotationWeight, 0);
    EXPECT_EQ(ik->limb(IKControl::Limb::LeftHand).positionWeight, 0.5f);
    for (const auto& t : ik->limbTargets)
        EXPECT_FALSE(t.hasGoal);
}

TEST_F(HelpersTest, IKControlPinsTheLimbsThatHaveMarkers) {
    load(kRig);
    auto* ik = world.at("Rig")->get<IKControl>();
    ik->ikActive = true;
    ik->onAnimatorIK();
    // Every limb gets full weight, marker or not. What separates them is hasGoal, which is set
    // only for the two with markers.
    for (const auto& t : ik->limbTargets) {
        EXPECT_EQ(t.positionWeight, 1);
        EXPECT_EQ(t.rotationWeight, 1);
    }
    const auto& hand = ik->limb(IKControl::Limb::LeftHand);
    EXPECT_TRUE(hand.hasGoal);
    EXPECT_EQ(hand.goalPosition, Vec3(1, 2, 3));
    EXPECT_NEAR(SceneObject::toEuler(hand.goalRotation).y, 90, 1e-3);
    EXPECT_EQ(ik->limb(IKControl::Limb::RightFoot).goalPosition, Vec3(4, 0, 1));
    EXPECT_FALSE(ik->limb(IKControl::Limb::RightHand).hasGoal);
    EXPECT_FALSE(ik->limb(IKControl::Limb::LeftFoot).hasGoal);

    // Wiping the targets first means a weight of 0 afterwards proves that nothing was written,
    // even though ikActive is still true.
    ik->limbTargets = {};
    world.at("Rig")->get<platform::AnimationController>()->setEnabled(false);
    ik->onAnimatorIK();
    EXPECT_EQ(ik->limb(IKControl::Limb::LeftHand).positionWeight, 0) << "a disabled controller asks nothing";
}

TEST_F(HelpersTest, BabyMeshShowsTheModelOnlyOnceTheBabyHasBeenPutBack) {
    for (bool placedBack : {false, true}) {
        SCOPED_TRACE(placedBack ? "put back" : "not put back");
        // Each pass builds its own world, so objects from the first case cannot be found in the
        // second. The model starts disabled, so it can be enabled only by the code under test.
        testing::TestWorld w;
        w.useGameScenes();
        w.load(w.addScene("Nursery", std::string(R"({"objects": [
  {"name": "Baby", "tag": "Baby", "components": [{"class": "KelInteractablePickupScript", "enableSounds": false,
     "PlacedBack": )") + (placedBack ? "true" : "false") +
                                         R"(}]},
  {"name": "Crib", "components": [{"class": "BabyMesh", "Baby": "Model"}]},
  {"name": "Model", "components": [{"class": "SkinnedMeshStandIn", "enabled": false}]}]})"));
        w.frames(1);
        EXPECT_EQ(w.at("Model")->get<platform::SkinnedMeshStandIn>()->enabled(), placedBack);
    }
}

TEST_F(HelpersTest, ArrowsPointAtTheirTargets) {
    // The two components sit at opposite ends: ArrowDestination is on the goal and turns another
    // object, while ArrowDirection turns the object it is on. From the origin to (3, 0, 4) is 5
    // units, so the forward is (0.6, 0, 0.8).
    load(R"(
  {"name": "Goal", "position": [3, 0, 4], "components": [{"class": "ArrowDestination", "Arrow": "Pointer"}]},
  {"name": "Pointer", "position": [0, 0, 0]},
  {"name": "Compass", "position": [1, 1, 1], "components": [{"class": "ArrowDirection", "target": "Mark"}]},
  {"name": "Mark", "position": [1, 5, 1]})");
    world.frames(1);
    Vec3 f = forwardOf(*world.at("Pointer"));
    EXPECT_NEAR(f.x, 0.6f, 1e-4);
    EXPECT_NEAR(f.z, 0.8f, 1e-4);
    // The mark is directly above, so the direction is parallel to the usual up axis, a case where
    // a look rotation needs another reference axis.
    EXPECT_NEAR(forwardOf(*world.at("Compass")).y, 1, 1e-4) << "straight up still has a direction";
}

TEST_F(HelpersTest, LockedDoorShowsItsMessageToThePlayerOnly) {
    load(R"(
  {"name": "LockedText", "components": [{"class": "Label", "text": "before"}]},
  {"name": "Volume", "components": [{"class": "LockedDoor", "LockedHai": "It's locked.", "RelevantDoor": "Door"},
     {"class": "BoxCollider", "isTrigger": true}]},
  {"name": "Door"},
  {"name": "Player", "tag": "Player"},
  {"name": "Ball", "tag": "Ball"})");
    // The door is expected to be inactive once the first frame has run, before anything enters the
    // volume.
    world.frames(1);
    EXPECT_FALSE(world.at("Door")->activeSelf());
    auto* label = world.at("LockedText")->get<platform::Label>();
    SceneObject& volume = *world.at("Volume");

    // Trigger notices are sent by hand, so no object has to move or collide. The starting text
    // would be lost if the ball's enter or exit were acted on.
    world.engine().notifyTriggerEnter(volume, *world.at("Ball"));
    world.engine().notifyTriggerExit(volume, *world.at("Ball"));
    EXPECT_EQ(label->text, "before");
    world.engine().notifyTriggerEnter(volume, *world.at("Player"));
    EXPECT_EQ(label->text, "It's locked.");
    // The ball leaving while the player is still inside must not clear the message.
    world.engine().notifyTriggerExit(volume, *world.at("Ball"));
    EXPECT_EQ(label->text, "It's locked.");
    world.engine().notifyTriggerExit(volume, *world.at("Player"));
    // Leaving empties the label; the text it held before the player entered is not restored.
    EXPECT_EQ(label->text, "");
}

} // namespace
} // namespace nn::game
