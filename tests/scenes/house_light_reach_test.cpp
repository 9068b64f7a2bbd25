// The house's lamps and walls as the renderer sees them (scenes/templates/house.json): a lamp lights its
// own room and what its doorways show, and not the rooms behind its walls, floors and ceilings.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/render_components.h"
#include "platform/core/world_components.h"
#include "platform/render/light_reach.h"
#include "support/test_world.h"

namespace nn::platform {
namespace {

using nlohmann::json;
using testing::TestWorld;

TEST(HouseLightReachTest, LampsStayInTheirRooms) {
    TestWorld world;
    world.useGameScenes();
    json scene = {{"name", "house"}, {"objects", json::array({{{"template", "house"}}})}};
    world.load(world.addScene("house", scene.dump()));
    world.frames(1);

    LightReach walls;
    world.engine().forEachObject([&](SceneObject& o) {
        if (const auto* r = o.get<MeshRenderer>(); r && LightReach::isWall(*r, o.localToWorld()))
            walls.addWall(o.localToWorld());
    });
    EXPECT_GT(walls.walls(), 80) << "the walls, floors and ceilings";

    struct Case {
        const char* lamp;
        const char* shape;
        bool reached;
    };
    const Case cases[] = {
        {"House/Living room/Lamp Living room", "House/Living room/Sofa", true},
        {"House/Study/Lamp Study", "House/Study/Desk", true},
        {"House/Study/Lamp Study", "House/Living room/Armchair", false},        // through a wall
        {"House/Kitchen/Lamp Kitchen", "House/Upstairs/Guest room/Bed", false}, // through the ceiling
        {"House/Upstairs/Washroom/Lamp Washroom", "House/Upstairs/Guest room/Wardrobe", false},
        {"House/Upstairs/Washroom/Lamp Washroom", "House/Upstairs/Washroom/Tub", true},
        {"House/Upstairs/Nap room/Lamp Nap room", "House/Upstairs/Nap room/Crib/Frame", true},
    };
    for (const Case& c : cases) {
        SceneObject* lamp = world.at(c.lamp);
        SceneObject* shape = world.at(c.shape);
        ASSERT_NE(lamp, nullptr) << c.lamp;
        ASSERT_NE(shape, nullptr) << c.shape;
        const Light* light = lamp->get<Light>();
        ASSERT_NE(light, nullptr) << c.lamp;
        const glm::vec3 at(lamp->localToWorld()[3]);
        EXPECT_EQ(walls.reaches(at, light->range, shape->localToWorld()), c.reached)
            << c.lamp << " -> " << c.shape;
        // Without the walls every one of them is in the lamp's range.
        EXPECT_TRUE(LightReach{}.reaches(at, light->range, shape->localToWorld()))
            << c.lamp << " -> " << c.shape;
    }
}

} // namespace
} // namespace nn::platform
