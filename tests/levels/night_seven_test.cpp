// Night 7 through the real gameplay scene: the baby set down in the tub, not carried through it; the
// snakes that stay in the washroom; the bath that answers the player.

#include "interaction/inventory.h"
#include "levels/l7_first.h"
#include "night_fixture.h"

namespace nn::game {
namespace {

// Runs Night 7 from the tub to the closing bath by moving the baby and the player into the volumes
// and consuming the items directly. Setting the baby down in the tub starts the snake scene; the
// shampoo, the soap and the bath follow in that order, each step making the next one available.
// Time is ticked past the cut and the popup before the state they leave behind is checked.
class NightSeven : public test::NightFixture {
protected:
    void SetUp() override { start(6); }
    void collect(const std::string& item) {
        // Consumes the item without walking to it; the frame lets the result settle before the
        // checks.
        at(item)->get<KelInteractableInventoryItemScript>()->consumeInventoryItem();
        world.frames(1);
    }
};

TEST_F(NightSeven, TheBabyCarriedThroughTheTubStartsNothingSetDownItBringsTheSnakes) {
    carry(kBaby, at("Levels/Night 7/Tub")->position());
    EXPECT_FALSE(active("Levels/Night 7/Snake cut"));
    // The clear water is still there, which shows that the scene has not begun in part either.
    EXPECT_TRUE(active("Levels/Night 7/Clear water"));

    putDown(*at(kBaby));
    EXPECT_TRUE(active("Levels/Night 7/Snake cut"));
    EXPECT_TRUE(active("Levels/Night 7/Blood"));
    EXPECT_FALSE(active("Levels/Night 7/Clear water"));
    EXPECT_TRUE(active("Levels/Night 7/Tub baby"));
    EXPECT_FALSE(active(kBaby));
    EXPECT_TRUE(active("House/Upstairs/Washroom/Shampoo"));
    EXPECT_FALSE(active("House/Upstairs/Washroom/Soap"));
    EXPECT_TRUE(playing("Levels/Night 7/Hiss"));
    EXPECT_FALSE(active("Canvas/Controls"));
    EXPECT_FALSE(armed("Levels/Night 7/Tub"));

    world.tick(5.1);
    EXPECT_FALSE(active("Levels/Night 7/Snake cut"));
    EXPECT_FALSE(playing("Levels/Night 7/Hiss"));
    EXPECT_TRUE(active("Canvas/Controls"));
    EXPECT_EQ(popup(), "Bring the shampoo and soap quickly.");
    world.tick(3);
    EXPECT_EQ(popup(), "");
    EXPECT_EQ(task(), "- Bring the shampoo and soap");

    // The snakes wriggle and crawl, and stay above the washroom floor.
    for (const auto& snake : L7First::instance->Snake) {
        // Bounded on both sides: the crawling may neither sink a snake through the floor nor lift
        // it away from it.
        EXPECT_GT(snake->position().y, 3.9f) << snake->name();
        EXPECT_LT(snake->position().y, 4.6f) << snake->name();
    }
}

TEST_F(NightSeven, TheShampooThenTheSoapThenTheBathForThePlayerNotTheBaby) {
    putDownIn(kBaby, "Levels/Night 7/Tub");
    // The same 5.1 and 3 seconds as in the test above, by which the cut and the popup are over.
    world.tick(8.1);
    collect("House/Upstairs/Washroom/Shampoo");
    EXPECT_TRUE(active("House/Upstairs/Washroom/Soap"));
    EXPECT_EQ(task(), "- Grab the soap.");
    collect("House/Upstairs/Washroom/Soap");
    EXPECT_TRUE(active("Levels/Night 7/Bath"));
    EXPECT_EQ(task(), "- Give baby a bath.");

    SceneObject* baby = world.engine().createObject("Another baby");
    // Has the tag, the trigger and the body of a carried baby, so the volume has something to
    // refuse; staying armed shows it was refused.
    baby->setTag("Baby");
    baby->add<platform::BoxCollider>()->isTrigger = true;
    baby->add<platform::Rigidbody>()->isKinematic = true;
    baby->setPosition(at("Levels/Night 7/Bath")->position());
    world.frames(3);
    EXPECT_TRUE(armed("Levels/Night 7/Bath")) << "the bath answers the player's body only";

    standIn("Levels/Night 7/Bath");
    EXPECT_FALSE(armed("Levels/Night 7/Bath"));
    EXPECT_TRUE(active("Levels/Night 7/Clear water"));
    EXPECT_FALSE(active("Levels/Night 7/Blood"));
    EXPECT_FALSE(active("Levels/Night 7/Snake 1"));
    EXPECT_TRUE(active("Levels/Night 7/Bath cut"));
    world.tick(5.1);
    EXPECT_TRUE(active("Canvas/LevelComplete"));
    // The index has moved on from 6, the night played here.
    EXPECT_EQ(GameManager::currentLevel, 7);
    EXPECT_EQ(completions(), 1);
}

} // namespace
} // namespace nn::game
