/*
 * Checks what using a cabinet or door handle sets off: label, animation triggers, sounds, the
 * delayed scream, the feeder and the level 5 scare. Most tests build a small house from JSON text,
 * choose the level, load the scene and call activate on a handle directly. The cabinet changes
 * between open and closed only when its animation reports back, so the tests make that report
 * themselves between two uses. Levels are counted from zero, so level 4 is night five. The last
 * group plays the real gameplay scene instead and opens the door through the player's view and the
 * interact control.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "flow/game_manager.h"
#include "interaction/cabinet.h"
#include "keys/persisted_keys.h"
#include "levels/l5_almari.h"
#include "platform/core/input.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"
#include "platform/physics/character.h"
#include "support/named_case.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::AnimationController;
using platform::SoundSource;

// A game manager with the references the cabinets use, an upstairs door with its handle tagged
// "UpdoorFree", and a wardrobe tagged "Almari" whose handle is set in doorOpenerLeft.
std::string house(const std::string& extra = "") {
    // The object list is left open at the end of this text so that extra can add to it. Extra
    // therefore has to begin with a comma, or be empty, and must not close the list itself.
    return R"({"objects": [
  {"name": "GameManager", "components": [{"class": "GameManager", "feeder": "Feeder", "Level4Text": "Task",
     "Scream": "Sounds/Scream", "shocksound": "Sounds/Shock", "BGMSound": "Sounds/Music"}]},
  {"name": "Feeder"},
  {"name": "Task", "components": [{"class": "Label"}]},
  {"name": "Sounds", "children": [
     {"name": "Scream", "components": [{"class": "SoundSource", "clip": "scream"}]},
     {"name": "Shock", "components": [{"class": "SoundSource", "clip": "shock"}]},
     {"name": "Music", "components": [{"class": "SoundSource", "clip": "gameplay_music"}]}]},
  {"name": "Up door", "components": [{"class": "DemoCabinetScript", "doorOpenerLeft": "Up door/Handle"},
     {"class": "AnimationController"}],
   "children": [{"name": "Handle", "tag": "UpdoorFree", "components": [
     {"class": "DemoCabinetInteractionScript", "cabinet": "Up door", "cabinetOpen": "door",
      "cabinetClose": "click", "canInteractWithWhileHoldingObject": false},
     {"class": "SoundSource"}]}]},
  {"name": "Wardrobe", "tag": "Almari", "components": [
     {"class": "DemoCabinetScript", "doorOpenerLeft": "Wardrobe/Handle"}, {"class": "AnimationController"}],
   "children": [{"name": "Handle", "components": [
     {"class": "DemoCabinetInteractionScript", "cabinet": "Wardrobe", "cabinetOpen": "door",
      "cabinetClose": "click"},
     {"class": "SoundSource"}]}]})" +
           extra + "\n]}";
}

// The level 5 scare's objects; the second scary wall is missing on purpose in the short variant.
std::string level5(bool shortScaryWalls = false) {
    // The short variant only drops Scary2 from the list given to L5Almari; the object itself stays
    // in the scene.
    std::string scary = shortScaryWalls ? R"(["Walls/Scary1"])" : R"(["Walls/Scary1", "Walls/Scary2"])";
    // Starts with a comma because house() appends it after its own last object.
    return R"(,
  {"name": "Level5", "components": [
     {"class": "L5Almari", "Bats": "Bats", "HorrorBaby": "HorrorBaby", "Realbaby": "Realbaby",
      "WallReal": ["Walls/Real1", "Walls/Real2"], "WallScary": )" +
           scary + R"(},
     {"class": "L5Baby", "dummy5": "Dummy5"}]},
  {"name": "Bats", "active": false},
  {"name": "HorrorBaby", "active": false},
  {"name": "Realbaby"},
  {"name": "Dummy5"},
  {"name": "Walls", "children": [{"name": "Real1"}, {"name": "Real2"},
     {"name": "Scary1", "active": false}, {"name": "Scary2", "active": false}]})";
}

// Each test gets a new fixture and so its own world, but the current level is static and is
// therefore set on every start.
class CabinetTest : public ::testing::Test {
protected:
    // The level has to be set before the load, because the scene's start acts on it, for example
    // by hiding the feeder in the last level. The one frame lets that start run before a test
    // looks at anything.
    void start(int level, const std::string& json) {
        world.useGameScenes();
        GameManager::currentLevel = level;
        world.load(world.addScene("House", json));
        world.frames(1);
    }
    // Relies on the handle being a direct child named Handle, as it is for the cabinets in these
    // scenes.
    DemoCabinetInteractionScript* handle(const std::string& cabinet) {
        return world.at(cabinet + "/Handle")->get<DemoCabinetInteractionScript>();
    }
    DemoCabinetScript* cabinet(const std::string& name) { return world.at(name)->get<DemoCabinetScript>(); }
    // What the cabinet's animations would report once a use has played out.
    void settle(const std::string& name) {
        // The label switches as soon as the handle is used, before any animation report, so it
        // tells which way the last use went. "Close the door." means the cabinet was just opened
        // and has to report open. Without this call the next use would repeat the opening instead
        // of reversing it.
        auto* c = cabinet(name);
        if (handle(name)->interactionString == "Close the door.")
            c->setCabinetOpen();
        else
            c->setCabinetClosed();
    }
    // Reads the object's own flag and not that of its parents, which is the flag the scripts'
    // effects are checked by here.
    bool active(const std::string& path) { return world.at(path)->activeSelf(); }
    bool playing(const std::string& path) { return world.at(path)->get<SoundSource>()->isPlaying(); }

    testing::TestWorld world;
};

TEST_F(CabinetTest, OpeningAndClosingSwitchTheLabelFireBothTriggerPairsAndPlayTheHandleSound) {
    start(0, house());
    auto* h = handle("Wardrobe");
    EXPECT_EQ(h->interactionType, KelInteractableBaseScript::eInteractionType::ACTIVATE);
    EXPECT_TRUE(h->canInteractWithWhileHoldingObject);
    EXPECT_TRUE(handle("Up door")->canInteractWithWhileHoldingObject)
        << "set at creation over the scene value";

    auto* anim = world.at("Wardrobe")->get<AnimationController>();
    auto* sound = world.at("Wardrobe/Handle")->get<SoundSource>();
    h->activate();
    EXPECT_EQ(h->interactionString, "Close the door.");
    // The comparison covers the order as well: the two triggers of a pair have to fire in this
    // sequence.
    EXPECT_EQ(anim->firedTriggers, (std::vector<std::string>{"OpenCabinet", "OpenCab"}));
    EXPECT_EQ(sound->clip.name, "door");
    EXPECT_TRUE(sound->isPlaying());

    // Nothing has reported the cabinet open, so this use adds a second opening pair: 2 + 2 = 4
    // triggers.
    h->activate();
    EXPECT_EQ(anim->firedTriggers.size(), 4u) << "the animation has not reported open yet: opens again";

    cabinet("Wardrobe")->setCabinetOpen();
    // Emptied so that the exact comparison below sees the closing pair alone.
    anim->firedTriggers.clear();
    h->activate();
    EXPECT_EQ(h->interactionString, "Open the door.");
    EXPECT_EQ(anim->firedTriggers, (std::vector<std::string>{"CloseCabinet", "CloseCab"}));
    EXPECT_EQ(sound->clip.name, "click");
    EXPECT_TRUE(active("Feeder")) << "level 1 keeps its feeder as placed";
}

// One level, counted from zero, and whether the tagged door is expected to scream in it.
struct ScreamCase {
    int level;
    bool screams;
};

class UpdoorScreamTest : public CabinetTest, public ::testing::WithParamInterface<ScreamCase> {};

TEST_P(UpdoorScreamTest, ScreamsOneSecondAfterTheFirstOpeningOfTheAttemptInLevelsFiveAndEightOnly) {
    const ScreamCase& c = GetParam();
    // Stored as already used up, so that reading 0 after the start proves the start wrote it.
    world.store.setInt(keys::Ekbaar, 1);
    start(c.level, house());
    EXPECT_EQ(world.store.getInt(keys::Ekbaar), 0) << "the scene start re-arms the scream";

    handle("Up door")->activate();
    // The two ticks bracket the one second delay: nothing at 0.9, and the scream at 0.9 + 0.2 =
    // 1.1.
    world.tick(0.9);
    EXPECT_FALSE(playing("Sounds/Scream"));
    world.tick(0.2);
    EXPECT_EQ(playing("Sounds/Scream"), c.screams);
    EXPECT_EQ(world.store.getInt(keys::Ekbaar), c.screams ? 1 : 0);

    // Stopped by hand, so that a scream heard later can only be a new one.
    world.at("Sounds/Scream")->get<SoundSource>()->stop();
    // The first pass reports the door open and closes it, the second reports it closed and opens
    // it again. The loop thus ends on a second opening, which is the case that must stay silent.
    for (int use = 0; use < 2; ++use) {
        settle("Up door");
        handle("Up door")->activate();
    }
    EXPECT_EQ(handle("Up door")->interactionString, "Close the door.") << "closed and opened again";
    // Longer than the one second delay, so a second scream would have begun by now.
    world.tick(1.5);
    EXPECT_FALSE(playing("Sounds/Scream"));

    handle("Wardrobe")->activate();
    world.tick(1.5);
    EXPECT_FALSE(playing("Sounds/Scream")) << "a handle without the tag never screams";
}

// Level 4 is tried with both of its neighbours, 3 and 5, and level 7 with the one after it, so a
// condition that is off by one fails.
INSTANTIATE_TEST_SUITE_P(Levels, UpdoorScreamTest,
                         ::testing::Values(ScreamCase{0, false}, ScreamCase{3, false}, ScreamCase{4, true},
                                           ScreamCase{5, false}, ScreamCase{7, true}, ScreamCase{8, false}),
                         nn::testing::caseName.by([](const ScreamCase& c) {
                             // Turns the zero-based level into the night's number, so level 4 is
                             // listed as Night5.
                             return "Night" + std::to_string(c.level + 1);
                         }));

TEST_F(CabinetTest, EveryOpeningInTheLastLevelBringsTheFeeder) {
    start(8, house());
    EXPECT_FALSE(active("Feeder")) << "the last level hides it at start";
    handle("Up door")->activate();
    EXPECT_TRUE(active("Feeder"));
    // Hidden again by hand; otherwise the check after closing could not tell whether closing had
    // brought it back.
    world.at("Feeder")->setActive(false);
    settle("Up door");
    handle("Up door")->activate();
    EXPECT_FALSE(active("Feeder")) << "closing does not";
    settle("Up door");
    // The feeder is still hidden from the step above, so only this opening can account for it
    // being active.
    handle("Wardrobe")->activate();
    EXPECT_TRUE(active("Feeder")) << "an \"Almari\" cabinet without a live L5Almari is an ordinary one";
}

TEST_F(CabinetTest, TheWardrobeOnlyOpensBeforeTheCupboardContactAndScaresOnceAfterIt) {
    start(4, house(level5()));
    auto* level = L5Almari::instance;
    ASSERT_NE(level, nullptr);
    // L5Bool is still false here, so this is a plain opening and none of the scare's objects may
    // change.
    handle("Wardrobe")->activate();
    EXPECT_FALSE(active("Feeder"));
    EXPECT_FALSE(active("Bats"));
    EXPECT_TRUE(active("Realbaby"));
    EXPECT_EQ(world.at("Task")->get<platform::Label>()->text, "");

    // Reported open, closed by the next use and reported closed, so that the use after L5Bool is
    // set is an opening again.
    settle("Wardrobe");
    handle("Wardrobe")->activate();
    settle("Wardrobe");
    // Sets by hand the flag that marks the cupboard contact. The opening that follows uses it up,
    // which is why it is expected to be false afterwards.
    level->L5Bool = true;
    handle("Wardrobe")->activate();
    EXPECT_FALSE(level->L5Bool);
    EXPECT_TRUE(active("Feeder"));
    EXPECT_EQ(world.at("Task")->get<platform::Label>()->text, "Pacify the baby. Bring the feeder.");
    EXPECT_TRUE(active("Bats"));
    EXPECT_FALSE(active("Realbaby"));
    EXPECT_FALSE(active("Dummy5"));
    EXPECT_TRUE(active("HorrorBaby"));
    for (const char* wall : {"Walls/Real1", "Walls/Real2"})
        EXPECT_FALSE(active(wall)) << wall;
    for (const char* wall : {"Walls/Scary1", "Walls/Scary2"})
        EXPECT_TRUE(active(wall)) << wall;
    EXPECT_TRUE(playing("Sounds/Shock"));
    EXPECT_TRUE(playing("Sounds/Music"));
    EXPECT_EQ(handle("Wardrobe")->interactionString, "Close the door.");

    // The bats leave after five seconds: still there at 4.9, gone at 4.9 + 0.2 = 5.1.
    world.tick(4.9);
    EXPECT_TRUE(active("Bats"));
    world.tick(0.2);
    EXPECT_FALSE(active("Bats"));

    // The scare hid this object, so it is shown again to make a second scare visible: that would
    // hide it once more. The uses below close the wardrobe and then open it with L5Bool false.
    world.at("Realbaby")->setActive(true);
    settle("Wardrobe");
    handle("Wardrobe")->activate();
    settle("Wardrobe");
    handle("Wardrobe")->activate();
    EXPECT_TRUE(active("Realbaby")) << "the scare runs once";
    EXPECT_FALSE(active("Bats"));
}

TEST_F(CabinetTest, FewerScaryWallsThanRealOnesIsReportedAndTheOthersStillTurn) {
    // Two real walls face a list of one scary wall. Both real walls still have to disappear, the
    // one listed scary wall has to appear, and the rest of the scare has to go on.
    start(4, house(level5(true)));
    L5Almari::instance->L5Bool = true;
    handle("Wardrobe")->activate();
    EXPECT_TRUE(world.logged.hasError("L5Almari.WallScary has fewer entries than WallReal"));
    EXPECT_FALSE(active("Walls/Real1"));
    EXPECT_FALSE(active("Walls/Real2"));
    EXPECT_TRUE(active("Walls/Scary1"));
    EXPECT_TRUE(active("HorrorBaby"));
}

TEST_F(CabinetTest, AHandleWithoutItsCabinetIsReportedAtCreationAndDoesNothing) {
    // The first added handle names no cabinet. The second has one, but that cabinet names no
    // doorOpenerLeft and the handle has no sound source, so opening has to work without either.
    start(0, house(R"(,
  {"name": "Loose handle", "components": [{"class": "DemoCabinetInteractionScript"}, {"class": "SoundSource"}]},
  {"name": "No opener", "components": [{"class": "DemoCabinetScript"}, {"class": "AnimationController"}],
   "children": [{"name": "Handle", "components": [
     {"class": "DemoCabinetInteractionScript", "cabinet": "No opener"}]}]})"));
    // Only the beginning of the message and the part naming the object are fixed, so the log is
    // searched instead of compared with a full text.
    bool reported = false;
    for (const auto& e : world.logged.errors())
        reported = reported || (e.starts_with("DemoCabinetInteractionScript:: ") &&
                                e.find("'Loose handle' cannot be found") != std::string::npos);
    EXPECT_TRUE(reported);

    auto* loose = world.at("Loose handle")->get<DemoCabinetInteractionScript>();
    loose->activate();
    EXPECT_FALSE(world.at("Loose handle")->get<SoundSource>()->isPlaying());

    handle("No opener")->activate();
    EXPECT_EQ(world.at("No opener")->get<AnimationController>()->firedTriggers.size(), 2u)
        << "a cabinet without doorOpenerLeft still opens";
    EXPECT_TRUE(world.logged.hasError(
        "DemoCabinetScript:: 'No opener' has no doorOpenerLeft with an activatable interactable"));
}

// The upstairs door of the real gameplay scene, opened the way a player does: from the corridor, looking
// at its leaf, with the interact control.
class GameplayDoorTest : public ::testing::TestWithParam<int> {};

TEST_P(GameplayDoorTest, TheGuestRoomDoorScreamsOneSecondAfterThePlayerOpensIt) {
    testing::TestWorld world;
    world.useGameScenes();
    GameManager::currentLevel = GetParam();
    world.load(3);
    world.tick(3.5); // the intro hands over
    auto* body = world.at("Player")->get<platform::FirstPersonController>();
    ASSERT_NE(body, nullptr);
    // A yaw of 90 faces the player along +X, towards the door, so that only the pitch is left to
    // work out.
    body->teleport({93.0f, 3.9f, 158.95f}, platform::SceneObject::fromEuler({0, 90, 0}));
    // Lets the eye follow the moved body before its position is read.
    world.frames(2);
    platform::SceneObject* eye = world.at("Player/PlayerCam");
    platform::Vec3 to =
        world.at("House/Upstairs/Guest room/Guest room door/Hinge/Leaf")->position() - eye->position();
    // The pitch is the angle between the height difference and the level distance, negated because
    // a positive turn about X looks down. With the leaf 1 below and 1 away, atan2 gives -45 and
    // the eye is turned by +45.
    eye->setLocalEulerAngles({-glm::degrees(std::atan2(to.y, std::sqrt(to.x * to.x + to.z * to.z))), 0, 0});
    world.frames(2);
    // Shows that the door is really targeted before the press, so a silent scream later cannot be
    // blamed on poor aim.
    EXPECT_EQ(world.at("KelInteractionManager/UI/InteractionTextLabel/Text")->get<platform::Label>()->text,
              "Open the door.");

    world.engine().input().tap(platform::Action::Interact);
    world.tick(0.9);
    auto* scream = world.at("GameManager/Audio/Scream")->get<SoundSource>();
    EXPECT_FALSE(scream->isPlaying());
    world.tick(0.2);
    EXPECT_TRUE(scream->isPlaying());
    EXPECT_EQ(world.store.getInt(keys::Ekbaar), 1);
}

// The two levels in which the tagged door screams.
INSTANTIATE_TEST_SUITE_P(Nights, GameplayDoorTest, ::testing::Values(4, 7),
                         nn::testing::caseName.by([](int level) {
                             return "Night" + std::to_string(level + 1);
                         }));

} // namespace
} // namespace nn::game
