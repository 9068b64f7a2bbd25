// Scares staged where the player looks, through the real scene files.

#include <cmath>

#include "flow/camera_helpers.h"
#include "night_fixture.h"
#include "platform/physics/character.h"

namespace nn::game {
namespace {

class Staging : public test::NightFixture {
protected:
    platform::FirstPersonController& body() { return *at("Player")->get<platform::FirstPersonController>(); }
    // Degrees between where the eyes look and the way to the object.
    float offView(const std::string& path) {
        SceneObject* eyes = at("Player/PlayerCam");
        Vec3 forward = eyes->rotation() * Vec3(0, 0, 1);
        Vec3 to = glm::normalize(at(path)->position() - eyes->position());
        return glm::degrees(std::acos(std::clamp(glm::dot(forward, to), -1.0f, 1.0f)));
    }
};

// Walking into the kitchen with the eyes on the fridge, the player is turned to the high chair as the
// other baby shows in it, held there a moment, and given the look back.
TEST_F(Staging, NightTwosHighChairBabyTurnsThePlayersEyesToIt) {
    start(1);
    const std::string baby = "Levels/Night 2/High chair/Watching baby";
    SceneObject* way = at("Levels/Night 2/Kitchen way");
    body().teleport(way->position() - Vec3(0, 0.9f, 0), lookRotation(Vec3(0.3f, 0, 1)));
    world.frames(3);
    ASSERT_TRUE(active(baby));
    EXPECT_TRUE(active(baby + "/Flash light")) << "the lightning flickers";
    world.tick(0.7);
    EXPECT_LT(offView(baby), 5) << "faces the chair";
    EXPECT_FALSE(body().lookEnabled) << "held on it";
    world.tick(1.2);
    EXPECT_TRUE(body().lookEnabled) << "the look given back";
}

} // namespace
} // namespace nn::game
