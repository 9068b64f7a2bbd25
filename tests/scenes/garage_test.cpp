// The garage's demonstration props as the house template places them: each finds its parts by the names
// it looks up, and they work together (the card opens the vault, the seat lifts about its hinge).

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "interaction/demo_props.h"
#include "interaction/inventory.h"
#include "platform/core/world_components.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using nlohmann::json;
using platform::Vec3;

// Loads the house with a bare player and an inventory manager. The test framework builds a new
// fixture for each test, so a door opened or a card given in one does not carry over to the next.
class GarageTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        // The player has no body or controller here, just a name, a tag and a place inside the
        // garage; tests move it by setting its position.
        json player = {{"name", "Player"}, {"tag", "Player"}, {"position", {98.0, 0.1, 154.5}}};
        json manager = {{"name", "KelInteractionManager"},
                        {"components", json::array({{{"class", "KelInventoryManagerScript"}}})}};
        json scene = {{"name", "house"},
                      {"objects", json::array({{{"template", "house"}}, player, manager})}};
        world.load(world.addScene("house", scene.dump()));
        world.frames(1);
    }
    // A missing object is reported with its path but does not stop the test, so a caller that goes
    // on to use the pointer has to check it first.
    platform::SceneObject* at(const std::string& path) {
        platform::SceneObject* o = world.at("House/Garage/" + path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    // Null means either that the object is missing, which at() reports, or that it lacks the
    // component, which nothing here reports. Hence the ASSERT_NE after many of the calls.
    template <class T>
    T* get(const std::string& path) {
        platform::SceneObject* o = at(path);
        return o ? o->get<T>() : nullptr;
    }
    void playerAt(Vec3 p) { world.at("Player")->setPosition(p); }

    testing::TestWorld world;
};

TEST_F(GarageTest, EveryPropFindsThePartsItLooksUp) {
    // Covers what was logged during loading and the first frame. Errors that don't start with
    // "Demo" do not fail this test.
    for (const auto& e : world.logged.errors())
        EXPECT_FALSE(e.starts_with("Demo")) << e;
    auto* door = get<DemoSlidingDoorScript>("doubleSlidingDoor");
    ASSERT_NE(door, nullptr);
    // Comparing pointers proves the script holds this very object, where a name check would accept
    // another of the same name.
    EXPECT_EQ(door->doorA.get(), at("doubleSlidingDoor/DoorA"));
    EXPECT_EQ(door->doorB.get(), at("doubleSlidingDoor/DoorB"));
    auto* scanner = get<DemoDoorCardScannerScript>("doubleSlidingDoor/CardScanner");
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->statusLight.get(), at("doubleSlidingDoor/StatusLight"));
    EXPECT_NE(scanner->lightSource.get(), nullptr);
    auto* radio = get<DemoRadioComplexScript>("Radio 2");
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->powerKnob.get(), at("Radio 2/RightKnob"));
    EXPECT_EQ(radio->switchSound.get(), at("Radio 2/SwitchClick"));
    // Stops the test on a wrong count, since the next line indexes the first light.
    ASSERT_EQ(radio->radioLights.size(), 1u);
    EXPECT_EQ(radio->radioLights[0]->object().name(), "RadioLight2");
    auto* idol = get<DemoIdolPickupScript>("Idol");
    ASSERT_NE(idol, nullptr);
    EXPECT_EQ(idol->trapLightbulb.get(), at("TrapLightBulb"));
    // The bars wait under the floor until the trap springs.
    EXPECT_LT(at("TrapBars")->position().y + 1.1f, 0.0f);
    auto* sw = get<DemoSwitchActivationScript>("Switch mount/LightSwitch Garage");
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->childSwitch.get(), at("Switch mount/LightSwitch Garage/testSwitch"));
    EXPECT_NE(sw->demoSwitchLightBulb.get(), nullptr);
    EXPECT_NE(sw->demoSwitchLightSource.get(), nullptr);
    EXPECT_NE(get<DemoToiletFlushScript>("toiletRoot/FlushHandle")->toiletRoot.get(), nullptr);

    // The indicator's marker stands on its stand: its lowest corner (a cube turned 45 degrees about
    // two axes) touches the stand's top.
    auto* indicator = get<DemoLevelBoxTriggerIndicator>("TriggerIndicator");
    ASSERT_NE(indicator, nullptr);
    platform::SceneObject* marker = indicator->indicatorMesh.get();
    ASSERT_NE(marker, nullptr);
    platform::SceneObject* stand = at("Indicator stand");
    float standTop = stand->position().y + stand->localScale().y / 2;
    // Half a cube's diagonal, sqrt(3)/2 of its side, is the furthest a corner can reach: 0.173 for
    // a side of 0.2. Turned 45 degrees about two level axes, the corner hangs about 0.854 of the
    // side below the middle, and the 0.03 tolerance absorbs that difference.
    float markerBottom = marker->position().y - marker->localScale().y * std::sqrt(3.0f) / 2;
    EXPECT_NEAR(markerBottom, standTop, 0.03f);
    EXPECT_LT(std::abs(marker->position().x - stand->position().x), 0.01f);
}

TEST_F(GarageTest, TheKeyCardUnlocksTheVaultWhoseLeavesSlideApartWhenThePlayerComesNear) {
    auto* scanner = get<DemoDoorCardScannerScript>("doubleSlidingDoor/CardScanner");
    auto* door = get<DemoSlidingDoorScript>("doubleSlidingDoor");
    // Without the card the scanner must refuse; the card given below is what lets the second try
    // succeed.
    scanner->activate();
    EXPECT_EQ(scanner->interactionString, "I need a key card");
    world.tick(3.2);
    world.at("KelInteractionManager")
        ->get<KelInventoryManagerScript>()
        ->giveInventoryItem(eInventoryItems::KEYCARD, 1);
    scanner->activate();
    world.tick(1.2);
    EXPECT_FALSE(door->isDoorLocked());
    // Unlocking alone must not open the door; that waits for the player to come near.
    EXPECT_EQ(door->currentDoorState, DemoSlidingDoorScript::eDoorState::CLOSED);

    // Taken after unlocking and before the player moves, so the difference measured below is the
    // slide alone.
    Vec3 a = at("doubleSlidingDoor/DoorA")->position();
    playerAt(at("doubleSlidingDoor")->position() + Vec3(-1.2f, 0.1f, 0));
    world.tick(2.0);
    EXPECT_EQ(door->currentDoorState, DemoSlidingDoorScript::eDoorState::OPEN);
    // While this collider is on it would still bar the way between the open leaves.
    EXPECT_FALSE(get<platform::BoxCollider>("doubleSlidingDoor/WalkBlocker")->enabled());
    // Along the vault wall, clear of the 1.6 m opening.
    Vec3 open = at("doubleSlidingDoor/DoorA")->position();
    // DoorA slides 1.2 m towards lower z. That sum may round, but x takes no part in the slide and
    // must stay exactly equal.
    EXPECT_NEAR(open.z, a.z - 1.2f, 1e-4f);
    EXPECT_EQ(open.x, a.x);
}

TEST_F(GarageTest, TheSeatLiftsAboutItsHingeAndReportsItsState) {
    auto* seat = get<DemoToiletSeatScript>("toiletRoot/SeatPivot/SeatHinge/Seat");
    auto* toilet = get<DemoToiletScript>("toiletRoot");
    ASSERT_NE(seat, nullptr);
    platform::SceneObject* board = at("toiletRoot/SeatPivot/SeatHinge/Seat");
    Vec3 down = board->position();
    seat->activate();
    // The prompt names the next action and changes at once, before any time passes. The toilet's
    // own state is read after the 0.6 s given to the swing.
    EXPECT_EQ(seat->interactionString, "Put seat down");
    world.tick(0.6);
    EXPECT_TRUE(toilet->isSeatUp());
    Vec3 up = board->position();
    // Its middle, 0.2 m in front of the hinge, swings up and back.
    EXPECT_GT(up.y, down.y + 0.15f);
    // With the middle starting level with the hinge, a swing of angle t raises it by 0.2 sin t and
    // moves it back by 0.2 (1 - cos t). Both pass 0.15 only between about 76 and 131 degrees, so a
    // half-raised seat fails here.
    EXPECT_LT(up.z, down.z - 0.15f);
    // The hinge's axis runs along x, so a pure swing leaves x alone.
    EXPECT_NEAR(up.x, down.x, 1e-3f);
    // The same call now reverses the swing, and the height must return to where it began.
    seat->activate();
    EXPECT_EQ(seat->interactionString, "Lift seat");
    world.tick(0.6);
    EXPECT_FALSE(toilet->isSeatUp());
    EXPECT_NEAR(board->position().y, down.y, 1e-3f);
}

} // namespace
} // namespace nn::game
