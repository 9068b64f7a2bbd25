/*
 * Checks how the player's view and controls drive the interaction manager: targeting, carrying and
 * putting back, examining, collecting, zooming, journals and audio diaries. One room described in
 * JSON is loaded for each test. A test turns the view, lets frames run so that the manager picks
 * its target, then taps or holds a control and reads the result from the manager, the on-screen
 * labels and the objects themselves. Control input needs a frame to take effect, so nothing is
 * checked straight after it is given. The last two tests load small scenes of their own.
 */
#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "interaction/interaction_manager.h"
#include "interaction/inventory.h"
#include "interaction/journal.h"
#include "interaction/pickup.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::Action;
using platform::SceneObject;

// A room: the player looking along +Z at a table with a baby on it, a put-back place to its right, a
// collectable toy and a journal further along, all within reach.
const char* kRoom = R"({"objects": [
  {"name": "Floor", "position": [0, -0.5, 0], "scale": [20, 1, 20], "components": [{"class": "BoxCollider"}]},
  {"name": "Player", "tag": "Player", "layer": "Player", "position": [0, 0, 0], "components": [
     {"class": "FirstPersonController"}],
   "children": [{"name": "Eye", "tag": "MainCamera", "position": [0, 1.6, 0], "components": [{"class": "Camera"}],
     "children": [
       {"name": "ObjectPickupLocation", "position": [0.3, -0.3, 0.8]},
       {"name": "ObjectExamineLocation", "position": [0, 0, 0.5]},
       {"name": "ObjectTossLocation", "position": [0, 0, 1]}]}]},
  {"name": "KelInteractionManager", "components": [
     {"class": "KelInteractionManagerScript"}, {"class": "KelInventoryManagerScript"}],
   "children": [
     {"name": "Reticle", "components": [{"class": "Image"}]},
     {"name": "InteractionTextLabel", "children": [{"name": "Text", "components": [{"class": "Label"}]}]},
     {"name": "MouseLMBHelperIcon"}, {"name": "MouseLMBHelperText", "components": [{"class": "Label"}]},
     {"name": "MouseRMBHelperIcon"}, {"name": "MouseRMBHelperText", "components": [{"class": "Label"}]},
     {"name": "CloseButton", "components": [{"class": "Image"}]},
     {"name": "PreviousButton", "components": [{"class": "Image"}]},
     {"name": "NextButton", "components": [{"class": "Image"}]},
     {"name": "JournalBackground", "components": [{"class": "Image"}]},
     {"name": "JournalPage", "components": [{"class": "Image"}]},
     {"name": "AudioDiaryTitleLabel", "components": [{"class": "Label"}]}]},
  {"name": "KelAudioDiaryPlayer", "components": [{"class": "SoundSource"}]},
  {"name": "KelJournalSFX", "components": [{"class": "SoundSource"}]},
  {"name": "Baby", "tag": "Baby", "position": [0, 1.5, 1.0], "scale": [0.3, 0.3, 0.3], "components": [
     {"class": "KelInteractablePickupScript", "interactionString": "Pick up the baby", "putBackString": "Put the baby down"},
     {"class": "BoxCollider"}, {"class": "Rigidbody", "isKinematic": true}, {"class": "SoundSource"},
     {"class": "MeshRenderer"}]},
  {"name": "Crib", "position": [1.0, 1.5, 1.0], "scale": [0.4, 0.4, 0.4], "components": [
     {"class": "BoxCollider"}, {"class": "KelPutBackScript", "myPickupObject": "Baby"}]},
  {"name": "Toy", "tag": "Car", "position": [-1.0, 1.5, 1.0], "scale": [0.2, 0.2, 0.2], "components": [
     {"class": "KelInteractableInventoryItemScript", "inventoryItemType": "Car", "interactionString": "Take the car"},
     {"class": "BoxCollider"}, {"class": "SoundSource"}, {"class": "MeshRenderer"}]},
  {"name": "Diary", "position": [0, 1.9, 1.0], "scale": [0.2, 0.2, 0.2], "components": [
     {"class": "KelInteractableJournalScript", "journalPages": ["page1.png", "page2.png"], "postReadInteractionString": "Read again"},
     {"class": "BoxCollider"}]},
  {"name": "Tape", "position": [0, 1.6, -1.0], "scale": [0.2, 0.2, 0.2], "components": [
     {"class": "KelInteractableAudioDiaryScript", "audioDiaryTitle": "Night one", "audioDiaryClip": "gameplay_music",
      "postPlaybackInteractionString": "Heard it"},
     {"class": "BoxCollider"}]}
]})";

// Gives every test the loaded room, with the manager and the baby already looked up. Both pointers
// belong to the scene's objects, so they are only meant for use with this room.
class InteractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        world.load(world.addScene("Room", kRoom));
        // Lets the scripts start and the manager run once before a test uses them.
        world.frames(2);
        manager = world.at("KelInteractionManager")->get<KelInteractionManagerScript>();
        baby = world.at("Baby")->get<KelInteractablePickupScript>();
    }
    // Turns the view by setting the player's yaw and the eye's pitch directly.
    void look(float yawDegrees, float pitchDegrees) {
        // Yaw goes to the body and pitch to the eye below it, so the two turns do not mix. The
        // pitch is negated because a positive turn about X looks down, while callers pass upward
        // angles as positive.
        world.at("Player")->setEulerAngles({0, yawDegrees, 0});
        world.at("Player/Eye")->setLocalEulerAngles({-pitchDegrees, 0, 0});
        world.frames(2);
    }
    // Works out the angles from the eye to the object's centre, with yaw 0 along +Z. For the toy,
    // the eye at about (0, 1.6, 0) gives a difference of (-1, -0.1, 1): a yaw of -45 and a pitch
    // of about -4, slightly down and to the left.
    void lookAt(const char* path) {
        SceneObject* eye = world.at("Player/Eye");
        platform::Vec3 to = world.at(path)->position() - eye->position();
        float yaw = glm::degrees(std::atan2(to.x, to.z));
        float pitch = glm::degrees(std::atan2(to.y, std::sqrt(to.x * to.x + to.z * to.z)));
        look(yaw, pitch);
    }
    // A tap is only seen when a frame runs, so each press costs one frame.
    void press(Action a) {
        world.engine().input().tap(a);
        world.frames(1);
    }
    std::string label() {
        return world.at("KelInteractionManager/InteractionTextLabel/Text")->get<platform::Label>()->text;
    }
    // Takes "LMB" or "RMB", which completes the name of the helper text object.
    std::string hint(const char* which) {
        return world.at(std::string("KelInteractionManager/Mouse") + which + "HelperText")
            ->get<platform::Label>()
            ->text;
    }

    testing::TestWorld world;
    KelInteractionManagerScript* manager = nullptr;
    KelInteractablePickupScript* baby = nullptr;
};

TEST_F(InteractionTest, TargetingShowsTheLabelHighlightsAndClearsWhenLookingAway) {
    lookAt("Baby");
    EXPECT_EQ(manager->currentInteractableObject.get(), world.at("Baby"));
    EXPECT_EQ(label(), "Pick up the baby");
    EXPECT_EQ(hint("LMB"), "Pick Up");
    EXPECT_EQ(hint("RMB"), "Zoom In");
    EXPECT_TRUE(baby->hasBeenDiscovered);
    EXPECT_TRUE(world.at("Baby")->get<platform::MeshRenderer>()->highlighted);

    // Along +X the view passes beside the crib, whose box lies around z = 1, so no target is left
    // and the label and highlight have to go.
    look(90, 0);
    EXPECT_FALSE(manager->currentInteractableObject);
    EXPECT_EQ(label(), "");
    EXPECT_FALSE(world.at("Baby")->get<platform::MeshRenderer>()->highlighted);
}

TEST_F(InteractionTest, AnObjectBeyondItsInteractionDistanceIsNotTargeted) {
    // The baby's centre is about 1 ahead of the eye, so a reach of 0.5 falls short. It is set
    // before looking, since looking is what picks the target.
    baby->interactionDistance = 0.5f;
    lookAt("Baby");
    EXPECT_FALSE(manager->currentInteractableObject);
}

TEST_F(InteractionTest, CarryAndPutBackTheBabyAtItsPlace) {
    lookAt("Baby");
    press(Action::Interact);
    EXPECT_TRUE(baby->pickedUp);
    EXPECT_FALSE(baby->PlacedBack);
    EXPECT_EQ(manager->currentHeldObject.get(), world.at("Baby"));
    // A held object moves to another layer and becomes a trigger, so it no longer blocks as a
    // solid body. Both have to be undone when it is put back, as checked further down.
    EXPECT_EQ(world.at("Baby")->layerName(), "KelObjectExamination");
    EXPECT_TRUE(world.at("Baby")->get<platform::Collider>()->isTrigger);

    // Held, looking at nothing: interact does nothing.
    look(180, 0);
    press(Action::Interact);
    EXPECT_TRUE(baby->pickedUp);
    // The pick-up location is a child of the eye and has turned with it, so this shows that the
    // held baby follows the view and does not stay where it was taken.
    platform::Vec3 carried = world.at("Player/Eye/ObjectPickupLocation")->position();
    EXPECT_LT(glm::length(world.at("Baby")->position() - carried), 1e-3f);

    lookAt("Crib");
    // The crib names the baby as its myPickupObject, so it becomes the put-back target while the
    // baby is held. The label shown is the baby's putBackString, not a text of the crib.
    EXPECT_EQ(manager->currentPutbackObject.get(), world.at("Crib"));
    EXPECT_EQ(label(), "Put the baby down");
    EXPECT_EQ(hint("LMB"), "Put Back");
    press(Action::Interact);
    EXPECT_FALSE(baby->pickedUp);
    EXPECT_TRUE(baby->PlacedBack);
    EXPECT_FALSE(manager->currentHeldObject);
    // Set down at the place; solid again, it may already have begun to settle.
    EXPECT_LT(glm::length(world.at("Baby")->position() - world.at("Crib")->position()), 0.05f);
    EXPECT_EQ(world.at("Baby")->layerName(), "KelPickupObjects");
    EXPECT_FALSE(world.at("Baby")->get<platform::Collider>()->isTrigger);
    EXPECT_EQ(KelInteractablePickupScript::instance, baby);
}

TEST_F(InteractionTest, ExaminingStopsTheWalkAndTurnsTheObject) {
    lookAt("Baby");
    press(Action::Interact);
    // Examining lasts as long as the control is held, so it is held here and released further down
    // instead of tapped.
    world.engine().input().setHeld(Action::Examine, true);
    world.frames(1);
    EXPECT_TRUE(manager->examiningObject);
    auto* fpc = world.at("Player")->get<platform::FirstPersonController>();
    // Walking and looking are both switched off, so that look movement turns the object and not
    // the player.
    EXPECT_FALSE(fpc->movementEnabled);
    EXPECT_FALSE(fpc->lookEnabled);
    // Taken before the look movement as the value to compare with.
    platform::Quat before = world.at("Baby")->rotation();
    world.engine().input().addLook({10, 0});
    world.frames(1);
    // Treats the two rotations as vectors of four numbers; the length of their difference is zero
    // when nothing turned.
    EXPECT_GT(glm::length(glm::vec4(
                  world.at("Baby")->rotation().x - before.x, world.at("Baby")->rotation().y - before.y,
                  world.at("Baby")->rotation().z - before.z, world.at("Baby")->rotation().w - before.w)),
              1e-3f);
    world.engine().input().setHeld(Action::Examine, false);
    world.frames(1);
    EXPECT_FALSE(manager->examiningObject);
    EXPECT_TRUE(fpc->movementEnabled);
    EXPECT_TRUE(fpc->lookEnabled);
}

TEST_F(InteractionTest, CollectingAnItemCreditsTheInventory) {
    lookAt("Toy");
    EXPECT_EQ(label(), "Take the car");
    press(Action::Interact);
    auto* inventory = world.at("KelInteractionManager")->get<KelInventoryManagerScript>();
    EXPECT_EQ(inventory->hasInventoryItem(eInventoryItems::Car), 1);
    EXPECT_TRUE(world.at("Toy")->get<KelInteractableInventoryItemScript>()->hasBeenConsumed);
    // Quick presses while its pick-up sound plays, each a new press of the control.
    for (int i = 0; i < 3; ++i) {
        // An idle frame separates the taps, so that each one counts as a new press.
        world.frames(1);
        press(Action::Interact);
    }
    // The sound has to be still playing here, otherwise the presses would not have fallen into the
    // time this test is about.
    EXPECT_TRUE(world.at("Toy")->get<platform::SoundSource>()->isPlaying());
    EXPECT_EQ(inventory->hasInventoryItem(eInventoryItems::Car), 1) << "a consumed item counts once";
}

TEST_F(InteractionTest, ZoomNarrowsTheViewWhileExamineIsHeldWithNothingInHand) {
    look(180, 0);
    auto* cam = world.at("Player/Eye")->get<platform::Camera>();
    // Remembered before zooming, because the view has to come back to this value on release.
    float normal = cam->fieldOfView;
    world.engine().input().setHeld(Action::Examine, true);
    // The view changes gradually, so it gets 60 frames and is compared with a tolerance of 0.5
    // instead of exactly.
    world.frames(60);
    EXPECT_TRUE(manager->cameraZoomedIn);
    EXPECT_NEAR(cam->fieldOfView, manager->zoomedFOV, 0.5f);
    world.engine().input().setHeld(Action::Examine, false);
    world.frames(60);
    EXPECT_NEAR(cam->fieldOfView, normal, 0.5f);
}

TEST_F(InteractionTest, JournalPagesTurnAndCloseRestoresControl) {
    lookAt("Diary");
    press(Action::Interact);
    EXPECT_TRUE(manager->currentJournal);
    auto* page = world.at("KelInteractionManager/JournalPage")->get<platform::Image>();
    EXPECT_TRUE(page->enabled());
    EXPECT_EQ(page->sprite, "page1.png");
    EXPECT_FALSE(world.at("Player")->get<platform::FirstPersonController>()->movementEnabled);
    // With two pages the last index is 1: the first call goes from 0 to 1 and the second has to
    // stay there. The two calls back test the lower end in the same way, stopping at 0.
    manager->nextJournalPage();
    manager->nextJournalPage();
    EXPECT_EQ(manager->currentJournalPageIndex, 1);
    EXPECT_EQ(page->sprite, "page2.png");
    manager->previousJournalPage();
    manager->previousJournalPage();
    EXPECT_EQ(manager->currentJournalPageIndex, 0);
    manager->closeJournal(true);
    EXPECT_FALSE(page->enabled());
    EXPECT_FALSE(manager->currentJournal);
    // Once read, the journal shows its postReadInteractionString in place of its first label.
    EXPECT_EQ(world.at("Diary")->get<KelInteractableJournalScript>()->interactionString, "Read again");
    EXPECT_TRUE(world.at("Player")->get<platform::FirstPersonController>()->movementEnabled);
}

TEST_F(InteractionTest, AnAudioDiaryPlaysOnceWhenFirstSeenAndSkippingFadesItOut) {
    auto* player = world.at("KelAudioDiaryPlayer")->get<platform::SoundSource>();
    auto* title = world.at("KelInteractionManager/AudioDiaryTitleLabel")->get<platform::Label>();
    // The tape lies straight behind the player at eye height. Seeing it is enough to start it; no
    // control is pressed.
    look(180, 0);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(title->text, "Playing 'Night one' - Press 'X' to Skip");
    EXPECT_TRUE(manager->playingAudioDiary);

    // Looking away and back does not start it again.
    look(0, 0);
    // Stopped before looking back, since a clip that was still running would hide whether it had
    // been started again.
    player->stop();
    look(180, 0);
    EXPECT_FALSE(player->isPlaying());

    // A diary does not start a second time by itself, so the playing state is put together by
    // hand: the sound, the flag and the diary the manager is to skip.
    player->play();
    manager->playingAudioDiary = true;
    manager->currentAudioDiary = platform::ObjectRef(world.at("Tape"));
    press(Action::Close);
    EXPECT_EQ(world.at("Tape")->get<KelInteractableAudioDiaryScript>()->interactionString, "Heard it");
    // The skip fades the sound instead of cutting it: at 0.85 it is quiet but still playing, and
    // by 0.85 + 0.4 = 1.25 it has stopped.
    world.tick(0.85);
    EXPECT_TRUE(player->isPlaying()) << "the fade takes about a second";
    EXPECT_LT(player->volume, 0.5f);
    world.tick(0.4);
    EXPECT_FALSE(player->isPlaying());
    world.tick(1);
    EXPECT_EQ(title->text, "") << "the title fades out too";
}

TEST_F(InteractionTest, ImpactsAreSilentForTheFirstSecondThenFollowTheSpeed) {
    // A separate world, so that the cup's silent first second begins here.
    testing::TestWorld fresh;
    fresh.useGameScenes();
    // The cup has no gravity and the floor has no collider, so the only impacts are the ones this
    // test reports itself.
    fresh.load(fresh.addScene("Drop", R"({"objects": [{"name": "Cup", "components": [
        {"class": "KelInteractablePickupScript"}, {"class": "BoxCollider"}, {"class": "Rigidbody", "useGravity": false},
        {"class": "SoundSource"}]}, {"name": "Floor"}]})"));
    auto* cup = fresh.at("Cup")->get<KelInteractablePickupScript>();
    auto* source = fresh.at("Cup")->get<platform::SoundSource>();
    fresh.frames(1);
    // Well inside the first second, so even a fast impact has to stay silent.
    cup->onCollisionEnter(*fresh.at("Floor"), 4.0f);
    EXPECT_FALSE(source->isPlaying());
    fresh.tick(1.05);
    EXPECT_TRUE(cup->playImpactSounds);
    cup->onCollisionEnter(*fresh.at("Floor"), 4.0f);
    EXPECT_TRUE(source->isPlaying());
    // The second argument is the speed of the impact. A speed of 4 gives a volume of 0.8, while
    // the slow impact below, at 0.5, is held at the minimum of 0.5.
    EXPECT_FLOAT_EQ(source->volume, 0.8f);
    cup->onCollisionEnter(*fresh.at("Floor"), 0.5f);
    EXPECT_FLOAT_EQ(source->volume, 0.5f) << "never quieter than the minimum";
    // The scene names no impact clip for the cup, so this is the one the script uses by default.
    EXPECT_EQ(source->clip.name, "genericPhysicsImpact");
}

TEST_F(InteractionTest, MissingPartsAreReported) {
    testing::TestWorld bare;
    bare.useGameScenes();
    // The manager has neither its UI children nor a player here. It has to get through its first
    // frame and name what it could not find.
    bare.load(bare.addScene("Bare", R"({"objects": [{"name": "KelInteractionManager", "components": [
        {"class": "KelInteractionManagerScript"}]}]})"));
    bare.frames(1);
    EXPECT_TRUE(bare.logged.hasError("KelInteractionManagerScript:: cannot find the UI part \"Reticle\""));
    EXPECT_TRUE(
        bare.logged.hasError("KelInteractionManagerScript:: cannot find the object tagged \"Player\""));
}

} // namespace
} // namespace nn::game
