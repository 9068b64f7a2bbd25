// What a lamp reaches past walls: a room of four walls with a doorway, a floor and a ceiling, a lamp
// in it, and boxes inside, next door, upstairs and half behind a wall.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/light_reach.h"

namespace nn::platform {
namespace {

glm::mat4 box(glm::vec3 centre, glm::vec3 size, float yawDegrees = 0) {
    return glm::scale(glm::rotate(glm::translate(glm::mat4(1), centre), glm::radians(yawDegrees), {0, 1, 0}),
                      size);
}

// A 4 x 4 m room from x -2 to 2 and z -2 to 2, 3 m high, walls 0.15 thick; a doorway 1 m wide in the
// east wall at z 1 to 2 (2.1 m high, a lintel over it); the floor and ceiling as slabs.
LightReach room() {
    LightReach r;
    r.addWall(box({0, -0.1f, 0}, {8, 0.2f, 8}));           // floor, out under the next rooms
    r.addWall(box({0, 3.05f, 0}, {4.3f, 0.1f, 4.3f}));     // ceiling
    r.addWall(box({-2, 1.5f, 0}, {0.15f, 3, 4}));          // west
    r.addWall(box({0, 1.5f, -2}, {4, 3, 0.15f}));          // south
    r.addWall(box({0, 1.5f, 2}, {4, 3, 0.15f}));           // north
    r.addWall(box({2, 1.5f, -0.5f}, {0.15f, 3, 3}));       // east, up to the doorway
    r.addWall(box({2, 2.55f, 1.5f}, {0.15f, 0.9f, 1}, 0)); // lintel
    return r;
}

TEST(LightReachTest, WallsKeepALampToItsRoomAndItsDoorway) {
    const LightReach walls = room();
    const glm::vec3 lamp{0, 2.5f, 0};
    struct Case {
        const char* what;
        glm::mat4 shape;
        bool reached;
    };
    const Case cases[] = {
        {"a chair in the room", box({1, 0.4f, -1}, {0.5f, 0.8f, 0.5f}), true},
        {"the room's own wall", box({-2, 1.5f, 0}, {0.15f, 3, 4}), true},
        {"the floor it stands over", box({0, -0.1f, 0}, {8, 0.2f, 8}), true},
        {"a box next door, behind the south wall", box({0, 0.5f, -3}, {1, 1, 1}), false},
        {"a box next door, behind the west wall", box({-3, 0.5f, 0}, {1, 1, 1}), false},
        {"a box upstairs", box({0, 3.6f, 0}, {1, 1, 1}), false},
        {"a box next door, seen through the doorway", box({3.2f, 0.5f, 1.8f}, {0.6f, 1, 0.6f}), true},
        {"a long shelf half behind the south wall", box({0, 0.5f, -2}, {1, 1, 1.5f}), true},
        {"a box turned, just past the doorway", box({2.6f, 0.3f, 1.5f}, {0.3f, 0.6f, 0.3f}, 30), true},
        {"the lamp's own shade", box(lamp, {0.2f, 0.2f, 0.2f}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(walls.reaches(lamp, 6, c.shape), c.reached) << c.what;
}

TEST(LightReachTest, OnlyPointsWithinRangeCount) {
    const LightReach walls = room();
    const glm::mat4 chair = box({1, 0.4f, -1}, {0.5f, 0.8f, 0.5f});
    EXPECT_TRUE(walls.reaches({0, 2.5f, 0}, 3, chair));
    EXPECT_FALSE(walls.reaches({0, 2.5f, 0}, 1, chair)) << "the chair lies out of the lamp's range";
    // Without walls everything in range is reached, a lamp far away reaches nothing.
    EXPECT_TRUE(LightReach{}.reaches({0, 2.5f, -3}, 6, chair));
}

TEST(LightReachTest, ALampSunkInACeilingIsNotHiddenByIt) {
    const LightReach walls = room();
    EXPECT_TRUE(walls.reaches({0, 3.05f, 0}, 6, box({1, 0.4f, -1}, {0.5f, 0.8f, 0.5f})));
    EXPECT_FALSE(walls.reaches({0, 3.05f, 0}, 6, box({0, 0.5f, -3}, {1, 1, 1})))
        << "the other walls still hide";
}

TEST(LightReachTest, BlockedSegments) {
    const LightReach walls = room();
    EXPECT_TRUE(walls.blocked({0, 1, 0}, {0, 1, -3}));
    EXPECT_FALSE(walls.blocked({0, 1, 0}, {0, 1, -1.9f})) << "stops short of the wall";
    EXPECT_FALSE(walls.blocked({0, 1, 1.5f}, {3, 1, 1.5f})) << "out through the doorway";
    EXPECT_FALSE(walls.blocked({-1.9f, 0.001f, 0}, {1.9f, 0.001f, 0})) << "along the floor's top";
}

TEST(LightReachTest, AWallHidesWhatLiesWhollyBehindIt) {
    const LightReach walls = room();
    const glm::vec3 eye{0.5f, 1.6f, 0.5f};
    struct Case {
        const char* what;
        glm::mat4 shape;
        bool hidden;
    };
    const Case cases[] = {
        {"a box next door, behind the south wall", box({0, 0.5f, -3}, {1, 1, 1}), true},
        {"a box upstairs, over the ceiling", box({0, 3.6f, 0}, {1, 1, 1}), true},
        {"a chair in the room", box({1, 0.4f, -1}, {0.5f, 0.8f, 0.5f}), false},
        {"a box next door, seen through the doorway", box({3.2f, 0.5f, 1.8f}, {0.6f, 1, 0.6f}), false},
        {"a long shelf half through the south wall", box({0, 0.5f, -2}, {1, 1, 1.5f}), false},
        // Each wall hides part of it: kept, as no single one hides it all.
        {"a box behind the corner of two walls", box({-2.6f, 0.5f, -2.6f}, {1, 1, 1}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(walls.hides(eye, c.shape), c.hidden) << c.what;
    EXPECT_FALSE(walls.hides({0, 1.6f, -2}, box({0, 0.5f, -3}, {1, 1, 1})))
        << "an eye in the wall sees past it";
}

TEST(LightReachTest, WallShapedBoxes) {
    struct Case {
        glm::vec3 size;
        bool wall;
    };
    const Case cases[] = {
        {{0.15f, 3, 4}, true},        {{4, 0.2f, 5}, true},        {{0.15f, 0.9f, 1}, true},   // a lintel
        {{0.4f, 2, 1.2f}, false},     {{0.2f, 0.2f, 0.2f}, false}, {{0.06f, 0.06f, 5}, false}, // a rail
        {{1.7f, 0.85f, 0.8f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightReach::wallLike(box({1, 2, 3}, c.size, 40)), c.wall)
            << c.size.x << " x " << c.size.y << " x " << c.size.z;
    // A wall's shape under a parent scaled unevenly after a turn: sheared, no wall.
    const glm::mat4 sheared = glm::scale(glm::mat4(1), {1, 3, 1}) *
                              glm::rotate(glm::mat4(1), glm::radians(40.0f), {1, 0, 0}) *
                              glm::scale(glm::mat4(1), {0.15f, 1, 4});
    EXPECT_FALSE(LightReach::wallLike(sheared));
}

} // namespace
} // namespace nn::platform
