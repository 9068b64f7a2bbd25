// Night 1 through the real gameplay scene: the contact filter, the disarmed and the re-armed volume, the
// closing step, and the toolkit moves they stand on.

#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "flow/scene_names.h"
#include "interaction/interaction_manager.h"
#include "interaction/pickup.h"
#include "keys/persisted_keys.h"
#include "levels/l1_first.h"
#include "levels/level_steps.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"
#include "platform/physics/character.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::SceneObject;
using platform::Vec3;

// Loads the gameplay scene with the level index at 0 and drives Night 1 by placing objects and the
// player straight into its trigger volumes, then reads back what is active, shown, played or
// stored. Tests that follow the story call feed() first, since it sets off the sequence that
// brings up the baby; others switch on a later volume or call a step directly. World frames
// deliver contacts and world ticks run the timed steps, so an action is followed by one or the
// other before its result is checked. The level index is static and outlives a test, which is why
// setup writes it.
const Vec3 kCrib{85.79f, 4.41f, 161.317f};

class NightOne : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        world.store.setInt(keys::Sounds, 1);
        world.store.setInt(keys::VibrateMode, 1);
        // The index has to be in place before the load, because it is static and may still hold
        // the value an earlier test left.
        GameManager::currentLevel = 0;
        world.load(scenes::kGameplayPosition);
        gm = GameManager::instance;
        ASSERT_NE(gm, nullptr);
        world.tick(7.2); // the intro cut, the caption and the start text
        ASSERT_TRUE(active("Levels/Night 1"));
    }
    // True when the object and all its parents are on, so a child of a switched-off night reads as
    // inactive whatever its own flag says.
    bool active(const std::string& path) { return world.at(path)->activeInHierarchy(); }
    // A closed popup reads as an empty string even if its label still holds the last message, so a
    // comparison with "" means closed or blank.
    std::string popup() { return gm->startPopup->activeSelf() ? gm->StartText->text : std::string(); }

    // What the hands do to a pickup, without walking there: taken up (a trigger that follows the view)...
    void carry(SceneObject& o, Vec3 to) {
        auto* pickup = o.get<KelInteractablePickupScript>();
        // Taken up just once, so a second carry() of a held thing moves it without toggling the
        // pickup.
        if (!pickup->pickedUp) pickup->takeInHands();
        o.setPosition(to);
        // The contact is found while frames run, not by setPosition itself; without them the
        // caller would check too early.
        world.frames(3);
    }
    // ...and set down at a put-back place (solid again, at rest).
    void putDown(SceneObject& o) {
        o.get<KelInteractablePickupScript>()->putDown();
        world.frames(3);
    }
    void feed() {
        carry(*world.at("House/Kitchen/Fridge/Feeder"), world.at("Levels/Night 1/Feeding")->position());
    }

    testing::TestWorld world;
    GameManager* gm = nullptr;
};

TEST_F(NightOne, TheFeederFeedsOnceAndTheHandsAreEmptyAfterwards) {
    EXPECT_EQ(world.engine().find("BabyT"), nullptr) << "the crib is empty: the baby waits downstairs";
    SceneObject* feeder = world.at("House/Kitchen/Fridge/Feeder");
    // The reference turns false when its object is destroyed, which a raw pointer could not show.
    // The raw feeder pointer must not be used after feed().
    platform::ObjectRef feederRef(feeder);
    auto* hands = world.at("KelInteractionManager")->get<KelInteractionManagerScript>();
    // The hands are given the feeder by hand, because carry() works on the pickup and the test
    // wants to see this field emptied.
    hands->currentHeldObject = feederRef;
    feed();
    EXPECT_FALSE(feederRef) << "the feeder that entered is gone";
    EXPECT_FALSE(hands->currentHeldObject);
    EXPECT_EQ(popup(), "Take the baby to the room for a nap.");
    EXPECT_FALSE(active("Canvas/Controls"));
    // The keys and the stick still held down move nobody while the controls are hidden.
    SceneObject* player = world.at("Player");
    Vec3 before = player->position();
    for (int i = 0; i < 30; ++i) {
        // The input is set again before each frame, so the stick counts as held for all 30 frames.
        world.engine().input().setMove({0, 1});
        world.frames(1);
    }
    EXPECT_LT(glm::length(player->position() - before), 1e-3f);
    EXPECT_TRUE(active("Levels/Night 1/Bouncer/CutBaby"));
    EXPECT_FALSE(world.at("Levels/Night 1/Feeding")->get<platform::BoxCollider>()->enabled());
    EXPECT_EQ(world.device.vibrations, 1);

    // The baby appears between 1.4 and 1.6 seconds after the feeding, as the stopped-clock test at
    // the end narrows down.
    world.tick(1.6);
    EXPECT_TRUE(active("Levels/Night 1/Baby"));
    EXPECT_TRUE(active("Canvas/Controls"));
    EXPECT_EQ(gm->Level4Text->text, "- Take the baby to the room on first floor for a nap.");

    // A second feeder at the disarmed volume changes nothing.
    SceneObject* other = world.engine().createObject("Feeder");
    other->setTag("Feed");
    // Trigger and kinematic body make this a thing the volume could notice; with the right tag and
    // name as well, the disarmed collider is what keeps it from being fed.
    other->add<platform::BoxCollider>()->isTrigger = true;
    other->add<platform::Rigidbody>()->isKinematic = true;
    other->setPosition(world.at("Levels/Night 1/Feeding")->position());
    world.frames(3);
    EXPECT_NE(world.engine().find("Feeder"), nullptr);
    EXPECT_EQ(world.device.vibrations, 1);
}

TEST_F(NightOne, TheBabyCarriedThroughTheNapRoomDoesNothingPutDownThereItAnnouncesEachTime) {
    feed();
    world.tick(3.6);
    SceneObject* baby = world.at("Levels/Night 1/Baby");
    // Half a metre above the crib is still inside the nap volume, so the silence that follows
    // comes from the baby being held and not from a missed contact.
    carry(*baby, kCrib + Vec3(0, 0.5f, 0));
    EXPECT_EQ(popup(), "");
    EXPECT_FALSE(active("Levels/Night 1/Sofa"));

    putDown(*baby);
    EXPECT_EQ(popup(), "Take some rest downstairs.");
    EXPECT_TRUE(active("Levels/Night 1/Sofa"));
    world.tick(2.1);
    EXPECT_EQ(gm->Level4Text->text, "-Take some rest on sofa downstairs.");
    // The popup has closed by itself by now, so the one expected after the second putting down
    // must be newly opened.
    EXPECT_EQ(popup(), "");

    // Taken up and set down again in the same room: the step runs again.
    carry(*baby, kCrib + Vec3(0, 0.3f, 0));
    EXPECT_EQ(popup(), "");
    putDown(*baby);
    EXPECT_EQ(popup(), "Take some rest downstairs.");
}

TEST_F(NightOne, TheSofaCompletesTheNightOnceAndStopsTheClock) {
    world.store.setInt(keys::levelAt, 0);
    // Switched on directly, which skips the feeding and the nap that normally lead to the sofa.
    world.at("Levels/Night 1/Sofa")->setActive(true);
    SceneObject* player = world.at("Player");
    // The player's origin goes one metre below the centre of the volume so that the body, which
    // rises from its feet, overlaps it.
    player->setPosition(world.at("Levels/Night 1/Sofa")->position() - Vec3(0, 1, 0));
    world.frames(2);
    EXPECT_FALSE(active("Canvas/Controls"));
    EXPECT_TRUE(active("Levels/Night 1/Fade/Black"));
    // Read after the closing contact; 3.1 ticked seconds later the value must be the same, which a
    // running countdown could not give.
    float clock = gm->timestart;
    world.tick(1.1);
    EXPECT_TRUE(active("Levels/Night 1/LastAnim"));
    // Walked out and back in (keys still pressed): nothing more.
    player->setPosition(Vec3(90.5f, 0.1f, 156.5f));
    world.frames(2);
    player->setPosition(world.at("Levels/Night 1/Sofa")->position() - Vec3(0, 1, 0));
    world.tick(2.0);
    EXPECT_TRUE(active("Canvas/LevelComplete"));
    EXPECT_EQ(GameManager::currentLevel, 1);
    EXPECT_EQ(world.store.getInt(keys::levelAt), 1);
    EXPECT_FLOAT_EQ(gm->timestart, clock) << "the countdown stopped at the closing contact";
    int completions = 0;
    for (const auto& e : world.analytics.events)
        completions += e.kind == "progression" && e.status == "complete";
    EXPECT_EQ(completions, 1);

    // A late resume from a script cannot take the panel away.
    steps::popUpOk();
    EXPECT_TRUE(active("Canvas/LevelComplete"));
}

TEST_F(NightOne, TakingTheFeederFromTheFridgeCreaksADoorUpstairsOnlyOnTheFirstNight) {
    SceneObject* feeder = world.at("House/Kitchen/Fridge/Feeder");
    EXPECT_FALSE(active("Levels/Night 1/DummySound"));
    feeder->get<KelInteractablePickupScript>()->doPickupPutdown(false);
    EXPECT_TRUE(active("Levels/Night 1/DummySound"));
    EXPECT_TRUE(world.at("Levels/Night 1/DummySound")->get<platform::SoundSource>()->isPlaying());

    // The same fridge on the second night: nothing creaks.
    GameManager::currentLevel = 1;
    // The scene is loaded a second time within the test. The fixture's gm is not refreshed here,
    // so what follows goes through world.at().
    world.load(scenes::kGameplayPosition);
    world.tick(3.2);
    world.at("House/Kitchen/Fridge/Feeder")->get<KelInteractablePickupScript>()->doPickupPutdown(false);
    // Asks for the object's own flag: active() would also be false if the whole of Night 1 were
    // off, and would prove nothing about the creak.
    EXPECT_FALSE(world.at("Levels/Night 1/DummySound")->activeSelf());
}

TEST_F(NightOne, TheCryShowsItsCaptionWhileItPlays) {
    auto* captions = world.at("Canvas/Captions")->get<platform::Label>();
    world.frames(1);
    EXPECT_EQ(captions->text, "[The baby is crying]");
    // The loop is stopped on the source itself, so the caption has to follow what plays and not a
    // game event.
    gm->cryloop->stop();
    world.frames(1);
    EXPECT_EQ(captions->text, "");
    // Captions off in the options: none.
    world.settings.captions = false;
    gm->cryloop->play();
    world.frames(1);
    EXPECT_EQ(captions->text, "");
    world.settings.captions = true;
    // Nobody hears a sound with the listener silenced: no caption either.
    world.engine().audio().setListenerVolume(0);
    world.frames(1);
    EXPECT_EQ(captions->text, "");
}

TEST_F(NightOne, OnTheEighthNightTheFeedingLightsTheFireAndShakesTheCamera) {
    SceneObject* fire = world.engine().createObject("Fire");
    fire->setActive(false);
    world.at("Levels/Night 1/Feeding")->get<L1first>()->fire = platform::ObjectRef(fire);
    // Index 7 is the eighth night. It is changed after the load, so the Night 1 volume is still
    // the one that is fed, with the fire planted above.
    GameManager::currentLevel = 7;
    feed();
    auto* shake = gm->PlayerCam->get<platform::AnimationController>();
    EXPECT_TRUE(fire->activeSelf());
    EXPECT_TRUE(shake->enabled());
    world.tick(1.6);
    EXPECT_FALSE(shake->enabled()) << "the camera is the player's again when the feeding scene ends";
    GameManager::currentLevel = 0;
}

TEST_F(NightOne, CompletingOnlyRaisesTheProgressMark) {
    // A mark of 5 is above what completing index 0 would store, which is 1, so it must stay; the
    // current level still moves from 0 to 1.
    world.store.setInt(keys::levelAt, 5);
    steps::completeLevel();
    EXPECT_EQ(world.store.getInt(keys::levelAt), 5);
    EXPECT_EQ(GameManager::currentLevel, 1);
    steps::completeLevel();
    EXPECT_EQ(GameManager::currentLevel, 1) << "a level completes once";
}

TEST_F(NightOne, AStoppedClockStretchesTheSequence) {
    feed();
    world.engine().setTimeScale(0);
    world.tick(5);
    EXPECT_FALSE(active("Levels/Night 1/Baby")) << "no step runs while the clock is stopped";
    world.engine().setTimeScale(1);
    // 1.4 seconds are too few and 0.2 more are enough. Had the 5 stopped seconds counted, the baby
    // would already be there at the first check.
    world.tick(1.4);
    EXPECT_FALSE(active("Levels/Night 1/Baby"));
    world.tick(0.2);
    EXPECT_TRUE(active("Levels/Night 1/Baby"));
}

} // namespace
} // namespace nn::game
