// Night 6 through the real gameplay scene: the feeding that waits for the key, the kitchen that slams
// once, the crying that comes back, the key's popup that closes again.

#include "interaction/cabinet.h"
#include "interaction/inventory.h"
#include "night_fixture.h"

namespace nn::game {
namespace {

// Takes Night 6 through its chain: the baby on the sofa, the kitchen that locks, the key, and the
// feeding that ends the night. The helpers move the player and the baby in and out of the volumes,
// and the tests call them in the order of the story, because the later volumes depend on the
// earlier steps. Sounds are stopped by hand where a test must tell a new start from one still
// playing.
class NightSix : public test::NightFixture {
protected:
    void SetUp() override { start(5); }
    // The player then steps away, so that a later standIn() is a fresh entry into its volume.
    void babyOnTheSofa() {
        putDownIn(kBaby, "Levels/Night 6/Room downstairs");
        standAside();
    }
    void intoTheKitchen() { standIn("Levels/Night 6/Kitchen"); }
    void takeTheKey() {
        at("Levels/Night 6/Key")->get<KelInteractableInventoryItemScript>()->consumeInventoryItem();
        world.frames(1);
    }
};

TEST_F(NightSix, TheFeederDoesNothingAtTheBabyUntilTheKeyIsFound) {
    babyOnTheSofa();
    world.tick(2.1);
    EXPECT_EQ(task(), "- Bring the baby's feeder from the kitchen.");
    // Tried twice without the key, before the kitchen has locked and after, since the place must
    // ignore the feeder in both states.
    bringFeederTo("Levels/Night 6/Room downstairs");
    EXPECT_FALSE(playing("GameManager/Audio/LaughLoop"));
    intoTheKitchen();
    bringFeederTo("Levels/Night 6/Room downstairs");
    EXPECT_FALSE(active("Levels/Night 6/Feeding"));
    EXPECT_FALSE(playing("GameManager/Audio/LaughLoop"));

    takeTheKey();
    // The key switches on a volume of its own for the feeding; the earlier place at the sofa is
    // not the one that answers.
    EXPECT_TRUE(active("Levels/Night 6/Feeding"));
    standAside();
    bringFeederTo("Levels/Night 6/Feeding");
    EXPECT_TRUE(playing("GameManager/Audio/LaughLoop"));
    world.tick(1.1);
    EXPECT_TRUE(active("Levels/Night 6/Closing"));
    EXPECT_FALSE(active("House/Kitchen/Fridge/Feeder"));
    EXPECT_FALSE(active("Levels/Night 6/Crying baby"));
    world.tick(5);
    EXPECT_TRUE(active("Canvas/LevelComplete"));
    EXPECT_EQ(GameManager::currentLevel, 6);
    EXPECT_EQ(completions(), 1);
}

TEST_F(NightSix, TheKitchenSlamsOnceAndStaysLockedUntilTheKey) {
    // Opened first, so that the slam has something to shut and the closed state below is a change.
    at("House/Kitchen/Kitchen door")->get<DemoCabinetScript>()->openCabinet();
    babyOnTheSofa();
    intoTheKitchen();
    EXPECT_TRUE(playing("GameManager/Audio/ShockCartoon"));
    EXPECT_TRUE(active("Levels/Night 6/Kitchen locked"));
    // The last trigger fired on the door is the closing one, which shows that it was animated shut
    // and not just marked as closed.
    EXPECT_EQ(at("House/Kitchen/Kitchen door")->get<platform::AnimationController>()->firedTriggers.back(),
              "CloseCab");
    EXPECT_FALSE(at("House/Kitchen/Kitchen door")->get<DemoCabinetScript>()->cabinetOpen);
    EXPECT_EQ(
        at("House/Kitchen/Kitchen door/Hinge/Leaf")->get<KelInteractableBaseScript>()->interactionString,
        "Open the door.")
        << "slammed shut, it reads as a shut door";
    EXPECT_TRUE(active("Levels/Night 6/Key light"));
    EXPECT_TRUE(active("Levels/Night 6/Scary wall 3"));
    EXPECT_FALSE(active("Levels/Night 6/Wallpaper 3"));
    world.tick(1.1);
    EXPECT_EQ(task(), "- Find the key to get out.");
    EXPECT_TRUE(playing("GameManager/Audio/Knock"));

    // Silenced by hand, so that if it plays after the second entry it was started again.
    stopSound("GameManager/Audio/ShockCartoon");
    standAside();
    intoTheKitchen();
    EXPECT_FALSE(playing("GameManager/Audio/ShockCartoon"));
    EXPECT_TRUE(active("Levels/Night 6/Kitchen locked"));
    // Waits well beyond the timed steps of the slam to show that time alone does not unlock the
    // kitchen.
    world.tick(5);
    EXPECT_TRUE(active("Levels/Night 6/Kitchen locked"));
}

TEST_F(NightSix, TheCryingComesBackFourSecondsAfterTheBabyIsPutDown) {
    world.tick(2.1); // the crying has begun
    babyOnTheSofa();
    // Stopped here so that the loop can be heard to start again; left playing, the last check
    // would pass at once.
    stopSound("GameManager/Audio/CryLoop");
    // 3.8 seconds are too few and 0.3 more make 4.1, which holds the return to about the
    // four-second mark.
    world.tick(3.8);
    EXPECT_FALSE(playing("GameManager/Audio/CryLoop"));
    world.tick(0.3);
    EXPECT_TRUE(playing("GameManager/Audio/CryLoop"));
}

TEST_F(NightSix, TheKeysPopupSaysTheTaskAndClosesAgain) {
    babyOnTheSofa();
    world.tick(2.1);
    intoTheKitchen();
    world.tick(1.1);
    takeTheKey();
    EXPECT_EQ(popup(), "Take the feeder to the baby.");
    EXPECT_EQ(task(), "- Take the feeder to the baby.");
    EXPECT_FALSE(active("Levels/Night 6/Kitchen locked"));
    EXPECT_TRUE(active("Levels/Night 6/Wallpaper 3"));
    EXPECT_FALSE(active("Levels/Night 6/Scary wall 3"));
    EXPECT_TRUE(playing("GameManager/Audio/Scream"));
    // The popup closes without any input, and the controls are checked too because a popup left
    // open could keep them hidden.
    world.tick(2.1);
    EXPECT_EQ(popup(), "");
    EXPECT_FALSE(active("Canvas/StartPopup"));
    EXPECT_TRUE(active("Canvas/Controls"));
}

} // namespace
} // namespace nn::game
