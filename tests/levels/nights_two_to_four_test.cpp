// Nights 2 to 4 through the real gameplay scene: the name checks, the flight that cannot be caught, the
// toys in any order, and the sounds the scares may and may not skip.

#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "flow/scene_names.h"
#include "interaction/interaction_manager.h"
#include "interaction/inventory.h"
#include "interaction/pickup.h"
#include "keys/persisted_keys.h"
#include "platform/core/audio.h"
#include "platform/core/ui.h"
#include "platform/core/world_components.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

using platform::SceneObject;
using platform::Vec3;

// Starts any of Nights 2 to 4 by its index and steps into the middle of it, switching on volumes
// that earlier steps would have opened. Things with the right tag but another name are put into
// the volumes to show that the tag alone is not enough. Collected items go through the inventory
// and are then consumed, which is what moves the toy hunt along. Delays are checked from both
// sides, a little before and a little after the step is due.
class Nights : public ::testing::Test {
protected:
    // The setting and the index are written before the load, which starts the scene with them. May
    // be called again within a test: it loads the scene anew and refreshes gm.
    void start(int level, bool sounds = true) {
        world.useGameScenes();
        world.store.setInt(keys::Sounds, sounds ? 1 : 0);
        GameManager::currentLevel = level;
        world.load(scenes::kGameplayPosition);
        gm = GameManager::instance;
        ASSERT_NE(gm, nullptr);
        world.tick(3.2); // the caption and the start text
    }
    bool active(const std::string& path) { return world.at(path)->activeInHierarchy(); }
    std::string prompt() { return world.at("Canvas/HUD/LockedText")->get<platform::Label>()->text; }
    std::string task() { return gm->Level4Text->text; }
    // A carried thing: a trigger that follows the view.
    SceneObject* carried(const std::string& name, const std::string& tag, Vec3 at) {
        // Built with a trigger collider and a kinematic body so that volumes notice it while
        // nothing pushes it about or lets it fall.
        SceneObject* o = world.engine().createObject(name);
        o->setTag(tag);
        o->add<platform::BoxCollider>()->isTrigger = true;
        o->add<platform::Rigidbody>()->isKinematic = true;
        o->setPosition(at);
        world.frames(3);
        return o;
    }
    void collect(const std::string& path) {
        auto* item = world.at(path)->get<KelInteractableInventoryItemScript>();
        auto* inventory = world.at("KelInteractionManager")->get<KelInventoryManagerScript>();
        // Given to the inventory before it is consumed, because the type and quantity are read
        // from the item and the steps that count what was found need it there.
        inventory->giveInventoryItem(item->getInventoryItemType(), item->getInventoryQuantity());
        item->consumeInventoryItem();
        world.frames(1);
    }
    bool playing(platform::CompRef<platform::SoundSource> s) { return s->isPlaying(); }

    testing::TestWorld world;
    GameManager* gm = nullptr;
};

TEST_F(Nights, NightTwoFeedsOnlyWithTheFeederAtThePlaceNamedL22AndRemindsOnlyThere) {
    start(1);
    // Walking into this volume is what brings up L22, the place where the feeder counts.
    world.at("Player")->setPosition(world.at("Levels/Night 2/Kitchen way")->position() - Vec3(0, 1, 0));
    world.frames(3);
    ASSERT_TRUE(active("Levels/Night 2/L22"));
    EXPECT_TRUE(active("Levels/Night 2/High chair/Watching baby"));

    // The feeder taken out of the fridge says nothing: the objective line already says what to do.
    SceneObject* feeder = world.at("House/Kitchen/Fridge/Feeder");
    // Made a trigger by hand, as a carried thing is, then moved a little out of the fridge so that
    // it passes what lies around it.
    feeder->get<platform::Collider>()->isTrigger = true;
    feeder->setPosition(feeder->position() + Vec3(0, 0.2f, -0.6f));
    world.frames(3);
    EXPECT_EQ(prompt(), "");
    // A wrong one at the right place reminds, and the reminder goes with it.
    SceneObject* bottle = carried("Bottle", "Feed", world.at("Levels/Night 2/L22")->position());
    EXPECT_EQ(prompt(), "Feed the baby");
    EXPECT_TRUE(world.at("Levels/Night 2/L22")->get<platform::BoxCollider>()->enabled());
    EXPECT_TRUE(playing(gm->cryloop));
    // Three metres off is outside the volume, and leaving is what clears the reminder.
    bottle->setPosition(bottle->position() + Vec3(0, 0, 3));
    world.frames(3);
    EXPECT_EQ(prompt(), "");

    feeder->setPosition(world.at("Levels/Night 2/L22")->position());
    world.frames(3);
    EXPECT_FALSE(playing(gm->cryloop));
    EXPECT_FALSE(feeder->activeSelf());
    EXPECT_EQ(prompt(), "");
    // The feeding is followed by the cut after about a second, and the level closes within two
    // more.
    world.tick(1.1);
    EXPECT_TRUE(active("Levels/Night 2/Cut"));
    EXPECT_FALSE(active("Canvas/HUD"));
    world.tick(2.0);
    EXPECT_TRUE(active("Canvas/LevelComplete"));
    EXPECT_EQ(GameManager::currentLevel, 2);
}

TEST_F(Nights, NightThreesDiaperCannotBeCaughtInFlight) {
    start(2);
    // Switched on directly; the steps that normally open this door are not played here.
    world.at("Levels/Night 3/Changing room door")->setActive(true);
    world.at("Player")->setPosition(world.at("Levels/Night 3/Changing room door")->position() -
                                    Vec3(0, 1, 0));
    world.frames(2);
    auto* cam = gm->PlayerCam->get<platform::AnimationController>();
    EXPECT_TRUE(cam->enabled());
    EXPECT_EQ(task(), "- Catch the diaper and change baby's diaper.");
    world.tick(1.5);
    EXPECT_FALSE(cam->enabled()) << "the camera shake stops while the diaper still flies";
    // With the 1.5 seconds above this makes 14.8, still in flight; the next 0.3 make 15.1, by when
    // the diaper has landed. The swap thus falls at about 15 seconds.
    world.tick(13.3);
    EXPECT_FALSE(active("Levels/Night 3/Diaper"));
    EXPECT_TRUE(active("Levels/Night 3/Flying diaper"));
    world.tick(0.3);
    EXPECT_TRUE(active("Levels/Night 3/Diaper"));
    EXPECT_FALSE(active("Levels/Night 3/Flying diaper"));
    // A tween that repeats forever has no end of its own, so a count above zero would mean one
    // still running on an object no longer shown.
    EXPECT_EQ(world.engine().tweens().count(), 0u) << "the flight's endless moves end with it";
    ASSERT_TRUE(active("Levels/Night 3/DiaperChange"));

    // A diaper that is not the diaper only reminds, while it is there.
    SceneObject* towel = carried("Towel", "Diaper", world.at("Levels/Night 3/DiaperChange")->position());
    EXPECT_EQ(prompt(), "Change the baby's diaper.");
    EXPECT_TRUE(world.at("Levels/Night 3/DiaperChange")->get<platform::BoxCollider>()->enabled());
    towel->setPosition(towel->position() + Vec3(0, 0, 3));
    world.frames(3);
    EXPECT_EQ(prompt(), "");
}

TEST_F(Nights, NightFoursToysInAnyOrderOpenTheWayBackOnlyWhenAllAreFound) {
    start(3);
    for (const char* part : {"Horse corner", "Ball corner"})
        world.at(std::string("Levels/Night 4/") + part)->setActive(true);
    world.frames(2);
    // Taken out of the usual order; the task then names a toy that is still missing.
    collect("House/Upstairs/North hall/Ball");
    EXPECT_EQ(task(), "- Find the baby's toy car.");
    EXPECT_EQ(gm->StartText->text, "Find the baby's toy car.");
    world.at("Levels/Night 4/Ball corner")->get<platform::BoxCollider>()->setEnabled(false);
    collect("House/Play room/Horse");
    EXPECT_EQ(task(), "- Find the baby's toy car.");
    // Two of the three toys are in, and the way back must stay shut until the car makes it three.
    EXPECT_FALSE(active("Levels/Night 4/Back to the baby"));
    world.at("House/Play room/Car")->setActive(true);
    world.frames(1);
    collect("House/Play room/Car");
    EXPECT_EQ(task(), "- Go to the baby in the room below.");
    EXPECT_TRUE(active("Levels/Night 4/Back to the baby"));
}

TEST_F(Nights, NightFoursPopupClosesAfterAShortPickUpSound) {
    start(3);
    world.at("House/Play room/Car")->setActive(true);
    world.frames(1);
    // Held as a reference because the car is destroyed later in the test, and a plain pointer
    // could not tell.
    platform::ObjectRef car(world.at("House/Play room/Car"));
    collect("House/Play room/Car");
    EXPECT_TRUE(gm->startPopup->activeSelf());
    // 3.8 seconds are still too few and 0.3 more close the popup, which puts its delay at about
    // four seconds.
    world.tick(3.8);
    EXPECT_TRUE(car) << "the car waits, unseen, for its popup";
    EXPECT_TRUE(gm->startPopup->activeSelf());
    world.tick(0.3);
    EXPECT_FALSE(gm->startPopup->activeSelf());
    // The car outlives its popup by a moment, so it is looked for again after two more frames.
    world.frames(2);
    EXPECT_FALSE(car);
}

TEST_F(Nights, NightFoursHorseStingNeedsTheSoundsButTheThunderAlwaysPlays) {
    // Both settings run in one test; start() loads the scene again for each, so the second round
    // does not see the sounds of the first.
    for (bool sounds : {true, false}) {
        SCOPED_TRACE(sounds ? "sounds on" : "sounds off");
        start(3, sounds);
        world.at("Levels/Night 4/Horse corner")->setActive(true);
        world.at("Player")->setPosition(world.at("Levels/Night 4/Horse corner")->position() - Vec3(0, 1, 0));
        world.frames(2);
        // The sting follows the setting, while the thunder on the next line is expected in both
        // rounds.
        EXPECT_EQ(playing(gm->shocksound), sounds);
        EXPECT_TRUE(playing(gm->thunder));
        EXPECT_TRUE(world.at("Levels/Night 4/Living horse")->get<platform::AnimationController>()->enabled());
        world.tick(1.05);
        EXPECT_FALSE(active("Levels/Night 4/Living horse"));
        EXPECT_TRUE(active("Levels/Night 4/Ball corner"));
        // About three seconds after the scare, by which time the thunder and the lightning have to
        // be over.
        world.tick(2.0);
        EXPECT_FALSE(playing(gm->thunder));
        EXPECT_FALSE(active("Levels/Night 4/Lightning"));
    }
}

} // namespace
} // namespace nn::game
