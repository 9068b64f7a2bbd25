// A mesh collider takes the convex hull of its renderer's model, in the box the model is drawn in; a
// model that cannot be had leaves the shape's box.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/assets/model_library.h"
#include "platform/physics/physics.h"
#include "support/engine_world.h"
#include "support/furniture_archive.h"
#include "support/temp_dir.h"

namespace nn::platform {
namespace {

using nlohmann::json;

TEST(ModelHull, AMeshColliderFollowsItsModelAndFallsBackToTheBox) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "furniture");
    test::writeZip(dir / "furniture" / "test.sh3f", test::testArchive());
    testing::EngineWorld world;
    ModelLibrary models(world.log, {dir / "furniture", dir / "cache", {}});
    world.engine().setPhysics(createPhysicsWorld(world.engine(), &models));
    auto thing = [](const char* name, float x, const char* model) {
        return json{{"name", name},
                    {"position", {x, 1, 0}},
                    {"scale", {0.8, 1.2, 0.8}},
                    {"components", json::array({{{"class", "MeshRenderer"}, {"model", model}},
                                                {{"class", "MeshCollider"}}})}};
    };
    json scene = {
        {"name", "hulls"},
        {"objects", json::array({thing("Pyramid", 0, "Test#pyramid"), thing("Missing", 5, "Test#none")})}};
    world.load(world.addScene("hulls", scene.dump()));
    world.frames(1);
    PhysicsWorld* physics = world.engine().physics();
    auto topAt = [&](float x, float z) {
        RaycastHit hit;
        return physics->raycast({x, 5, z}, {0, -1, 0}, 10, PhysicsWorld::kAllLayers, hit) ? hit.point.y
                                                                                          : -1.0f;
    };
    // The apex fills the top of the box; near a corner the slope is much lower.
    EXPECT_NEAR(topAt(0, 0), 1.6f, 0.01f);
    EXPECT_LT(topAt(0.3f, 0.3f), 0.9f);
    EXPECT_GT(topAt(0.3f, 0.3f), 0.4f);
    // No such model: the box of the object's scale.
    EXPECT_NEAR(topAt(5.3f, 0.3f), 1.6f, 0.01f);
}

} // namespace
} // namespace nn::platform
