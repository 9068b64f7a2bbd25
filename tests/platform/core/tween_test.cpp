/*
 * Checks where tweened objects and lights are at set frames, and when a tween counts as finished.
 * A test starts tweens through the engine's Tweens, may keep the returned handle, advances whole
 * frames and compares positions, rotations or colours. Moves are linear and a default frame is
 * 1/60 s, so 30 frames into a one-second move the object is half-way. Later tests cover what ends
 * a tween early, what freezes it, and that reusing an object or tween slot does not let old state
 * act on the new owner.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/world_components.h"
#include "support/engine_world.h"
#include "support/named_case.h"

namespace nn::platform {
namespace {

using nn::testing::EngineWorld;

::testing::AssertionResult near(Vec3 got, Vec3 want, float tolerance = 1e-3f) {
    if (glm::length(got - want) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}

::testing::AssertionResult sameRotation(Quat got, Quat want) {
    // q and -q are the same rotation, hence the absolute value. The dot product is the cosine of
    // half the angle between the two, so 1 - 1e-5 lets through differences of up to about half a
    // degree.
    if (std::abs(glm::dot(glm::normalize(got), glm::normalize(want))) > 1 - 1e-5f)
        return ::testing::AssertionSuccess();
    Vec3 e = SceneObject::toEuler(got), w = SceneObject::toEuler(want);
    return ::testing::AssertionFailure() << "euler (" << e.x << ", " << e.y << ", " << e.z << ") is not ("
                                         << w.x << ", " << w.y << ", " << w.z << ")";
}

class TweenTest : public ::testing::Test {
protected:
    Engine& engine() { return world.engine(); }
    Tweens& tweens() { return engine().tweens(); }
    // A parent at (10, 0, 0) turned 90 degrees about Y (its local +x points to world -z), and a child at its
    // origin: world and local moves then land in different places.
    SceneObject& turnedChild() {
        SceneObject* parent = engine().createObject("Parent");
        parent->setPosition({10, 0, 0});
        parent->setEulerAngles({0, 90, 0});
        return *engine().createObject("Child", parent);
    }

    EngineWorld world;
};

// start gets the child of the turned parent, so a local target has to be converted for halfWay and
// end: local +x is world -z, and a local move of 2 ends at (10, 0, -2).
struct MoveCase {
    const char* name;
    std::function<TweenHandle(Tweens&, SceneObject&)> start;
    Vec3 halfWay, end; // world positions
};

class Move : public TweenTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Move, ReachesItsTargetInItsOwnSpace) {
    SceneObject& child = turnedChild();
    GetParam().start(tweens(), child);
    world.frames(30);
    EXPECT_TRUE(near(child.position(), GetParam().halfWay));
    world.frames(30);
    EXPECT_TRUE(near(child.position(), GetParam().end));
    world.frames(10);
    EXPECT_TRUE(near(child.position(), GetParam().end)) << "stays put once done";
}

INSTANTIATE_TEST_SUITE_P(Tween, Move,
                         ::testing::Values(MoveCase{"World",
                                                    [](Tweens& tw, SceneObject& o) {
                                                        return tw.move(o, {12, 0, 0}, 1);
                                                    },
                                                    {11, 0, 0},
                                                    {12, 0, 0}},
                                           MoveCase{"Local",
                                                    [](Tweens& tw, SceneObject& o) {
                                                        return tw.move(o, {2, 0, 0}, 1, Space::Local);
                                                    },
                                                    {10, 0, -1},
                                                    {10, 0, -2}},
                                           MoveCase{"AxisWorld",
                                                    [](Tweens& tw, SceneObject& o) {
                                                        return tw.moveAxis(o, Axis::Y, 5, 1);
                                                    },
                                                    {10, 2.5f, 0},
                                                    {10, 5, 0}},
                                           MoveCase{"AxisLocal",
                                                    [](Tweens& tw, SceneObject& o) {
                                                        return tw.moveAxis(o, Axis::X, 2, 1, Space::Local);
                                                    },
                                                    {10, 0, -1},
                                                    {10, 0, -2}}),
                         nn::testing::caseName);

// An axis tween may write only its own coordinate. After frame 10 the test sets z to 4 while both
// tweens are running; a tween that wrote back a whole stored position would undo that, or undo the
// other tween's axis.
TEST_F(TweenTest, AnAxisMoveLeavesTheOtherAxesToOtherTweensAndToCode) {
    SceneObject* o = engine().createObject("Box");
    tweens().moveAxis(*o, Axis::X, 6, 1);
    tweens().moveAxis(*o, Axis::Y, 3, 0.5f);
    world.frames(10);
    Vec3 p = o->position();
    o->setPosition({p.x, p.y, 4});
    world.frames(50);
    EXPECT_TRUE(near(o->position(), {6, 3, 4}));
}

// Both children start at world yaw 90, taken from their parents. The world turn to 180 passes 135
// half-way and leaves a local yaw of 180 - 90 = 90; the local turn to 45 ends at a world yaw of 90
// + 45 = 135.
TEST_F(TweenTest, RotateTurnsToTheTargetInItsOwnSpace) {
    SceneObject& world90 = turnedChild();
    tweens().rotate(world90, {0, 180, 0}, 1);
    SceneObject& local45 = turnedChild();
    tweens().rotate(local45, {0, 45, 0}, 1, Space::Local);
    world.frames(30);
    EXPECT_TRUE(sameRotation(world90.rotation(), SceneObject::fromEuler({0, 135, 0})));
    world.frames(30);
    EXPECT_TRUE(sameRotation(world90.rotation(), SceneObject::fromEuler({0, 180, 0})));
    EXPECT_TRUE(sameRotation(world90.localRotation(), SceneObject::fromEuler({0, 90, 0})));
    EXPECT_TRUE(sameRotation(local45.localRotation(), SceneObject::fromEuler({0, 45, 0})));
    EXPECT_TRUE(sameRotation(local45.rotation(), SceneObject::fromEuler({0, 135, 0})));
}

TEST_F(TweenTest, JumpPeaksMidHopAndLandsExactlyOnTheTarget) {
    SceneObject* o = engine().createObject("Ball");
    o->setPosition({0, 1, 0});
    TweenHandle h = tweens().jump(*o, {4, 3, 0}, 2, 2, 1);
    // Each hop rises `height` above the straight line from start to landing.
    world.frames(15);
    EXPECT_TRUE(near(o->position(), {1, 1.5f + 2, 0}));
    world.frames(15);
    EXPECT_TRUE(near(o->position(), {2, 2, 0})) << "touches down between hops";
    world.frames(15);
    EXPECT_TRUE(near(o->position(), {3, 2.5f + 2, 0}));
    world.frames(15);
    EXPECT_TRUE(near(o->position(), {4, 3, 0}, 1e-6f));
    EXPECT_FALSE(h.running());
}

// Alpha fades along with the colour, from 1 to 0.5, so it is 0.75 after 60 of the 120 frames. The
// end is compared exactly: the last frame has to give the target itself, with no rounding left
// over.
TEST_F(TweenTest, LightColourFadesToTheTarget) {
    SceneObject* o = engine().createObject("Lamp");
    auto* light = o->add<Light>();
    light->color = {1, 0, 0, 1};
    tweens().fadeLightColor(*light, {0, 0, 1, 0.5f}, 2);
    world.frames(60);
    EXPECT_NEAR(light->color.r, 0.5f, 1e-3f);
    EXPECT_NEAR(light->color.b, 0.5f, 1e-3f);
    EXPECT_NEAR(light->color.a, 0.75f, 1e-3f);
    world.frames(60);
    EXPECT_EQ(light->color, (Color{0, 0, 1, 0.5f}));
}

TEST_F(TweenTest, BackAndForthGoesOutComesBackAndNeverEnds) {
    SceneObject* o = engine().createObject("Pendulum");
    TweenHandle h = tweens().move(*o, {4, 0, 0}, 1).loopBackAndForth();
    const float expected[] = {2, 4, 2, 0, 2, 4};
    for (float x : expected) {
        world.frames(30);
        EXPECT_TRUE(near(o->position(), {x, 0, 0}));
    }
    // A swing out and back takes 120 frames. The loop above stops at frame 180 on the far side,
    // and 600 more frames are five full swings, so the object is there again.
    world.frames(600);
    EXPECT_TRUE(near(o->position(), {4, 0, 0}));
    EXPECT_TRUE(h.running());
    EXPECT_EQ(tweens().count(), 1u);
}

TEST_F(TweenTest, KillAllStopsOnlyThatObjectsTweens) {
    SceneObject* a = engine().createObject("A");
    SceneObject* b = engine().createObject("B");
    TweenHandle am = tweens().move(*a, {10, 0, 0}, 1);
    TweenHandle ar = tweens().rotate(*a, {0, 90, 0}, 1);
    TweenHandle bm = tweens().move(*b, {10, 0, 0}, 1);
    world.frames(30);
    tweens().killAll(*a);
    EXPECT_FALSE(am.running());
    EXPECT_FALSE(ar.running());
    EXPECT_EQ(tweens().count(), 1u);
    Vec3 stoppedAt = a->position();
    world.frames(30);
    EXPECT_TRUE(near(a->position(), stoppedAt));
    EXPECT_TRUE(near(b->position(), {10, 0, 0}));
    EXPECT_FALSE(bm.running());
}

// Twenty frames before the stop and forty after it add up to the full second, so the mover ends at
// 60 and the hundred frozen frames add nothing. The one tween left is the looper, which has just
// reached its turning point.
TEST_F(TweenTest, TimeScaleZeroFreezesTweensWhereTheyAre) {
    SceneObject* mover = engine().createObject("Mover");
    SceneObject* looper = engine().createObject("Looper");
    tweens().move(*mover, {60, 0, 0}, 1);
    tweens().move(*looper, {60, 0, 0}, 1).loopBackAndForth();
    world.frames(20);
    engine().setTimeScale(0);
    world.frames(100);
    EXPECT_TRUE(near(mover->position(), {20, 0, 0}));
    EXPECT_TRUE(near(looper->position(), {20, 0, 0}));
    engine().setTimeScale(1);
    world.frames(40);
    EXPECT_TRUE(near(mover->position(), {60, 0, 0}));
    EXPECT_EQ(tweens().count(), 1u);
}

TEST_F(TweenTest, ATweenEndsWithItsObjectAndNeverTouchesTheSlotsNextObject) {
    SceneObject* parent = engine().createObject("Parent");
    SceneObject* doomed = engine().createObject("Doomed", parent);
    const ObjectId oldId = doomed->id();
    // The tween loops, so it could not have ended by itself: destroying the parent, which takes
    // the child with it, has to end it.
    TweenHandle h = tweens().move(*doomed, {10, 0, 0}, 1).loopBackAndForth();
    world.frames(5);
    engine().destroy(parent);
    world.frames(1);
    EXPECT_FALSE(h.running());
    EXPECT_EQ(tweens().count(), 0u);
    SceneObject* next = engine().createObject("Next");
    SceneObject* nextToo = engine().createObject("NextToo");
    // Two slots were freed, the parent's and the child's, and either new object may get the
    // child's. The test proves nothing unless one of them does, so this is asserted first.
    ASSERT_TRUE(next->id().index == oldId.index || nextToo->id().index == oldId.index);
    world.frames(30);
    EXPECT_TRUE(near(next->position(), {0, 0, 0}));
    EXPECT_TRUE(near(nextToo->position(), {0, 0, 0}));
}

TEST_F(TweenTest, AStaleHandleCannotReachTheTweenThatReusedItsSlot) {
    SceneObject* a = engine().createObject("A");
    SceneObject* b = engine().createObject("B");
    TweenHandle first = tweens().move(*a, {1, 0, 0}, 0.1f);
    world.frames(10);
    ASSERT_FALSE(first.running());
    TweenHandle second = tweens().move(*b, {6, 0, 0}, 1);
    // Both calls go through a handle whose tween has finished and must have no effect. A kill that
    // got through would stop the second tween at once; a loop that got through would leave it
    // running after its 60 frames.
    first.loopBackAndForth();
    first.kill();
    EXPECT_TRUE(second.running());
    world.frames(60);
    EXPECT_TRUE(near(b->position(), {6, 0, 0}));
    EXPECT_FALSE(second.running()) << "it was not made to loop";
}

// frames is duration divided by dt, but at least one: 2.5 s at 30 a second is 75, and a zero
// duration still takes one frame, with its handle running until then.
struct FinishCase {
    const char* name;
    float dt;
    float duration;
    int frames;
};

class Finish : public TweenTest, public ::testing::WithParamInterface<FinishCase> {};

// Like a timed wait, a tween finishes on the frame its duration is reached, not a frame late.
TEST_P(Finish, OnTheFrameThatReachesItsDuration) {
    const FinishCase& c = GetParam();
    SceneObject* o = engine().createObject("O");
    TweenHandle h = tweens().move(*o, {1, 0, 0}, c.duration);
    world.frames(c.frames - 1, c.dt);
    EXPECT_TRUE(h.running()) << "finished early";
    world.frames(1, c.dt);
    EXPECT_FALSE(h.running());
    // Compared exactly, so the finishing frame must put the object on the target even where the
    // summed frame times fall just short of the duration, as fifty steps of 1.0f / 50 do.
    EXPECT_EQ(o->position(), Vec3(1, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Tween, Finish,
                         ::testing::Values(FinishCase{"OneSecondAt60", 1.0f / 60, 1, 60},
                                           FinishCase{"OneSecondAt50", 1.0f / 50, 1, 50},
                                           FinishCase{"OneSecondAt144", 1.0f / 144, 1, 144},
                                           FinishCase{"TenSecondsAt60", 1.0f / 60, 10, 600},
                                           FinishCase{"TwoAndAHalfSecondsAt30", 1.0f / 30, 2.5f, 75},
                                           FinishCase{"ZeroDuration", 1.0f / 60, 0, 1}),
                         nn::testing::caseName);

} // namespace
} // namespace nn::platform
