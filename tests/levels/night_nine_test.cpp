// Night 9 through the real gameplay scene: the baby set down, not carried, in the study and in the tub;
// the door that swings shut before it locks; the volumes that fire once and those that stay armed; the
// end that leaves the progress mark alone and reports no completion.

#include "flow/camera_helpers.h"
#include "interaction/cabinet.h"
#include "interaction/interaction_manager.h"
#include "interaction/inventory.h"
#include "night_fixture.h"

namespace nn::game {
namespace {

// Plays the ninth night from the study to the ending, checking which objects, volumes, texts and
// sounds each step switches on or off. The helpers build on each other and must run in order:
// babyOnTheDesk(), theKey(), babyInTheTub(). Two baby objects are involved: the one from the nap
// room is set down in the study, and from then on the one at this path takes its place. Time is
// advanced by hand, so each wait is measured from the step before it.
constexpr const char* kLaterBaby = "Levels/Night 9/Baby";

class NightNine : public test::NightFixture {
protected:
    void SetUp() override { start(8); }
    void babyOnTheDesk() {
        putDownIn(kBaby, "Levels/Night 9/Changing");
        standAside();
    }
    void theKey() {
        // Expects the baby to be on the desk already. The key is then consumed through its own
        // component, without the player walking up to it.
        world.tick(7.1);
        at("Levels/Night 9/Key")->get<KelInteractableInventoryItemScript>()->consumeInventoryItem();
        world.frames(1);
    }
    void babyInTheTub() {
        // The stairs volume comes first and needs only the carried baby; the tub gets a baby that
        // is put down.
        carry(kLaterBaby, at("Levels/Night 9/Stairs foot")->position());
        putDownIn(kLaterBaby, "Levels/Night 9/Tub");
    }
};

TEST_F(NightNine, CarriedThroughTheStudyTheBabyStartsNothingSetDownTheFireBreaksOut) {
    // carry() runs three frames with the baby inside the volume, so the trigger has had its chance
    // before the checks that nothing started.
    carry(kBaby, at("Levels/Night 9/Changing")->position());
    EXPECT_FALSE(active("Levels/Night 9/Fire"));
    EXPECT_EQ(popup(), "");
    putDown(*at(kBaby));
    EXPECT_TRUE(active("Levels/Night 9/Fire"));
    EXPECT_TRUE(active(kLaterBaby));
    EXPECT_FALSE(active(kBaby));
    EXPECT_EQ(popup(), "Find the key to the room, then find the baby.");
    EXPECT_EQ(task(), "- Find the key to the room, then find the baby.");
    EXPECT_FALSE(armed("Levels/Night 9/Changing"));
}

TEST_F(NightNine, TheStudyDoorSwingsShutThenItsLockedFormTakesItsPlace) {
    // Opened first, so that the door has a swing to make when the baby is set down.
    at("House/Living room/Study door/cabinet")->get<DemoCabinetScript>()->openCabinet();
    world.tick(1);
    babyOnTheDesk();
    auto* animator = at("House/Living room/Study door/cabinet")->get<platform::AnimationController>();
    EXPECT_EQ(animator->firedTriggers.back(), "CloseCab");
    EXPECT_TRUE(active("House/Living room/Study door")) << "still there to swing";
    EXPECT_FALSE(active("Levels/Night 9/Study locked"));
    world.tick(0.9);
    EXPECT_FALSE(active("House/Living room/Study door"));
    EXPECT_TRUE(active("Levels/Night 9/Study locked"));
    EXPECT_EQ(at("Levels/Night 9/Study locked")->get<LockedDoor>()->LockedHai, "Find the key to unlock.");

    theKey();
    EXPECT_FALSE(active("Levels/Night 9/Study locked"));
    EXPECT_TRUE(active("House/Living room/Study door"));
    EXPECT_FALSE(at("House/Living room/Study door/cabinet")->get<DemoCabinetScript>()->cabinetOpen)
        << "back shut, and the next use opens it";
    EXPECT_EQ(
        at("House/Living room/Study door/Hinge/Leaf")->get<KelInteractableBaseScript>()->interactionString,
        "Open the door.");
    EXPECT_FALSE(active("Levels/Night 9/Washroom locked"));
    EXPECT_EQ(task(), "- Find the baby.");
    // theKey() ends one frame after the key is used, so 1.6 seconds lands just past the scream's
    // 1.5.
    world.tick(1.6);
    EXPECT_TRUE(playing("GameManager/Audio/Scream")) << "the key's scream, 1.5 s after";
}

TEST_F(NightNine, TheMusicTheSettingsSwitchedOffStaysOff) {
    // Set after start(), which writes 1 here. With the sound stopped too, music playing at the end
    // could only have been started by the step in the study.
    world.store.setInt(keys::Music, 0);
    stopSound("GameManager/Audio/Music");
    babyOnTheDesk();
    EXPECT_FALSE(playing("GameManager/Audio/Music"));
}

TEST_F(NightNine, TheStairsFireForTheCarriedBabyOnceTheTubStaysArmed) {
    babyOnTheDesk();
    theKey();
    carry(kLaterBaby, at("Levels/Night 9/Stairs foot")->position());
    EXPECT_EQ(popup(), "Take the baby to the bathtub.");
    EXPECT_EQ(task(), "- Take the baby to the bath tub.");
    EXPECT_FALSE(armed("Levels/Night 9/Stairs foot"));
    world.tick(3.1);
    EXPECT_EQ(popup(), "");

    putDownIn(kLaterBaby, "Levels/Night 9/Tub");
    EXPECT_TRUE(active("Levels/Night 9/Bath cut"));
    EXPECT_TRUE(armed("Levels/Night 9/Tub")) << "the tub stays armed";
    EXPECT_FALSE(active(kLaterBaby));
    // babyOnTheDesk() left the player aside and putDownIn() moves only the baby, so a player this
    // near the start point was put there by the scene. The margin allows for the frames run since.
    EXPECT_LT(glm::length(at("Player")->position() - at("StartPoints/Night 9")->position()), 0.3f);
    // Counted from the tub, the checks fall at 5.1 seconds for the fade, 6.1 for the popup and 9.1
    // for the task and the feeding volume. The ending test waits the same 9.1 before it goes on.
    world.tick(5.1);
    EXPECT_TRUE(active("Canvas/Fade"));
    world.tick(1);
    EXPECT_EQ(popup(), "Take the baby's feeder to room upstairs.");
    world.tick(3);
    EXPECT_EQ(task(), "- Take the baby's feeder to room upstairs.");
    EXPECT_TRUE(active("Levels/Night 9/Feeding"));
    EXPECT_FALSE(active("Levels/Night 9/Washroom gas"));
}

TEST_F(NightNine, TheEndLeavesTheMarkAloneReportsNoCompletionAndStaysArmed) {
    // Gives the mark a known value, so the check at the end can tell that the ending did not move
    // it.
    world.store.setInt(keys::levelAt, 8);
    babyOnTheDesk();
    theKey();
    babyInTheTub();
    world.tick(9.1);
    SceneObject* feeder = at("House/Kitchen/Fridge/Feeder");
    EXPECT_FALSE(feeder->activeSelf());
    at("House/Kitchen/Fridge")->get<DemoCabinetScript>()->openCabinet();
    EXPECT_TRUE(feeder->activeSelf()) << "an opened door in the last night brings it out";
    // The feeding does away with the feeder, and this reference then tests false. The raw pointer
    // must not be used once the player has walked in.
    platform::ObjectRef feederRef(feeder);
    auto* hands = at("KelInteractionManager")->get<KelInteractionManagerScript>();
    // Placed in the hands directly instead of through carry(), which would move the feeder into
    // the volume by itself; here the player's entry has to set off the feeding.
    hands->currentHeldObject = feederRef;
    // Held, it follows the player's hands: the player walks in with it.
    standIn("Levels/Night 9/Feeding");
    // Read just after the feeding and compared 2.1 + 12 = 14.1 seconds later, so a clock still
    // running would show a clear difference.
    float clock = gm->timestart;
    EXPECT_FALSE(feederRef);
    EXPECT_FALSE(hands->currentHeldObject);
    EXPECT_TRUE(armed("Levels/Night 9/Feeding")) << "it keeps its volume";
    EXPECT_TRUE(active("Levels/Night 9/Feeding cut"));
    EXPECT_FALSE(active("Levels/Night 9/Chair baby"));
    EXPECT_FALSE(active("Canvas/Controls"));
    world.tick(2.1);
    EXPECT_TRUE(active("Levels/Night 9/Final cut"));
    world.tick(12);
    EXPECT_TRUE(active("Canvas/GameEnded"));
    EXPECT_EQ(world.store.getInt(keys::EndingSeen), 1) << "from now on every night is open";
    EXPECT_FALSE(active("Canvas/LevelComplete"));
    EXPECT_EQ(GameManager::currentLevel, 8);
    EXPECT_EQ(world.store.getInt(keys::levelAt), 8);
    EXPECT_EQ(completions(), 0);
    EXPECT_FLOAT_EQ(gm->timestart, clock) << "the clock stopped at the last feeding";
}

} // namespace
} // namespace nn::game
