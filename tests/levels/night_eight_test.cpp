// Night 8: the terror that fires for whichever of the player and the baby comes in first, once; the
// lunging snake; and the night's own feeding place, which the house does not use, on a fixture in the
// real scene.

#include "levels/l8_first.h"
#include "night_fixture.h"
#include "support/named_case.h"

namespace nn::game {
namespace {

class NightEight : public test::NightFixture {
protected:
    void SetUp() override { start(7); }
    // Entering the kitchen is what the tests do before the terror volume is expected to be active;
    // the player then steps away so that the next entry is a separate one.
    void lightningInTheKitchen() {
        standIn("Levels/Night 8/Kitchen");
        standAside();
    }
    bool camMove() { return at("Player/PlayerCam")->get<platform::AnimationController>()->enabled(); }
};

// The parameter says who enters the terror volume first; the other one follows and must find it
// spent.
class TerrorFirst : public NightEight, public ::testing::WithParamInterface<const char*> {};

TEST_P(TerrorFirst, FiresForWhicheverComesFirstOnce) {
    const std::string first = GetParam();
    lightningInTheKitchen();
    ASSERT_TRUE(active("Levels/Night 8/Terror"));
    // The test switches the baby on itself, so it can be carried in without playing the steps that
    // lead to it.
    at("Levels/Night 8/Baby")->setActive(true);
    auto baby = [&] { carry("Levels/Night 8/Baby", at("Levels/Night 8/Terror")->position()); };
    auto player = [&] { standIn("Levels/Night 8/Terror"); };

    // Stopped so that the sound heard after the first entry was started by that entry.
    stopSound("GameManager/Audio/ShockCartoon");
    if (first == "Player")
        player();
    else
        baby();
    EXPECT_TRUE(active("Levels/Night 8/Bats"));
    EXPECT_TRUE(active("Levels/Night 8/Gas"));
    EXPECT_TRUE(camMove());
    EXPECT_TRUE(playing("GameManager/Audio/ShockCartoon"));
    // The volume's collider is switched off by the first entry, which is why the second visitor
    // sets nothing off.
    EXPECT_FALSE(armed("Levels/Night 8/Terror"));

    // Silenced again, because a sound left over from the first entry would look like a second
    // firing.
    stopSound("GameManager/Audio/ShockCartoon");
    if (first == "Player")
        baby();
    else
        player();
    EXPECT_FALSE(playing("GameManager/Audio/ShockCartoon")) << "once";
    // After 1.1 s the camera's animation is off again and the running is heard; after 11.1 s the
    // bats and the gas are gone too.
    world.tick(1.1);
    EXPECT_FALSE(camMove());
    EXPECT_TRUE(playing("GameManager/Audio/Running"));
    world.tick(10);
    EXPECT_FALSE(active("Levels/Night 8/Bats"));
    EXPECT_FALSE(active("Levels/Night 8/Gas"));
}

// The generator turns the parameter into a test name, so "Player" gives PlayerFirst and "Baby"
// gives BabyFirst.
INSTANTIATE_TEST_SUITE_P(Night8, TerrorFirst, ::testing::Values("Player", "Baby"),
                         nn::testing::caseName.by([](const char* who) {
                             return std::string(who) + "First";
                         }));

TEST_F(NightEight, TheSnakeLungesForGoodAndTheLightningGoesAfterTwentySeconds) {
    EXPECT_LT(glm::length(at("House/Kitchen/Fridge/Feeder")->position() - Vec3(94.835f, 0.956f, 159.292f)),
              0.01f)
        << "the feeder waits on the island";
    SceneObject* snake = at("Levels/Night 8/Island snake");
    // Read before the player enters the kitchen, so it is the position the snake has to come back
    // to.
    float rest = snake->position().z;
    standIn("Levels/Night 8/Kitchen");
    EXPECT_TRUE(active("Levels/Night 8/Kitchen lightning"));
    EXPECT_TRUE(playing("GameManager/Audio/Thunder"));
    // One lunge takes about two seconds: at 0.95 s the snake is at its far end, and at 1.95 s it
    // is back at rest.
    world.tick(0.95);
    EXPECT_NEAR(snake->position().z, 159.277f, 0.05f);
    world.tick(1);
    EXPECT_NEAR(snake->position().z, rest, 0.05f);
    // This brings the time to 20.05 s, just past the twenty seconds of the lightning.
    world.tick(18.1);
    EXPECT_FALSE(active("Levels/Night 8/Kitchen lightning"));
    // At 20.55 s the snake is about half a second into a new lunge, well away from rest, so its
    // movement did not end with the lightning.
    world.tick(0.5);
    EXPECT_GT(std::abs(snake->position().z - rest), 0.1f) << "still lunging";
}

// Puts an L8First on an existing volume of the night and gives it plain objects made here for its
// next step and its two dummies, so each reference can be checked on its own.
class OwnFeedingPlace : public NightEight {
protected:
    void SetUp() override {
        // Has to come first: it loads the scene that the volume and the new objects belong to.
        NightEight::SetUp();
        // A feeding place of its own, with no milk, on a volume of the night's that answers only the player.
        place = at("Levels/Night 8/Footsteps scare");
        nextStep = world.engine().createObject("Own next");
        nextStep->setActive(false);
        fed = world.engine().createObject("Own fed dummy");
        fed->setActive(false);
        waiting = world.engine().createObject("Own waiting dummy");
        waiting->setActive(false);
        auto* script = place->add<L8First>();
        // The references are filled in before any frame runs. The two frames after them let the
        // script set its opening state, with the waiting dummy shown and BabyT hidden.
        script->Nextr = platform::ObjectRef(nextStep);
        script->dummy = platform::ObjectRef(fed);
        script->babydummy = platform::ObjectRef(waiting);
        world.frames(2);
    }
    SceneObject* place = nullptr;
    SceneObject* nextStep = nullptr;
    SceneObject* fed = nullptr;
    SceneObject* waiting = nullptr;
};

TEST_F(OwnFeedingPlace, WithoutMilkTheFeedingStillLeadsOnAndTheBabyComesBack) {
    platform::ObjectRef babyT(world.engine().findByPath("House/Upstairs/Nap room/BabyT"));
    ASSERT_TRUE(babyT);
    EXPECT_FALSE(babyT->activeSelf()) << "hidden at start-up";
    EXPECT_TRUE(waiting->activeSelf());

    SceneObject* feeder = at("House/Kitchen/Fridge/Feeder");
    platform::ObjectRef feederRef(feeder);
    // Written by hand so that the empty task afterwards shows that the feeding cleared it.
    gm->Level4Text->text = "- Feed the baby from the feeder in the fridge";
    carry(*feeder, place->position());
    EXPECT_FALSE(feederRef) << "the feeder is used up";
    EXPECT_TRUE(fed->activeSelf());
    EXPECT_TRUE(nextStep->activeSelf());
    EXPECT_FALSE(armed("Levels/Night 8/Footsteps scare"));
    EXPECT_EQ(task(), "") << "the feeding is done";

    // The rest comes in steps: at 1.1 s the baby and the announcement, and at 3.1 s the
    // announcement is gone and the new task is written.
    world.tick(1.1);
    EXPECT_TRUE(babyT->activeSelf()) << "found again although it was hidden";
    EXPECT_EQ(popup(), "Take the baby to the room for a nap.");
    world.tick(2);
    EXPECT_EQ(popup(), "");
    EXPECT_EQ(task(), "- Take the baby to the room on first floor for a nap.");
}

} // namespace
} // namespace nn::game
