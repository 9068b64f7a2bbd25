/*
 * Runs the demo props (sliding door with card scanner, idol trap, radios, light switch, toilet,
 * box indicator, debug helper) in a simulated game world and checks what a player would see and
 * hear. A test loads a scene written as JSON, fetches components by object path, drives them by
 * direct calls or input, and advances time with frames or tick before reading their state back.
 * The fixture owns the world, so the component pointers are borrowed from it and last only as long
 * as their objects. Loading has to come first, because several scripts find their partner objects
 * by name while the scene loads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interaction/demo_props.h"
#include "interaction/inventory.h"
#include "platform/services/device.h"
#include "support/named_case.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::AnimationController;
using platform::Color;
using platform::Light;
using platform::MeshRenderer;
using platform::SoundSource;
using platform::Vec3;

// These equal the locked, unlocked and error material colours written in kSlidingDoor, and kRed is
// also the colour expected of the trap light. The comparisons are exact, so changing a colour in
// the scene text means changing it here too.
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kYellow{1, 1, 0, 1};

// GoogleTest builds a new fixture object for each test, so a scene, its inventory and its logged
// errors do not carry over from one test to the next.
class PropsTest : public ::testing::Test {
protected:
    // Wraps the given text in the outer objects array, so callers pass one or more JSON objects
    // separated by commas, without the surrounding brackets.
    void load(const std::string& objects) {
        world.useGameScenes();
        world.load(world.addScene("Props", R"({"objects": [)" + objects + "]}"));
    }
    // The path is a chain of object names joined by slashes, such as doubleSlidingDoor/Scanner,
    // and must start at a root object of the loaded scene. The returned pointer is borrowed from
    // the world.
    template <class T>
    T* get(const std::string& path) {
        return world.at(path)->get<T>();
    }
    // Both conditions matter: a source can still hold the right clip after it has stopped, or be
    // playing a different clip. Checking the two together shows that this particular sound is
    // being heard now.
    bool playing(const std::string& path, const std::string& clip) {
        auto* s = get<SoundSource>(path);
        return s->isPlaying() && s->clip.name == clip;
    }
    // Matches just the beginning of a logged error, so a test can name the reporting script and
    // the main message without repeating the rest of the text. An empty log gives false.
    bool errorStarting(const std::string& prefix) {
        for (const auto& e : world.logged.errors())
            if (e.starts_with(prefix)) return true;
        return false;
    }
    testing::TestWorld world;
};

// The leaves start half a unit either side of the door's centre, and the player starts ten units
// away, well outside the opening zone. The scanner gets a different colour for each of its three
// looks, so a test can tell from the colour alone which one is showing.
const char* kSlidingDoor = R"(
  {"name": "KelInteractionManager", "components": [{"class": "KelInventoryManagerScript"}]},
  {"name": "Player", "tag": "Player", "position": [0, 0, 10]},
  {"name": "doubleSlidingDoor", "components": [{"class": "DemoSlidingDoorScript"},
     {"class": "SoundSource", "clip": "door"}],
   "children": [
     {"name": "DoorA", "position": [0, 1, -0.5]},
     {"name": "DoorB", "position": [0, 1, 0.5]},
     {"name": "WalkBlocker", "components": [{"class": "BoxCollider"}]},
     {"name": "StatusLight", "components": [{"class": "MeshRenderer"}]},
     {"name": "Scanner", "components": [
        {"class": "DemoDoorCardScannerScript", "interactionString": "Scan",
         "lockedMaterial": {"color": [1, 0, 0, 1]}, "errorMaterial": {"color": [1, 1, 0, 1]},
         "unlockedMaterial": {"color": [0, 1, 0, 1]},
         "doorUnlockFailure": "knocking", "doorUnlockSuccess": "click"},
        {"class": "SoundSource"}],
      "children": [{"name": "StatusLightSource", "components": [{"class": "Light"}]}]}]})";

// Adds shortcuts to the door, the scanner and the scanner's light. They are filled in by SetUp and
// stay null until then.
class SlidingDoorTest : public PropsTest {
protected:
    // The pointers are fetched after the load that creates their objects. The single frame at the
    // end lets the scene start run, after which the door shows its locked look and the tests have
    // a settled starting point.
    void SetUp() override {
        load(kSlidingDoor);
        door = get<DemoSlidingDoorScript>("doubleSlidingDoor");
        scanner = get<DemoDoorCardScannerScript>("doubleSlidingDoor/Scanner");
        light = get<Light>("doubleSlidingDoor/Scanner/StatusLightSource");
        world.frames(1);
    }
    // Reads the first material of the panel on the door. The light beside the scanner is a
    // separate object, so tests check its colour on its own.
    Color status() { return get<MeshRenderer>("doubleSlidingDoor/StatusLight")->materials.front().color; }
    void givesCard() {
        get<KelInventoryManagerScript>("KelInteractionManager")
            ->giveInventoryItem(eInventoryItems::KEYCARD, 1);
    }
    // Moves the player straight along z with x and y at zero, so z alone sets the distance to the
    // door, which has no position of its own in the scene.
    void playerAt(float z) { world.at("Player")->setPosition({0, 0, z}); }
    bool blocking() { return get<platform::BoxCollider>("doubleSlidingDoor/WalkBlocker")->enabled(); }
    Vec3 leafA() { return world.at("doubleSlidingDoor/DoorA")->position(); }

    DemoSlidingDoorScript* door = nullptr;
    DemoDoorCardScannerScript* scanner = nullptr;
    Light* light = nullptr;
};

TEST_F(SlidingDoorTest, CreationFindsThePartsAndTheSceneStartShowsLocked) {
    EXPECT_EQ(door->thePlayer.get(), world.at("Player"));
    EXPECT_EQ(door->doorAOpenPosition, Vec3(0, 1, -1.7f));
    EXPECT_EQ(door->doorBOpenPosition, Vec3(0, 1, 1.7f));
    EXPECT_EQ(door->doorBClosedPosition, Vec3(0, 1, 0.5f));
    EXPECT_EQ(scanner->statusLight.get(), world.at("doubleSlidingDoor/StatusLight"));
    EXPECT_EQ(scanner->interactionType, KelInteractableBaseScript::eInteractionType::ACTIVATE);
    EXPECT_EQ(status(), kRed);
    EXPECT_EQ(light->color, kRed);
}

TEST_F(SlidingDoorTest, ScanningWithoutACardBlinksForThreeSecondsAndKeepsTheDoorShut) {
    // The player stands inside the opening zone, so the door staying shut can be put down to the
    // lock and not to distance.
    playerAt(1);
    scanner->activate();
    EXPECT_EQ(scanner->interactionString, "I need a key card");
    EXPECT_TRUE(playing("doubleSlidingDoor/Scanner", "knocking"));

    // Samples the blink frame by frame, because its phases are too brief to catch with a single
    // check at the end.
    bool sawError = false, sawLocked = false, sawDark = false;
    for (int i = 0; i < 170; ++i) {
        world.frames(1);
        if (status() == kYellow && light->color == kYellow) sawError = true;
        // Red counts only after yellow has been seen. The panel is red before the scan as well, so
        // without that order this flag would prove nothing about the alternation.
        if (sawError && status() == kRed && light->color == kRed) sawLocked = true;
        if (!light->enabled()) sawDark = true;
    }
    EXPECT_TRUE(sawError);
    EXPECT_TRUE(sawLocked);
    EXPECT_TRUE(sawDark);
    // Steps past the end of the blinking. The light was switched off during part of it, so the
    // checks below make sure it ends switched on and red, and not stuck in a dark or yellow phase.
    world.tick(0.3);
    EXPECT_EQ(status(), kRed);
    EXPECT_EQ(light->color, kRed);
    EXPECT_TRUE(light->enabled());
    EXPECT_TRUE(door->isDoorLocked());
    EXPECT_EQ(door->currentDoorState, DemoSlidingDoorScript::eDoorState::CLOSED);
    EXPECT_EQ(leafA(), door->doorAClosedPosition);
}

// Follows one full cycle: scan, delayed unlock, opening, waiting while the player is near,
// closing, reopening and closing again. The steps build on each other's elapsed time, so changing
// one tick shifts the checks after it.
TEST_F(SlidingDoorTest, ACardUnlocksASecondLaterAndTheDoorOpensOnlyWithinTheZone) {
    givesCard();
    playerAt(2.0f);
    scanner->activate();
    EXPECT_EQ(scanner->interactionString, "");
    EXPECT_TRUE(playing("doubleSlidingDoor/Scanner", "click"));
    EXPECT_EQ(status(), kGreen);
    EXPECT_EQ(light->color, kGreen);
    // The two ticks bracket the one second unlock delay: after 0.9 seconds the door is still
    // locked, and after 1.1 it is not. The green look and the click come at once and do not wait
    // for the lock.
    world.tick(0.9);
    EXPECT_TRUE(door->isDoorLocked());
    world.tick(0.2);
    EXPECT_FALSE(door->isDoorLocked());
    EXPECT_EQ(status(), kGreen) << "the unlocked look stays";
    world.tick(0.5);
    EXPECT_EQ(door->currentDoorState, DemoSlidingDoorScript::eDoorState::CLOSED) << "2.0 is outside the zone";

    // At a distance of 2.0 the unlocked door stayed closed, so the edge itself lies outside the
    // zone. At 1.9 a single frame is enough to start it.
    playerAt(1.9f);
    world.frames(1);
    EXPECT_EQ(door->currentDoorState, DemoSlidingDoorScript::eDoorState::OPENING);
    EXPECT_TRUE(playing("doubleSlidingDoor", "door"));
    EXPECT_LT(leafA().z, -0.5f) << "moves in the frame it starts opening";
    world.tick(2.0);
    EXPECT_EQ(door->currentDoorState, DemoSlidingDoorScript::eDoorState::OPEN);
    EXPECT_EQ(leafA(), door->doorAOpenPosition);
    EXPECT_EQ(world.at("doubleSlidingDoor/DoorB")->position(), door->doorBOpenPosition);
    EXPECT_FALSE(blocking());

    // Waiting five seconds beside the open door shows that the closing delay does not run down
    // while the player is near. If it did, the door would already be closing here.
    world.tick(5.0);
    EXPECT_EQ(door->currentDoorState, DemoSlidingDoorScript::eDoorState::OPEN) << "stays open while near";
    playerAt(5);
    // The delay is counted from when the player leaves: still open at 2.9 seconds, closing by 3.1.
    // The walk blocker comes back as soon as closing starts, before the leaves meet.
    world.tick(2.9);
    EXPECT_EQ(door->currentDoorState, DemoSlidingDoorScript::eDoorState::OPEN);
    world.tick(0.2);
    EXPECT_EQ(door->currentDoorState, DemoSlidingDoorScript::eDoorState::CLOSING);
    EXPECT_TRUE(blocking());

    playerAt(1);
    world.frames(1);
    EXPECT_EQ(door->currentDoorState, DemoSlidingDoorScript::eDoorState::OPENING) << "coming back reopens it";
    playerAt(5);
    // Six seconds leave room for the waiting time and for the leaves to travel back, so the door
    // must have come to rest exactly at its closed position.
    world.tick(6.0);
    EXPECT_EQ(door->currentDoorState, DemoSlidingDoorScript::eDoorState::CLOSED);
    EXPECT_EQ(leafA(), door->doorAClosedPosition);
}

// Unlocks the door directly, without the scanner. The scan that follows must leave the prompt, the
// sound and the delay untouched. The panel stays red because the green look comes from a
// successful scan, not from unlocking the door.
TEST_F(SlidingDoorTest, ACardOnAnUnlockedDoorDoesNothing) {
    givesCard();
    door->unlockTheDoor();
    scanner->activate();
    EXPECT_EQ(scanner->interactionString, "Scan");
    EXPECT_FALSE(get<SoundSource>("doubleSlidingDoor/Scanner")->isPlaying());
    EXPECT_EQ(scanner->doorOpenDelay, 0);
    EXPECT_EQ(status(), kRed);
}

// The bars are placed at y 4 with their collider switched off, which is the height they return to
// when the trap springs. The trap's parts are separate root objects that the idol has to find by
// name.
const char* kTrap = R"(
  {"name": "Idol", "components": [{"class": "DemoIdolPickupScript", "stoneScrape": "click",
     "trapStartSound": "shock", "trapReleaseSound": "scream",
     "lightOn": {"color": [1, 1, 1, 1]}, "lightOff": {"color": [0, 0, 0, 1]}},
     {"class": "SoundSource"}]},
  {"name": "TrapTriggerPlate", "position": [0, 1, 0], "components": [{"class": "SoundSource"}]},
  {"name": "TrapSign", "position": [0, 2, 0]},
  {"name": "TrapLight", "components": [{"class": "Light"}]},
  {"name": "TrapLightBulb", "components": [{"class": "MeshRenderer"}]},
  {"name": "TrapBars", "position": [0, 4, 0], "components": [{"class": "BoxCollider", "enabled": false}]})";

TEST_F(PropsTest, TakingTheIdolSpringsTheTrapOnceInItsOrder) {
    load(kTrap);
    auto* idol = get<DemoIdolPickupScript>("Idol");
    platform::SceneObject* bars = world.at("TrapBars");
    // Loading alone has already moved the bars from y 4 down to y 1, and no frame has run yet. The
    // sign's target is likewise worked out on load, as its scene position shifted by 0.8 along z.
    EXPECT_EQ(bars->position(), Vec3(0, 1, 0)) << "the way starts open";
    EXPECT_EQ(idol->signPosition, Vec3(0, 2, 0.8f));

    // False means the idol is taken and true means it is put back. Taking it starts the trap and
    // the scraping sound immediately, but the bars move and turn solid in the next frame.
    idol->doPickupPutdown(false);
    EXPECT_TRUE(idol->startTrap);
    EXPECT_TRUE(playing("TrapTriggerPlate", "click"));
    world.frames(1);
    EXPECT_EQ(bars->position(), Vec3(0, 4, 0));
    EXPECT_TRUE(bars->get<platform::BoxCollider>()->enabled());
    EXPECT_FALSE(idol->plateDoneMoving);

    // By now the plate has finished sinking: the light turns red, the bulb takes its dark material
    // and the shock sound replaces the scrape on the same source. The bars are not released yet.
    world.tick(3.0);
    EXPECT_TRUE(idol->plateDoneMoving);
    EXPECT_EQ(get<Light>("TrapLight")->color, kRed);
    EXPECT_EQ(get<MeshRenderer>("TrapLightBulb")->materials.front().color, (Color{0, 0, 0, 1}));
    EXPECT_TRUE(playing("TrapTriggerPlate", "shock"));
    EXPECT_FALSE(idol->releaseBars);

    // Release comes in a later phase, about 5.7 seconds after the idol was taken. It switches the
    // light off, starts the scream and sends the bars back towards y 1, where they are checked
    // with a small tolerance a second later.
    world.tick(2.7);
    EXPECT_TRUE(idol->releaseBars);
    EXPECT_TRUE(playing("TrapTriggerPlate", "scream"));
    EXPECT_FALSE(get<Light>("TrapLight")->enabled());
    world.tick(1.0);
    EXPECT_NEAR(bars->position().y, 1, 0.01);

    idol->doPickupPutdown(true);
    EXPECT_EQ(idol->interactionString, "It's the artifact I returned. Nearly died for this thing.");
    // Silences whatever is left of the first run, so that a playing source after the second taking
    // could only mean that the trap had started again.
    get<SoundSource>("TrapTriggerPlate")->stop();
    idol->doPickupPutdown(false);
    EXPECT_FALSE(get<SoundSource>("TrapTriggerPlate")->isPlaying()) << "the trap runs once";
}

// With none of its partner objects in the scene, the idol must log the problem during loading and
// then survive being taken and updated without moving anything.
TEST_F(PropsTest, AnIdolWithoutItsTrapIsReportedAndStaysInert) {
    load(R"({"name": "Idol", "components": [{"class": "DemoIdolPickupScript"}, {"class": "SoundSource"}]})");
    EXPECT_TRUE(errorStarting("DemoIdolPickupScript:: Objects are missing."));
    get<DemoIdolPickupScript>("Idol")->doPickupPutdown(false);
    world.frames(3);
    EXPECT_FALSE(get<DemoIdolPickupScript>("Idol")->plateDoneMoving);
}

// The prompt names what the next press will do, so it reads as turning off while the radio plays.
// The second press must bring back the sound, the flag and the prompt together.
TEST_F(PropsTest, TheSimpleRadioTogglesItsSoundAndLabel) {
    load(R"({"name": "Radio", "components": [{"class": "DemoRadioSimpleScript"},
      {"class": "SoundSource", "clip": "gameplay_music"}]})");
    auto* radio = get<DemoRadioSimpleScript>("Radio");
    radio->activate();
    EXPECT_TRUE(radio->radioOn);
    EXPECT_EQ(radio->interactionString, "Turn off simple radio");
    EXPECT_TRUE(get<SoundSource>("Radio")->isPlaying());
    radio->activate();
    EXPECT_FALSE(radio->radioOn);
    EXPECT_EQ(radio->interactionString, "Turn on simple radio");
    EXPECT_FALSE(get<SoundSource>("Radio")->isPlaying());
}

// Two meshes are both named Radio, one directly under the set and one under Front, and both have
// to change their look. The switch clicks through its own sound source, so the click does not cut
// into the music on the set.
const char* kComplexRadio = R"(
  {"name": "Set", "components": [{"class": "DemoRadioComplexScript", "switchOn": "click", "switchOff": "knocking",
     "radioIlluminated": {"color": [1, 1, 0, 1]}, "radioRegular": {"color": [0.2, 0.2, 0.2, 1]}},
     {"class": "SoundSource", "clip": "gameplay_music"}],
   "children": [
     {"name": "Radio", "components": [{"class": "MeshRenderer"}]},
     {"name": "Front", "children": [{"name": "RightKnob"}, {"name": "Radio", "components": [{"class": "MeshRenderer"}]}]},
     {"name": "SwitchClick", "components": [{"class": "SoundSource"}]},
     {"name": "RadioLight1", "components": [{"class": "Light", "range": 5}]},
     {"name": "RadioLight2", "components": [{"class": "Light", "range": 5}]}]})";

TEST_F(PropsTest, TheComplexRadioSwitchesLightsLooksAndSoundsAndTurnsItsKnob) {
    load(kComplexRadio);
    auto* radio = get<DemoRadioComplexScript>("Set");
    EXPECT_EQ(radio->radioLights.size(), 2u);
    radio->activate();
    EXPECT_EQ(radio->interactionString, "Turn off complex radio");
    EXPECT_TRUE(playing("Set/SwitchClick", "click"));
    EXPECT_TRUE(get<SoundSource>("Set")->isPlaying());
    for (const char* r : {"Set/Radio", "Set/Front/Radio"})
        EXPECT_EQ(get<MeshRenderer>(r)->materials.front().color, (Color{1, 1, 0, 1})) << r;
    // The knob turns over several frames and is given twenty to reach 50 degrees. After switching
    // off it gets another twenty to return to zero.
    world.frames(20);
    EXPECT_NEAR(world.at("Set/Front/RightKnob")->eulerAngles().x, 50, 0.01);

    radio->activate();
    EXPECT_EQ(radio->interactionString, "Turn on complex radio");
    EXPECT_TRUE(playing("Set/SwitchClick", "knocking"));
    EXPECT_FALSE(get<SoundSource>("Set")->isPlaying());
    EXPECT_FALSE(get<Light>("Set/RadioLight1")->enabled());
    EXPECT_FALSE(get<Light>("Set/RadioLight2")->enabled());
    EXPECT_EQ(get<MeshRenderer>("Set/Front/Radio")->materials.front().color, (Color{0.2f, 0.2f, 0.2f, 1}));
    world.frames(20);
    EXPECT_NEAR(world.at("Set/Front/RightKnob")->eulerAngles().x, 0, 0.01);
}

// The range of one light is recorded after each of six frames, and neighbouring values are
// compared to see in which frames it changed.
TEST_F(PropsTest, TheComplexRadioFlickersEverySecondFrameWithAnIntervalOfOne) {
    load(kComplexRadio);
    get<DemoRadioComplexScript>("Set")->activate();
    std::vector<float> ranges;
    for (int i = 0; i < 6; ++i) {
        world.frames(1);
        ranges.push_back(get<Light>("Set/RadioLight2")->range);
    }
    EXPECT_EQ(ranges[0], 5) << "the counter starts at the interval";
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        // Index 0 is frame 1, so an odd index is an even frame. The range is still 5 in frame 1,
        // changes in frames 2, 4 and 6, and holds its value in frames 3 and 5.
        EXPECT_EQ(ranges[i] != ranges[i - 1], i % 2 == 1) << "frame " << i + 1;
        EXPECT_GE(ranges[i], 2.2f);
        EXPECT_LE(ranges[i], 2.65f);
    }
    EXPECT_EQ(get<Light>("Set/RadioLight1")->range, 5) << "only RadioLight2 flickers";
}

// The sound sits on the parent panel and the animation on a child, while both lights are separate
// root objects, so the switch has to reach in three directions.
TEST_F(PropsTest, TheLightSwitchStaysLitWhileItsSoundPlaysAndIgnoresPressesMeanwhile) {
    load(R"(
  {"name": "Panel", "components": [{"class": "SoundSource", "clip": "knocking"}],
   "children": [{"name": "Switch", "components": [{"class": "DemoSwitchActivationScript",
      "lightOnMaterial": {"color": [1, 1, 1, 1]}, "lightOffMaterial": {"color": [0, 0, 0, 1]}}],
     "children": [{"name": "testSwitch", "components": [{"class": "AnimationController"}]}]}]},
  {"name": "demoSwitchLightBulb", "components": [{"class": "Light", "enabled": false}, {"class": "MeshRenderer"}]},
  {"name": "demoSwitchLightSource", "components": [{"class": "Light", "enabled": false}]})");
    auto* sw = get<DemoSwitchActivationScript>("Panel/Switch");
    auto* anim = get<AnimationController>("Panel/Switch/testSwitch");
    sw->activate();
    // The second press comes while the first is still in progress and must not fire the animation
    // again, which is why the list below holds a single trigger.
    sw->activate();
    EXPECT_EQ(anim->firedTriggers, std::vector<std::string>{"SwitchTop|PushButton"});
    EXPECT_TRUE(get<SoundSource>("Panel")->isPlaying());
    EXPECT_TRUE(get<Light>("demoSwitchLightBulb")->enabled());
    EXPECT_TRUE(get<Light>("demoSwitchLightSource")->enabled());
    EXPECT_EQ(get<MeshRenderer>("demoSwitchLightBulb")->materials.front().color, (Color{1, 1, 1, 1}));
    // The lit time follows the length of the clip, which ends somewhere between 2.0 and 2.3
    // seconds. A replacement clip of another length would need new times here.
    world.tick(2.0);
    EXPECT_TRUE(sw->buttonActionInProgress);
    world.tick(0.3);
    EXPECT_FALSE(sw->buttonActionInProgress);
    EXPECT_FALSE(get<Light>("demoSwitchLightBulb")->enabled());
    EXPECT_FALSE(get<Light>("demoSwitchLightSource")->enabled());
    EXPECT_EQ(get<MeshRenderer>("demoSwitchLightBulb")->materials.front().color, (Color{0, 0, 0, 1}));
    EXPECT_EQ(sw->interactionString, "Yay, what a fun switch!");
    sw->activate();
    EXPECT_EQ(anim->firedTriggers.size(), 2u);
}

// The animations run on the root, while the handle and the seat each have a sound source of their
// own. A test therefore looks for triggers on toiletRoot and for sounds on the part.
const char* kToilet = R"(
  {"name": "toiletRoot", "components": [{"class": "DemoToiletScript"}, {"class": "AnimationController"}],
   "children": [
     {"name": "Handle", "components": [{"class": "DemoToiletFlushScript"}, {"class": "SoundSource", "clip": "running_water"}]},
     {"name": "Seat", "components": [{"class": "DemoToiletSeatScript", "toiletSeatUp": "click",
        "toiletSeatDown": "knocking"}, {"class": "SoundSource"}]}]})";

// The part is the name of a child of toiletRoot, used both in the object path and as the name of
// the test case. The cooldown is in seconds.
struct CooldownCase {
    const char* part;
    double cooldown;
};

class ToiletCooldownTest : public PropsTest, public ::testing::WithParamInterface<CooldownCase> {};

TEST_P(ToiletCooldownTest, ASecondUseWithinTheCooldownDoesNothing) {
    load(kToilet);
    const CooldownCase& c = GetParam();
    auto* part = get<KelInteractableActivateScript>(std::string("toiletRoot/") + c.part);
    auto* anim = get<AnimationController>("toiletRoot");
    auto* sound = get<SoundSource>(std::string("toiletRoot/") + c.part);
    part->activate();
    EXPECT_EQ(anim->firedTriggers.size(), 1u);
    EXPECT_TRUE(sound->isPlaying());
    // Stopping the sound by hand lets the next check tell a refused use from an accepted one,
    // since only a new start could make it play again.
    sound->stop();
    world.tick(c.cooldown - 0.1);
    part->activate();
    EXPECT_EQ(anim->firedTriggers.size(), 1u);
    EXPECT_FALSE(sound->isPlaying());
    world.tick(0.2);
    part->activate();
    EXPECT_EQ(anim->firedTriggers.size(), 2u);
    EXPECT_TRUE(sound->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(Parts, ToiletCooldownTest,
                         ::testing::Values(CooldownCase{"Handle", 1.5}, CooldownCase{"Seat", 0.5}),
                         nn::testing::caseName.by([](const CooldownCase& c) { return c.part; }));

// The seat chooses its direction from the state held by the toilet script. Its own use fires the
// trigger and changes the prompt, while setSeatState stands for the animation reporting that the
// move is done.
TEST_F(PropsTest, TheSeatGoesByTheStateItsAnimationsReport) {
    load(kToilet);
    auto* toilet = get<DemoToiletScript>("toiletRoot");
    auto* seat = get<DemoToiletSeatScript>("toiletRoot/Seat");
    auto* anim = get<AnimationController>("toiletRoot");
    seat->activate();
    EXPECT_EQ(anim->firedTriggers.back(), "PutSeatUp");
    EXPECT_EQ(seat->interactionString, "Put seat down");
    EXPECT_TRUE(playing("toiletRoot/Seat", "click"));

    toilet->setSeatState(true);
    // Waits out the seat's half second cooldown, without which the next use would be ignored.
    world.tick(0.6);
    seat->activate();
    EXPECT_EQ(anim->firedTriggers.back(), "PutSeatDown");
    EXPECT_EQ(seat->interactionString, "Lift seat");
    EXPECT_TRUE(playing("toiletRoot/Seat", "knocking"));

    // Reporting a finished move down must also clear the animation flag, so it is raised first to
    // make the clearing visible.
    anim->setBool("MoveSeatDown", true);
    toilet->setSeatState(false);
    EXPECT_FALSE(toilet->isSeatUp());
    EXPECT_FALSE(anim->getBool("MoveSeatDown"));
}

// The handle has a working clip, so its silence after a press comes from the missing toilet and
// not from having nothing to play.
TEST_F(PropsTest, AFlushHandleWithoutTheToiletIsReported) {
    load(
        R"({"name": "Handle", "components": [{"class": "DemoToiletFlushScript"}, {"class": "SoundSource", "clip": "click"}]})");
    EXPECT_TRUE(errorStarting("DemoToiletFlushScript:: \"toiletRoot\" cannot be found"));
    get<DemoToiletFlushScript>("Handle")->activate();
    EXPECT_FALSE(get<SoundSource>("Handle")->isPlaying());
}

const char* kIndicator = R"(
  {"name": "Indicator", "components": [{"class": "DemoLevelBoxTriggerIndicator", "alarmSound": "click"},
     {"class": "SoundSource"}, {"class": "BoxCollider", "isTrigger": true}],
   "children": [{"name": "IndicatorMesh"}]},
  {"name": "demoCardboardBoxSpecial", "components": [{"class": "KelInteractablePickupScript"}, {"class": "SoundSource"}]},
  {"name": "demoCardboardBox", "components": [{"class": "KelInteractablePickupScript"}, {"class": "SoundSource"}]})";

// The trigger events are sent straight to the engine and no box is moved, so the test decides
// exactly when a box enters.
TEST_F(PropsTest, TheIndicatorSpinsAndGoesAfterItsAlarmOnceTheSpecialBoxRestsInside) {
    load(kIndicator);
    world.frames(10);
    auto* indicator = get<DemoLevelBoxTriggerIndicator>("Indicator");
    EXPECT_FLOAT_EQ(indicator->myRotation.y, 0.8f);
    // The mesh turns by 0.8 degrees a frame, which makes 8 degrees after the ten frames above.
    EXPECT_NEAR(world.at("Indicator/IndicatorMesh")->localEulerAngles().y, 8.0f, 0.01f);

    platform::SceneObject* volume = world.at("Indicator");
    auto* special = get<KelInteractablePickupScript>("demoCardboardBoxSpecial");
    world.engine().notifyTriggerEnter(*volume, *world.at("demoCardboardBox"));
    special->doPickupPutdown(false);
    world.engine().notifyTriggerEnter(*volume, *world.at("demoCardboardBoxSpecial"));
    world.frames(2);
    EXPECT_FALSE(indicator->destroyMe) << "an ordinary box, and the special one while carried";

    special->doPickupPutdown(true);
    // No second entry is sent, so the indicator must remember that the box is inside and look
    // again in each update whether it is still being carried.
    world.frames(1);
    EXPECT_TRUE(indicator->destroyMe) << "put down inside, with no new entry";
    EXPECT_TRUE(playing("Indicator", "click"));
    // Destroying the object would leave the raw pointer dangling. The reference turns false
    // instead, so it has to be taken while the object still exists.
    platform::ObjectRef ref(volume);
    world.tick(0.3);
    EXPECT_FALSE(ref);
}

// The box is put down after it has left. An indicator that remembered the entry but missed the
// exit would wrongly go off here.
TEST_F(PropsTest, TheIndicatorIgnoresTheSpecialBoxOnceItHasLeft) {
    load(kIndicator);
    platform::SceneObject* volume = world.at("Indicator");
    platform::SceneObject* box = world.at("demoCardboardBoxSpecial");
    auto* special = box->get<KelInteractablePickupScript>();
    special->doPickupPutdown(false);
    world.engine().notifyTriggerEnter(*volume, *box);
    world.engine().notifyTriggerExit(*volume, *box);
    special->doPickupPutdown(true);
    world.frames(2);
    EXPECT_FALSE(get<DemoLevelBoxTriggerIndicator>("Indicator")->destroyMe);
}

TEST_F(PropsTest, AnIndicatorWithoutItsMeshIsReported) {
    load(R"({"name": "Indicator", "components": [{"class": "DemoLevelBoxTriggerIndicator"}]})");
    world.frames(2);
    EXPECT_TRUE(world.logged.hasError("DemoLevelBoxTriggerIndicator:: Indicator Mesh is missing."));
}

// The first frames show that nothing quits without the key. The tap needs one more frame to reach
// the script, and the test device merely records the quit, so the test run carries on.
TEST_F(PropsTest, TheDebugHelperQuitsOnTheBackKey) {
    load(R"({"name": "Debug", "components": [{"class": "DemoDebugHelperScript"}]})");
    world.frames(2);
    EXPECT_FALSE(world.device.quitCalled);
    world.engine().input().tap(platform::Action::Back);
    world.frames(1);
    EXPECT_TRUE(world.device.quitCalled);
}

} // namespace
} // namespace nn::game
