/*
 * Drives a door's hinge through animation triggers and checks both how far it turns and what it
 * reports. The scene gives the motion two callbacks that call ops on a SwingLog beside it, so its
 * counters show how often each end was reached. The steps build on one another: the door must have
 * opened before the close is tested, and be closed before the disabled case.
 */
#include <gtest/gtest.h>

#include "platform/core/world_components.h"
#include "platform/physics/hinge.h"
#include "support/engine_world.h"

namespace nn::platform {
namespace {

// A door whose swing reports back to a counter on the same object.
class SwingLog : public Component {
public:
    int opened = 0, closed = 0;
    void Opened() { ++opened; }
    void Closed() { ++closed; }
    template <class D>
    static void describe(D& d) {
        d.op("Opened", &SwingLog::Opened).op("Closed", &SwingLog::Closed);
    }
};

TEST(HingeMotion, SwingsOnItsTriggersOnceAPairAndReportsTheEnd) {
    testing::EngineWorld world;
    world.addClass<SwingLog>("SwingLog");
    std::vector<std::string> errors;
    ASSERT_TRUE(world.tryLoad(R"({"objects": [{"name": "Door", "components": [
        {"class": "AnimationController"}, {"class": "SwingLog"},
        {"class": "HingeMotion", "duration": 1.0,
         "onOpened": [{"target": ".", "class": "SwingLog", "op": "Opened"}],
         "onClosed": [{"target": ".", "class": "SwingLog", "op": "Closed"}]}],
      "children": [{"name": "Hinge", "rotation": [0, 10, 0]}]}]})",
                              errors));
    world.frames(1);
    SceneObject* door = world.at("Door");
    auto* anim = door->get<AnimationController>();
    auto* log = door->get<SwingLog>();
    SceneObject* hinge = world.at("Door/Hinge");

    // Both names ask for the same opening, yet opened must end at 1, so the second trigger may not
    // start another swing.
    anim->setTrigger("OpenCabinet");
    anim->setTrigger("OpenCab");
    world.tick(0.5);
    EXPECT_GT(hinge->localEulerAngles().y, 20);
    EXPECT_LT(hinge->localEulerAngles().y, 90);
    EXPECT_EQ(log->opened, 0);
    // The two ticks add up to 1.1 s, just past the duration of 1.0, and the hinge ends 90 degrees
    // from its starting 10.
    world.tick(0.6);
    EXPECT_NEAR(hinge->localEulerAngles().y, 100, 0.01);
    EXPECT_EQ(log->opened, 1);

    // Frozen with the game clock.
    anim->setTrigger("CloseCabinet");
    world.engine().setTimeScale(0);
    world.tick(2);
    EXPECT_NEAR(hinge->localEulerAngles().y, 100, 0.01);
    world.engine().setTimeScale(1);
    world.tick(1.1);
    EXPECT_NEAR(hinge->localEulerAngles().y, 10, 0.01);
    EXPECT_EQ(log->closed, 1);

    // A disabled controller plays nothing.
    anim->setEnabled(false);
    anim->setTrigger("OpenCab");
    world.tick(1.1);
    EXPECT_NEAR(hinge->localEulerAngles().y, 10, 0.01);
}

} // namespace
} // namespace nn::platform
