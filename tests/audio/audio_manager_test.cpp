/*
 * Drives the sound manager through a small menu scene built in memory, then reads the state of its
 * sources, the logged errors and the device's vibration count. The fixture loads that scene before
 * each test and takes the manager from the static instance, so the load has to come first. Tests
 * reach sounds by index, which follows their order in the scene text.
 */
#include <gtest/gtest.h>

#include "audio/audio_manager.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

// Entries 1 and 2 share a name on purpose, so lookup by name has a duplicate to choose from. Only
// entry 0 starts by itself.
const char* kMenu = R"({"objects": [
  {"name": "SoundManager", "components": [{"class": "AudioManager", "sounds": [
    {"name": "BG", "clip": "menu_music", "volum": 0.6, "loop": true, "playOnAwake": true},
    {"name": "ClickSound", "clip": "click", "volum": 1.0},
    {"name": "ClickSound", "clip": "scream", "volum": 0.3},
    {"name": "Failed", "clip": "level_failed", "volum": 0.9}]}]},
  {"name": "Other"}]})";

class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        menu = world.addScene("Menu", kMenu);
        world.load(menu);
        am = AudioManager::instance;
        ASSERT_NE(am, nullptr);
    }
    testing::TestWorld world;
    int menu = 0;
    AudioManager* am = nullptr;
};

TEST_F(AudioManagerTest, BuildsASourcePerEntryAndStartsThoseThatPlayOnAwake) {
    ASSERT_EQ(am->sounds.size(), 4u);
    EXPECT_TRUE(am->sounds[0].source->isPlaying());
    EXPECT_TRUE(am->sounds[0].source->loop);
    EXPECT_FLOAT_EQ(am->sounds[0].source->volume, 0.6f);
    EXPECT_FALSE(am->sounds[1].source->isPlaying());
}

TEST_F(AudioManagerTest, PlaysTheFirstEntryOfAName) {
    am->Play("ClickSound");
    EXPECT_TRUE(am->sounds[1].source->isPlaying());
    EXPECT_FALSE(am->sounds[2].source->isPlaying());
    world.tick(0.2);
    EXPECT_FALSE(am->sounds[1].source->isPlaying()) << "a clip ends when its length has played";
    // Play by name cannot reach the duplicate, so its source is started directly. Stop must then
    // leave it running, because it too acts on the first match.
    am->sounds[2].source->play();
    am->Stop("ClickSound");
    EXPECT_TRUE(am->sounds[2].source->isPlaying());
}

TEST_F(AudioManagerTest, UnknownNamesAreReportedEvenWhenMuted) {
    am->isSoundMute = true;
    am->Play("Nope");
    am->Stop("Gone");
    EXPECT_TRUE(world.logged.hasError("Sound Nope not found"));
    EXPECT_TRUE(world.logged.hasError("Sound Gone not found"));
    // The name is known here, so mute alone keeps it silent.
    am->Play("ClickSound");
    EXPECT_FALSE(am->sounds[1].source->isPlaying());
}

TEST_F(AudioManagerTest, KillAllSoundsKeepsTheBackgroundTrack) {
    am->Play("ClickSound");
    am->Play("Failed");
    am->KillAllSounds();
    EXPECT_TRUE(am->sounds[0].source->isPlaying());
    EXPECT_FALSE(am->sounds[1].source->isPlaying());
    EXPECT_FALSE(am->sounds[3].source->isPlaying());
    am->BgController(false);
    EXPECT_FALSE(am->sounds[0].source->isPlaying());
}

TEST_F(AudioManagerTest, VibrateFlipsTheSwitchAndVibratesWhenItTurnsOn) {
    // The switch starts on: the first call turns it off without a vibration, the second turns it
    // on with one.
    am->Vibrate();
    EXPECT_FALSE(am->canVibrate);
    EXPECT_EQ(world.device.vibrations, 0);
    am->Vibrate();
    EXPECT_TRUE(am->canVibrate);
    EXPECT_EQ(world.device.vibrations, 1);
}

TEST_F(AudioManagerTest, TheFirstManagerSurvivesReloadsAndItsCopiesGo) {
    am->isSoundMute = true;
    // Loading the same scene again brings in a second manager. The frame after it runs before the
    // managers are counted.
    world.load(menu);
    world.frames(1);
    EXPECT_EQ(AudioManager::instance, am);
    EXPECT_TRUE(am->isSoundMute);
    EXPECT_TRUE(am->sounds[0].source->isPlaying()) << "the background track plays on through the load";
    int managers = 0;
    world.engine().forEachObject([&](platform::SceneObject& o) {
        if (o.get<AudioManager>()) ++managers;
    });
    EXPECT_EQ(managers, 1);
    // Finding this object shows that the reload still delivered the rest of the scene.
    EXPECT_NE(world.engine().find("Other"), nullptr);
}

} // namespace
} // namespace nn::game
