// The ambient scares where the nights place them, in the real gameplay scene: each does its one thing for
// the player's body, once or on every entry, and never touches the task line, the HUD or the controls.

#include <string>
#include <vector>

#include "night_fixture.h"
#include "support/named_case.h"

namespace nn::game {
namespace {

// One scare and what it must do. The level counts from 0, so level 4 goes with the "Night 5"
// paths, and an empty shows means that no object is expected to come on.
struct ScareCase {
    std::string name;
    int level;
    std::string volume;
    std::vector<std::string> plays;  // sources that start
    std::vector<std::string> silent; // sources that must not
    std::string shows;               // an object that comes on
    bool everyEntry;
};

// A creak sounds from its own volume, so both paths in its row are the same. The footsteps of
// nights 5 and 8 list the utensils as silent, while night 9 expects both sounds from one scare.
const std::vector<ScareCase> kScares = {
    {"CreakNight1", 0, "Levels/Night 1/Stairs creak", {"Levels/Night 1/Stairs creak"}, {}, "", false},
    {"StingNight2", 1, "Levels/Night 2/Study sting", {"GameManager/Audio/Shock"}, {}, "", false},
    {"WaterNight3",
     2,
     "Levels/Night 3/Tap scare",
     {"GameManager/Audio/Water"},
     {},
     "Levels/Night 3/Dripping",
     false},
    {"HallLightNight4", 3, "Levels/Night 4/Hall light scare", {}, {}, "Levels/Night 4/Red light", true},
    {"HallLightNight5", 4, "Levels/Night 5/Hall light scare", {}, {}, "Levels/Night 5/Red light", true},
    {"FootstepsNight5",
     4,
     "Levels/Night 5/Footsteps scare",
     {"GameManager/Audio/Running"},
     {"GameManager/Audio/Utensils"},
     "",
     false},
    {"StingNight6", 5, "Levels/Night 6/Landing scare", {"GameManager/Audio/Shock"}, {}, "", false},
    {"WaterNight6",
     5,
     "Levels/Night 6/Sink scare",
     {"GameManager/Audio/Water"},
     {},
     "Levels/Night 6/Dripping",
     false},
    {"WaterNight7",
     6,
     "Levels/Night 7/Drip scare",
     {"GameManager/Audio/Water"},
     {},
     "Levels/Night 7/Dripping",
     false},
    {"FootstepsNight8",
     7,
     "Levels/Night 8/Footsteps scare",
     {"GameManager/Audio/Running"},
     {"GameManager/Audio/Utensils"},
     "",
     false},
    {"FootstepsAndDishesNight9",
     8,
     "Levels/Night 9/Kitchen scare",
     {"GameManager/Audio/Running", "GameManager/Audio/Utensils"},
     {},
     "",
     false},
    {"DoorCreakNight9", 8, "Levels/Night 9/Stairs creak", {"Levels/Night 9/Stairs creak"}, {}, "", false},
};

// GoogleTest finds this by its name and signature and prints the case's name in messages instead
// of the struct's raw bytes.
void PrintTo(const ScareCase& c, std::ostream* os) {
    *os << c.name;
}

class AmbientScare : public test::NightFixture, public ::testing::WithParamInterface<ScareCase> {
protected:
    // True only when every listed source plays and the listed object is on. A row with neither
    // would count as fired from the start and fail the stranger check, so each row needs at least
    // one.
    bool fired(const ScareCase& c) {
        bool all = true;
        for (const std::string& s : c.plays)
            all = all && playing(s);
        if (!c.shows.empty()) all = all && active(c.shows);
        return all;
    }
    // Stops the sounds and hides the object, so that whatever fired finds next is new and not left
    // over from an earlier entry.
    void reset(const ScareCase& c) {
        for (const std::string& s : c.plays)
            stopSound(s);
        if (!c.shows.empty()) at(c.shows)->setActive(false);
    }
};

TEST_P(AmbientScare, FiresForThePlayerAloneAndLeavesTheTaskAndTheHudAlone) {
    const ScareCase& c = GetParam();
    start(c.level);
    world.tick(3); // the night's first task is written
    const std::string taskBefore = task();
    reset(c);

    // Something else tagged walks in: nothing.
    SceneObject* stranger = world.engine().createObject("Stranger");
    // Carries a tag other than the player's, with a collider and a kinematic body so that it can
    // meet the volume without being pushed or falling.
    stranger->setTag("Baby");
    stranger->add<platform::BoxCollider>()->isTrigger = true;
    stranger->add<platform::Rigidbody>()->isKinematic = true;
    stranger->setPosition(at(c.volume)->position());
    world.frames(3);
    EXPECT_FALSE(fired(c));
    // Removed before the player enters, so that only the player can set off what follows.
    world.engine().destroy(stranger);

    standIn(c.volume);
    EXPECT_TRUE(fired(c));
    for (const std::string& s : c.silent)
        EXPECT_FALSE(playing(s)) << s;
    EXPECT_EQ(task(), taskBefore);
    EXPECT_EQ(popup(), "");
    EXPECT_TRUE(active("Canvas/HUD"));
    EXPECT_TRUE(active("Canvas/Controls"));

    // The player has to leave first, because standing on in the volume would not be a second
    // entry.
    standAside();
    reset(c);
    standIn(c.volume);
    // A scare that fires once must stay quiet here, while one for every entry must show its full
    // effect again.
    EXPECT_EQ(fired(c), c.everyEntry) << (c.everyEntry ? "fires on every entry" : "fires once");
    EXPECT_EQ(task(), taskBefore);
}

INSTANTIATE_TEST_SUITE_P(Nights, AmbientScare, ::testing::ValuesIn(kScares), nn::testing::caseName);

class AmbientTiming : public test::NightFixture {};

TEST_F(AmbientTiming, ALightEnteredTwiceStaysOnFourSecondsFromTheFirstEntry) {
    start(4);
    const std::string light = "Levels/Night 5/Red light";
    standIn("Levels/Night 5/Hall light scare");
    EXPECT_TRUE(active(light));
    standAside();
    // Counting only the ticks, the second entry comes at 3 s, the light is still on at 3.8 s and
    // off at 4.1 s. Had that entry begun a new wait, the light would have lasted until about 7 s.
    world.tick(3);
    standIn("Levels/Night 5/Hall light scare");
    world.tick(0.8);
    EXPECT_TRUE(active(light));
    world.tick(0.3);
    EXPECT_FALSE(active(light)) << "the first entry's wait ends it";
    // Brings the total to 7.6 s, past the time when a wait begun by the second entry would have
    // ended.
    world.tick(3.5);
    EXPECT_FALSE(active(light));
}

TEST_F(AmbientTiming, RunningWaterPlaysTwiceThenStopsAndTheDrippingStays) {
    start(5);
    standIn("Levels/Night 6/Sink scare");
    EXPECT_TRUE(playing("GameManager/Audio/Water"));
    // Silenced by hand, so that sound at 2.05 s can only come from a second start. By 4.05 s it
    // has stopped by itself.
    stopSound("GameManager/Audio/Water");
    world.tick(2.05);
    EXPECT_TRUE(playing("GameManager/Audio/Water")) << "again at 2 s";
    world.tick(2);
    EXPECT_FALSE(playing("GameManager/Audio/Water"));
    EXPECT_TRUE(active("Levels/Night 6/Dripping"));
}

class Lightning : public test::NightFixture {
protected:
    // The storm flickers from the moment the night's group comes on, at the hand-over.
    void untilTheNightBegins() {
        world.useGameScenes();
        // Level 7 is night 8. It is set before the load, so the scene starts with that night
        // chosen.
        GameManager::currentLevel = 7;
        world.load(3);
        gm = GameManager::instance;
        // Steps one frame at a time and stops at the first where the group is on, so the times in
        // the tests count from the start of the flicker to within a frame. After 600 frames it
        // gives up and the assert below fails instead of the loop running on.
        for (int i = 0; i < 600 && !active("Levels/Night 8"); ++i)
            world.frames(1);
        ASSERT_TRUE(active("Levels/Night 8"));
    }
    bool flash() { return active("Levels/Night 8/Storm light"); }
};

TEST_F(Lightning, FlickersOnceByItsTableWhenTheNightBegins) {
    untilTheNightBegins();
    struct Sample {
        double at;
        bool on;
    };
    double t = 0;
    // Times are measured from the start of the night. The last sample, long after the others,
    // checks that the light is still off and the flicker has not come round again.
    for (Sample s :
         {Sample{0.1, true}, Sample{0.3, false}, Sample{0.5, true}, Sample{0.7, false}, Sample{0.9, true},
          Sample{1.1, true}, Sample{1.3, false}, Sample{1.5, true}, Sample{1.7, false}, Sample{4.0, false}}) {
        // Advances only by the difference from the previous sample: from 0.1 to 0.3 is a tick of
        // 0.2 s.
        world.tick(s.at - t);
        t = s.at;
        EXPECT_EQ(flash(), s.on) << "at " << s.at << " s";
    }
}

TEST_F(Lightning, HiddenDuringTheFlickerItStopsWhereItWasAndDoesNotStartAgain) {
    untilTheNightBegins();
    // The table in the test above has the light on at 0.5 s, so the flicker is caught halfway with
    // the light showing.
    world.tick(0.5);
    ASSERT_TRUE(flash());
    // The light is an object beside the storm, not under it, so hiding the storm stops the flicker
    // without hiding the light.
    at("Levels/Night 8/Storm")->setActive(false);
    world.tick(1);
    at("Levels/Night 8/Storm")->setActive(true);
    // A flicker that had carried on would have turned the light off 0.2 s after the stop, at 0.7 s
    // in the table.
    world.tick(2);
    EXPECT_TRUE(flash()) << "left on where it stopped";
}

} // namespace
} // namespace nn::game
