// Night 5 through the real gameplay scene: the possessed baby that is not there until the cupboard lets it
// out, the repeated approach, the walls at the feeder, the lamp and the music at the cupboard.

#include <algorithm>
#include <string>
#include <vector>

#include "interaction/interaction_manager.h"
#include "levels/l5_almari.h"
#include "night_fixture.h"

namespace nn::game {
namespace {

// Plays the fifth night in a loaded scene: the tests move the baby, the player and the feeder into
// volumes, let time pass, then read back active objects, enabled colliders, texts, sounds and the
// lamp. The moves build on each other, with the baby set down on the table first, then a visit to
// the cupboard's volume, then the cupboard opened. Tests leave that chain at different points to
// check what holds there. The scene's state lives in the fixture's world and in
// L5Almari::instance.
constexpr const char* kCupboardPanel = "House/Upstairs/Changing room/Almari/AlmariDoor/Panel";

class NightFive : public test::NightFixture {
protected:
    // The index counts from zero, so 4 plays the objects under "Levels/Night 5".
    void SetUp() override { start(4); }
    void babyOnTheTable() {
        putDownIn(kBaby, "Levels/Night 5/Changing");
        world.tick(2.1);
        standAside();
    }
    void nearTheCupboard() {
        standIn("Levels/Night 5/Cupboard");
        standAside();
    }
    void openTheCupboard() {
        // Activates the panel's own component, so neither the player's place nor the interaction
        // range counts here; in the tests below the player has already stepped aside.
        at(kCupboardPanel)->get<KelInteractableActivateScript>()->activate();
        world.frames(2);
    }
    float lamp() {
        return at("House/Upstairs/Changing room/Lamp Changing room")->get<platform::Light>()->intensity;
    }
};

TEST_F(NightFive, ThePossessedBabyIsNotThereToPacifyUntilTheCupboardLetsItOut) {
    babyOnTheTable();
    nearTheCupboard();
    ASSERT_TRUE(active("Levels/Night 5/Possessed")) << "armed as the player nears the cupboard";
    // The feeder is out already (the baby was put down); brought to the empty place it does nothing.
    standIn("Levels/Night 5/Possessed");
    EXPECT_EQ(popup(), "");
    bringFeederTo("Levels/Night 5/Possessed");
    EXPECT_TRUE(armed("Levels/Night 5/Possessed"));
    EXPECT_FALSE(active("Canvas/LevelComplete"));
    // In the walls test the level-complete panel is up 3.1 + 2.5 = 5.6 seconds after the feeder
    // arrives. Six seconds is longer, so a closing started too early would show here.
    world.tick(6);
    EXPECT_FALSE(active("Canvas/LevelComplete"));
    EXPECT_TRUE(active("Canvas/Controls"));
}

// Wherever the player stands near enough to open the cupboard, they stand in its volume: the sting and
// the scare cannot be skipped by opening it from a step away.
TEST_F(NightFive, TheCupboardIsOnlyWithinReachFromInsideItsVolume) {
    babyOnTheTable();
    const float reach = at("KelInteractionManager")->get<KelInteractionManagerScript>()->interactionRange;
    const float eye = at("Player/PlayerCam")->localPosition().y;
    SceneObject* panel = at(kCupboardPanel);
    const Vec3 door = panel->position();
    const Vec3 half = panel->localScale() * 0.5f; // unscaled parents; the panel faces +x, its width along z
    SceneObject* volume = at("Levels/Night 5/Cupboard");
    const Vec3 low = volume->position() - volume->get<platform::BoxCollider>()->size * 0.5f;
    const Vec3 high = volume->position() + volume->get<platform::BoxCollider>()->size * 0.5f;
    const float floor = 3.9f;
    int reachable = 0;
    std::vector<std::string> outside;
    // Tries standing places on a 0.1 grid in front of the door, from 0.3 to 4 away and 3 to either
    // side, roughly 2,200 in all.
    for (float x = door.x + 0.3f; x < door.x + 4; x += 0.1f) {
        for (float z = door.z - 3; z < door.z + 3; z += 0.1f) {
            Vec3 from(x, floor + eye, z);
            // The point of the panel closest to the eye: x stays on the panel's plane, y and z are
            // clamped to its edges. An eye level with the panel, 2 in front and 1 past its side
            // edge, is sqrt(5), about 2.24, away.
            Vec3 nearest(door.x, std::clamp(from.y, door.y - half.y, door.y + half.y),
                         std::clamp(from.z, door.z - half.x, door.z + half.x));
            if (glm::length(from - nearest) > reach) continue;
            ++reachable;
            // The body's middle is 0.9 above the feet, the same offset standIn() takes off.
            bool inside = x >= low.x && x <= high.x && z >= low.z && z <= high.z && floor + 0.9f >= low.y &&
                          floor + 0.9f <= high.y;
            if (!inside) outside.push_back("(" + std::to_string(x) + ", " + std::to_string(z) + ")");
        }
    }
    // Keeps the next check from passing on nothing, as it would if no sampled place were within
    // reach.
    EXPECT_GT(reachable, 100);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(outside.empty()) << outside.size() << " places reach the door from outside, as "
                                 << outside.front();
}

TEST_F(NightFive, EveryWalkUpToThePossessedBabyRepeatsTheStingAndTheAnnouncement) {
    babyOnTheTable();
    nearTheCupboard();
    openTheCupboard();
    ASSERT_TRUE(active("Levels/Night 5/Horror baby"));
    EXPECT_EQ(task(), "Pacify the baby. Bring the feeder.");
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        // Silenced before each visit, so a sting heard afterwards belongs to this entry and not to
        // an earlier one.
        stopSound("GameManager/Audio/Shock");
        standIn("Levels/Night 5/Possessed");
        EXPECT_TRUE(playing("GameManager/Audio/Shock"));
        EXPECT_EQ(popup(), "Pacify the baby. Bring the feeder.");
        EXPECT_EQ(task(), "- Pacify the baby. Bring the feeder.");
        EXPECT_TRUE(at("Player/PlayerCam")->get<platform::AnimationController>()->enabled());
        world.tick(1.1);
        EXPECT_FALSE(at("Player/PlayerCam")->get<platform::AnimationController>()->enabled());
        world.tick(3);
        EXPECT_EQ(popup(), "");
        // The player has to leave the volume for the second pass to be a new entry.
        standAside();
    }
    EXPECT_TRUE(armed("Levels/Night 5/Possessed"));
}

TEST_F(NightFive, TheWallsTurnBackAsTheFeederArrivesBeforeTheClosingScene) {
    babyOnTheTable();
    nearTheCupboard();
    openTheCupboard();
    for (const auto& wall : L5Almari::instance->WallScary)
        EXPECT_TRUE(wall->activeSelf()) << wall->name();
    // Only a few frames pass in this call, so the checks below see the walls already changed while
    // the closing is still inactive.
    bringFeederTo("Levels/Night 5/Possessed");
    for (const auto& wall : L5Almari::instance->WallReal)
        EXPECT_TRUE(wall->activeSelf()) << wall->name();
    for (const auto& wall : L5Almari::instance->WallScary)
        EXPECT_FALSE(wall->activeSelf()) << wall->name();
    EXPECT_FALSE(armed("Levels/Night 5/Possessed"));
    EXPECT_FALSE(active("Levels/Night 5/Closing"));
    EXPECT_FALSE(active("House/Kitchen/Fridge/Feeder"));
    world.tick(3.1);
    EXPECT_TRUE(active("Levels/Night 5/Closing"));
    EXPECT_FALSE(playing("GameManager/Audio/Music"));
    world.tick(2.5);
    EXPECT_TRUE(active("Canvas/LevelComplete"));
    EXPECT_EQ(GameManager::currentLevel, 5);
    EXPECT_EQ(completions(), 1);
}

TEST_F(NightFive, NearTheCupboardTheLampFlickersAndTheMusicStartsWhateverTheSetting) {
    // start() switches the music setting on, so it is cleared after that, and the sound is stopped
    // so that music playing later must have been started anew.
    world.store.setInt(keys::Music, 0);
    stopSound("GameManager/Audio/Music");
    babyOnTheTable();
    EXPECT_FALSE(L5Almari::instance->L5Bool);
    standIn("Levels/Night 5/Cupboard");
    EXPECT_TRUE(L5Almari::instance->L5Bool);
    EXPECT_TRUE(active("Levels/Night 5/Lightning"));
    EXPECT_FALSE(armed("Levels/Night 5/Cupboard"));
    struct Sample {
        double at;
        float intensity;
    };
    double t = 0;
    for (Sample s : {Sample{0.25, 0}, Sample{0.75, 1}, Sample{1.25, 0}, Sample{1.75, 1}, Sample{2.25, 0},
                     Sample{3.75, 1}, Sample{4.25, 0}, Sample{4.75, 1}}) {
        // tick() takes a duration, not a time, hence the difference: going from 0.75 to 1.25
        // advances 0.5. The samples sit a quarter second away from the half-second marks, so a few
        // frames of drift do not change the reading.
        world.tick(s.at - t);
        t = s.at;
        EXPECT_EQ(lamp(), s.intensity) << "at " << s.at << " s";
    }
    EXPECT_TRUE(playing("GameManager/Audio/Music"));
    world.tick(2);
    EXPECT_FALSE(active("Levels/Night 5/Lightning"));
}

} // namespace
} // namespace nn::game
