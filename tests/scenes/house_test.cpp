// The house template (scenes/templates/house.json) loaded on its own with a player body: the places the
// levels use by world position, the doors and cabinets, the floors and the stairs.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interaction/cabinet.h"
#include <nlohmann/json.hpp>

#include "platform/core/world_components.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"

namespace nn::platform {
namespace {

using nlohmann::json;
using testing::TestWorld;

constexpr float kUpperFloor = 3.9f;
const Vec3 kDown{0, -1, 0};
const Vec3 kUp{0, 1, 0};

class HouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        json eyes = {{"name", "Eyes"},
                     {"position", {0, 1.6, 0}},
                     {"components", json::array({{{"class", "Camera"}}})}};
        json player = {{"name", "Player"},
                       {"layer", "Player"},
                       {"position", {91.8, 0, 158.8}},
                       {"components", json::array({{{"class", "FirstPersonController"}}})},
                       {"children", json::array({eyes})}};
        json scene = {{"name", "house"}, {"objects", json::array({{{"template", "house"}}, player})}};
        world.load(world.addScene("house", scene.dump()));
        world.frames(1);
        physics = world.engine().physics();
        ASSERT_NE(physics, nullptr);
        // What a thrown ray or a flying prop meets: everything but the invisible guards.
        solid = PhysicsWorld::kAllLayers & ~(1u << world.engine().layerIndex("Ignore Raycast"));
    }

    SceneObject* at(const std::string& path) {
        SceneObject* o = world.at(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }

    // The first solid thing a ray meets, leaving out the given object, or else the player.
    const SceneObject* cast(Vec3 from, Vec3 dir, float distance, float* hitY = nullptr,
                            const SceneObject* ignore = nullptr) {
        RaycastHit hit;
        QueryOptions options;
        // The player stands at the stair foot, away from every probe that leaves out something else.
        options.ignore = ignore ? ignore : world.at("Player");
        if (!physics->raycast(from, glm::normalize(dir), distance, solid, hit, options)) return nullptr;
        if (hitY) *hitY = hit.point.y;
        return hit.object;
    }

    std::string nameOf(const SceneObject* o) { return o ? o->name() : "(nothing)"; }

    // Walks the player along its facing for some seconds of game time from a place and a heading.
    Vec3 walk(Vec3 feet, float yaw, double seconds) {
        auto* body = world.at("Player")->get<FirstPersonController>();
        body->teleport(feet, SceneObject::fromEuler({0, yaw, 0}));
        world.frames(2);
        world.engine().input().setMove({0, 1});
        world.tick(seconds);
        world.engine().input().setMove({0, 0});
        return world.at("Player")->position();
    }

    TestWorld world;
    PhysicsWorld* physics = nullptr;
    std::uint32_t solid = 0;
};

TEST_F(HouseTest, TheGameFindsTheFeederAndTheUpstairsDoorWhereItLooks) {
    SceneObject* feeder = at("House/Kitchen/Fridge/Feeder");
    ASSERT_NE(feeder, nullptr);
    EXPECT_EQ(feeder->tag(), "Feed");
    SceneObject* door = at("House/Upstairs/Up door Unused");
    ASSERT_NE(door, nullptr);
    EXPECT_NE(door->get<AnimationController>(), nullptr);
    EXPECT_GT(door->position().y, kUpperFloor - 0.01f);

    for (const char* tag :
         {"Baby", "Feed", "Diaper", "Car", "Horse", "Ball", "Key", "Shampoo", "Soap", "Almari"}) {
        SCOPED_TRACE(tag);
        // The nights show the toys and the diaper when they need them: count hidden ones too.
        int count = 0;
        world.engine().forEachObject([&](SceneObject& o) { count += o.tag() == tag; });
        EXPECT_EQ(count, 1);
    }
    for (const char* where : {"Crib", "Sofa", "Changing table", "Tub"}) {
        SCOPED_TRACE(where);
        bool found = false;
        world.engine().forEachObject([&](SceneObject& o) {
            if (o.name() == std::string("BabyPutBack ") + where) found = true;
        });
        EXPECT_TRUE(found);
    }
}

// The baby's start, the feeder's counter spot, the cut-camera marks, where the possessed baby ends, where
// the dummy lands and where the toy car ends: each must stand on the right thing in open air.
TEST_F(HouseTest, TheLevelsWorldPointsLandOnTheRightThings) {
    struct Case {
        const char* what;
        Vec3 point;
        const char* support;
        float supportTop;
    };
    const SceneObject* baby = at("House/Upstairs/Nap room/BabyT");
    for (const Case& c :
         {Case{"baby in the crib", {85.79f, 4.41f, 161.317f}, "Mattress", 4.285f},
          Case{"baby in the crib, higher", {85.79f, 4.5f, 161.317f}, "Mattress", 4.285f},
          Case{"feeder on the counter", {94.835f, 0.956f, 159.292f}, "Island", 0.88f},
          Case{"cut mark by the sofa", {89.18f, 0.929f, 158.58f}, "Floor Living room", 0},
          Case{"cut camera", {89.74f, 1.6f, 154.74f}, "Floor Living room", 0},
          Case{"possessed baby's end", {86.25f, 5, 155.925f}, "Changing table", 4.52f},
          Case{"dummy's landing", {86.3463f, 4.952f, 165.2f}, "Floor North hall", kUpperFloor},
          Case{"toy car's end", {84.248f, 0.05f, 163.172f}, "Floor Play room", 0}}) {
        SCOPED_TRACE(c.what);
        float y = -100;
        EXPECT_EQ(nameOf(cast(c.point, kDown, 6, &y, baby)), c.support);
        EXPECT_NEAR(y, c.supportTop, 0.01f);
        // A ceiling over it, and nothing solid within a hand's breadth around it.
        EXPECT_NE(cast(c.point, kUp, 7, nullptr, baby), nullptr);
        for (Vec3 side : {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)})
            EXPECT_EQ(cast(c.point, side, 0.1f, nullptr, baby), nullptr);
    }

    // The intro camera sees its mark.
    Vec3 camera{89.74f, 1.6f, 154.74f}, mark{89.18f, 0.929f, 158.58f};
    EXPECT_EQ(cast(camera, mark - camera, glm::length(mark - camera)), nullptr);

    // The diaper lifts off the changing table and flies out over the living room's double height, down
    // to the far corner of its range.
    SceneObject* diaper = at("House/Upstairs/Changing room/Diaper");
    Vec3 from{86.0f, 4.86f, 155.96f}, to{90.6f, 1.64f, 163.65f};
    EXPECT_EQ(nameOf(cast(from, to - from, glm::length(to - from), nullptr, diaper)), "(nothing)");
}

TEST_F(HouseTest, EveryHingedDoorFillsItsOpeningAndSwingsClearOfIt) {
    std::vector<SceneObject*> hinges;
    world.engine().forEachObject([&](SceneObject& o) {
        if (o.name() == "Hinge") hinges.push_back(&o);
    });
    ASSERT_GE(hinges.size(), 8u);
    for (SceneObject* hinge : hinges) {
        const std::string door = hinge->parent()->name();
        // The game holds this one open; it is not the player's to use (below).
        if (door == "Up door Unused") continue;
        SCOPED_TRACE(door);
        SceneObject* leaf = hinge->child("Leaf");
        SceneObject* handle = hinge->child("Handle");
        ASSERT_NE(leaf, nullptr);
        ASSERT_NE(handle, nullptr);
        auto* leafCollider = leaf->get<BoxCollider>();
        ASSERT_NE(leafCollider, nullptr);
        EXPECT_FALSE(leafCollider->isTrigger);
        // The player opens a door by aiming at its leaf.
        EXPECT_EQ(leaf->layerName(), "Interactable");
        EXPECT_NE(leaf->get<nn::game::DemoCabinetInteractionScript>(), nullptr);

        // Through the doorway low, middle and high, from one side of the wall to the other: the shut leaf
        // stops each ray, the open doorway lets each through.
        Vec3 normal = hinge->rotation() * Vec3(0, 0, 1);
        Vec3 middle = hinge->position() + hinge->rotation() * Vec3(leaf->localScale().x / 2, 0, 0);
        std::vector<Vec3> starts;
        for (float up : {0.15f, 1.05f, 1.95f})
            starts.push_back(middle + Vec3(0, up, 0) + normal * 0.6f);
        for (Vec3 start : starts)
            EXPECT_EQ(nameOf(cast(start, -normal, 1.2f)), "Leaf");

        hinge->setLocalEulerAngles({0, 90, 0});
        world.frames(1);
        for (Vec3 start : starts)
            EXPECT_EQ(nameOf(cast(start, -normal, 1.2f)), "(nothing)");
        // The open leaf stands clear of the walls: nothing solid right along its outer face.
        Vec3 along = hinge->rotation() * Vec3(1, 0, 0);
        Vec3 face = hinge->rotation() * Vec3(0, 0, 1);
        for (float side : {1.0f, -1.0f}) {
            // Above the handle, just off each face of the leaf.
            Vec3 probe = hinge->position() + Vec3(0, 1.6f, 0) + face * (0.05f * side) + along * 0.15f;
            EXPECT_EQ(nameOf(cast(probe, along, 0.7f)), "(nothing)") << "side " << side;
        }
        hinge->setLocalEulerAngles({0, 0, 0});
        world.frames(1);
    }
}

// The nap room's door as the game holds it open (world yaw 90): its leaf lies against the landing wall,
// clear of the doorway and of the room's side, and it offers nothing to press.
TEST_F(HouseTest, TheNapRoomDoorHeldOpenLiesAgainstTheWall) {
    SceneObject* door = at("House/Upstairs/Up door Unused");
    door->setEulerAngles({0, 90, 0});
    world.frames(1);
    const SceneObject* leaf = door->child("Hinge")->child("Leaf");
    EXPECT_EQ(leaf->get<nn::game::KelInteractableBaseScript>(), nullptr);
    for (float up : {0.15f, 1.05f, 1.95f}) {
        SCOPED_TRACE(up);
        // Through the doorway, from the landing into the room.
        EXPECT_EQ(nameOf(cast({85.05f, kUpperFloor + up, 164.6f}, {0, 0, -1}, 1.2f)), "(nothing)");
        // Along the wall on the room's side, where a leaf standing into the room met the player.
        EXPECT_EQ(nameOf(cast({83.6f, kUpperFloor + up, 163.75f}, {1, 0, 0}, 1.8f)), "(nothing)");
        // On the landing's side it is there, flat on the wall.
        EXPECT_EQ(nameOf(cast({84.15f, kUpperFloor + up, 164.6f}, {0, 0, -1}, 1.0f)), "Leaf");
    }
}

TEST_F(HouseTest, TheFridgeAndTheCupboardHideWhatTheyHoldUntilOpened) {
    struct Case {
        const char* cabinet;
        const char* door;
        const char* item;
    };
    for (const Case& c : {Case{"House/Kitchen/Fridge", "FridgeDoor", "Feeder"},
                          Case{"House/Upstairs/Changing room/Almari", "AlmariDoor", "Key"}}) {
        SCOPED_TRACE(c.cabinet);
        SceneObject* cabinet = at(c.cabinet);
        ASSERT_NE(cabinet, nullptr);
        SceneObject* door = cabinet->child(c.door);
        SceneObject* item = cabinet->child(c.item);
        ASSERT_NE(door, nullptr);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(door->child("Handle"), nullptr);
        Vec3 facing = cabinet->rotation() * Vec3(0, 0, 1);
        Vec3 eye = item->position() + facing * 0.9f;
        const SceneObject* seen = cast(eye, -facing, 1.0f);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->parent(), door);

        door->setLocalRotation(door->localRotation() * SceneObject::fromEuler({0, 90, 0}));
        world.frames(1);
        EXPECT_EQ(cast(eye, -facing, 1.0f), item);
    }
}

// Downward probes over each floor: the ground floor is whole, the upper floor is whole but for the
// double-height living room (and the stairwell in it).
TEST_F(HouseTest, TheFloorsHaveNoGaps) {
    auto inVoid = [](float x, float z) { return x > 86.975f && x < 92.375f && z < 164.0f; };
    int probes = 0;
    for (float x = 82.2f; x < 96.85f; x += 0.2f) {
        for (float z = 153.2f; z < 166.85f; z += 0.2f) {
            float y = -100;
            SCOPED_TRACE(::testing::Message() << "x " << x << " z " << z);
            EXPECT_NE(cast({x, 0.02f, z}, kDown, 0.1f, &y), nullptr);
            EXPECT_NEAR(y, 0, 0.021f);
            if (inVoid(x, z)) continue;
            y = -100;
            EXPECT_NE(cast({x, kUpperFloor + 0.02f, z}, kDown, 0.1f, &y), nullptr);
            EXPECT_NEAR(y, kUpperFloor, 0.021f);
            ++probes;
        }
    }
    EXPECT_GT(probes, 3000);
    // The garage annex.
    for (float x = 97.0f; x < 102.8f; x += 0.2f) {
        for (float z = 153.2f; z < 159.0f; z += 0.2f) {
            float y = -100;
            EXPECT_NE(cast({x, 0.02f, z}, kDown, 0.1f, &y), nullptr);
            EXPECT_NEAR(y, 0, 0.021f);
        }
    }
}

TEST_F(HouseTest, ThePlayerWalksUpTheStairsToTheNorthHallAndBackDown) {
    Vec3 top = walk({91.8f, 0, 158.8f}, 0, 4);
    EXPECT_NEAR(top.y, kUpperFloor, 0.01f);
    EXPECT_GT(top.z, 164.5f);
    EXPECT_TRUE(world.at("Player")->get<FirstPersonController>()->isGrounded());

    Vec3 bottom = walk({91.8f, kUpperFloor, 165.0f}, 180, 4);
    EXPECT_NEAR(bottom.y, 0, 0.01f);
    EXPECT_LT(bottom.z, 159.0f);
}

// Walking straight at each edge of the double-height living room from upstairs keeps the player upstairs.
TEST_F(HouseTest, TheGalleriesKeepThePlayerFromFallingIntoTheLivingRoom) {
    struct Case {
        const char* from;
        Vec3 feet;
        float yaw;
    };
    for (const Case& c : {Case{"north hall", {89.0f, kUpperFloor, 165.5f}, 180},
                          Case{"corridor", {93.0f, kUpperFloor, 156.0f}, 270},
                          Case{"changing room", {85.6f, kUpperFloor, 157.5f}, 90},
                          Case{"nap room", {85.0f, kUpperFloor, 160.0f}, 90}}) {
        SCOPED_TRACE(c.from);
        Vec3 end = walk(c.feet, c.yaw, 3);
        EXPECT_NEAR(end.y, kUpperFloor, 0.01f);
        EXPECT_FALSE(end.x > 86.9f && end.x < 92.4f && end.z < 164.0f) << end.x << " " << end.z;
    }
}

} // namespace
} // namespace nn::platform
