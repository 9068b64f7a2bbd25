/*
 * Checks the inventory counters, the consuming of item objects and the highlight overlay against a
 * small room written as JSON. The fixture loads that room before each test, and the tests reach
 * its objects by path and call their scripts directly, letting frames or seconds pass where a
 * removal has to wait. Story effects are set by level and object name through a free function, so
 * a test that sets one puts it back to nullptr at its end.
 */
#include <gtest/gtest.h>

#include "flow/game_manager.h"
#include "interaction/inventory.h"
#include "support/test_world.h"

namespace nn::game {
namespace {

// Horse starts with a looping, self-starting source and a child with its own renderer, so creation
// and hiding both have something to change. Card turns its sounds off, Mute has no SoundSource at
// all, and Lamp has one material, so an added overlay shows as a second.
const char* kInventoryRoom = R"({"objects": [
  {"name": "KelInteractionManager", "components": [{"class": "KelInventoryManagerScript"}]},
  {"name": "Horse", "tag": "Horse", "components": [
     {"class": "KelInteractableInventoryItemScript", "inventoryItemType": "Ghora"},
     {"class": "SoundSource", "loop": true, "playOnStart": true},
     {"class": "MeshRenderer"}],
   "children": [{"name": "Mane", "components": [{"class": "MeshRenderer"}]}]},
  {"name": "Card", "components": [
     {"class": "KelInteractableInventoryItemScript", "inventoryItemType": "KEYCARD", "enableSounds": false},
     {"class": "MeshRenderer"}]},
  {"name": "Mute", "components": [{"class": "KelInteractableInventoryItemScript"}]},
  {"name": "Lamp", "components": [{"class": "KelInteractableStaticScript", "interactionString": "A lamp."},
     {"class": "MeshRenderer", "materials": [{"texture": "wood"}]}]}
]})";

class InventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.useGameScenes();
        world.load(world.addScene("Room", kInventoryRoom));
        // Looked up only after the load, because the room's objects do not exist before it.
        inventory = world.at("KelInteractionManager")->get<KelInventoryManagerScript>();
    }
    KelInteractableInventoryItemScript* item(const char* path) {
        return world.at(path)->get<KelInteractableInventoryItemScript>();
    }
    testing::TestWorld world;
    KelInventoryManagerScript* inventory = nullptr;
};

TEST_F(InventoryTest, CountersGiveAndUse) {
    ASSERT_EQ(inventory->theInventory.size(), 6u);
    EXPECT_EQ(inventory->hasInventoryItem(eInventoryItems::KEYCARD), 0);
    inventory->giveInventoryItem(eInventoryItems::KEYCARD, 1);
    EXPECT_EQ(inventory->hasInventoryItem(eInventoryItems::KEYCARD), 1);
    // Asking for 2 with 1 held is refused and takes nothing: the count is still 1 afterwards.
    EXPECT_FALSE(inventory->useInventoryItem(eInventoryItems::KEYCARD, 2));
    EXPECT_EQ(inventory->hasInventoryItem(eInventoryItems::KEYCARD), 1);
    // Using 0 succeeds even for a kind that was never given.
    EXPECT_TRUE(inventory->useInventoryItem(eInventoryItems::Soap, 0));
    EXPECT_TRUE(inventory->useInventoryItem(eInventoryItems::KEYCARD, 1));
    EXPECT_EQ(inventory->hasInventoryItem(eInventoryItems::KEYCARD), 0);
}

TEST_F(InventoryTest, CreationSetsTheKindTheSoundAndReportsAMissingSource) {
    auto* horse = item("Horse");
    EXPECT_EQ(horse->interactionType, KelInteractableBaseScript::eInteractionType::INVENTORY);
    auto* source = world.at("Horse")->get<platform::SoundSource>();
    // The room sets both flags to true, so false here means that creating the item overwrote them.
    EXPECT_FALSE(source->loop);
    EXPECT_FALSE(source->playOnStart);
    EXPECT_EQ(horse->inventoryGetSound.name, "genericInventoryGet");
    EXPECT_TRUE(horse->inventoryGetSound);
    // The error was logged while SetUp loaded the room. Only its beginning is compared, so the
    // wording after the object's name may change.
    bool reported = false;
    for (const auto& e : world.logged.errors())
        reported = reported || e.starts_with("KelInteractableInventoryItemScript:: Inventory object 'Mute'");
    EXPECT_TRUE(reported);
}

TEST_F(InventoryTest, ConsumingHidesTheItemOnceAndRemovesItAfterItsSound) {
    // This effect uses startSequence, which does not keep the item alive: it goes with its sound.
    // The next test uses startStorySequence, which does.
    setItemStoryEffect(GameManager::currentLevel, "Horse",
                       [](KelInteractableInventoryItemScript& i) { i.startSequence(i.Horse()); });
    auto* horse = item("Horse");
    // The reference turns false once the object is removed, so it can still be tested when the
    // horse pointer no longer may be used.
    platform::ObjectRef ref(&horse->object());
    horse->consumeInventoryItem();
    horse->consumeInventoryItem();
    EXPECT_TRUE(horse->hasBeenConsumed);
    EXPECT_FALSE(horse->object().get<platform::MeshRenderer>()->enabled());
    EXPECT_FALSE(world.at("Horse/Mane")->get<platform::MeshRenderer>()->enabled());
    EXPECT_TRUE(horse->object().get<platform::SoundSource>()->isPlaying());
    world.frames(2);
    EXPECT_TRUE(ref) << "stays while its pick-up sound plays";
    world.tick(1.0);
    EXPECT_FALSE(ref) << "removed once the sound is over";
    setItemStoryEffect(GameManager::currentLevel, "Horse", nullptr);
}

TEST_F(InventoryTest, TheItemOutlivesItsShortSoundUntilItsStorySequenceEnds) {
    // The story's 4 s wait is longer than the pick-up sound: ending with the sound would cut it short.
    setItemStoryEffect(GameManager::currentLevel, "Horse",
                       [](KelInteractableInventoryItemScript& i) { i.startStorySequence(i.Horse()); });
    auto* horse = item("Horse");
    platform::ObjectRef ref(&horse->object());
    horse->consumeInventoryItem();
    // 3.5 s is past the sound but short of the 4 s wait; the 0.7 s below brings the total to 4.2
    // s, past both.
    world.tick(3.5);
    EXPECT_FALSE(horse->object().get<platform::SoundSource>()->isPlaying());
    EXPECT_TRUE(ref) << "kept, unseen, while its sequence waits";
    world.tick(0.7);
    EXPECT_FALSE(ref) << "removed once the sequence is over";
    setItemStoryEffect(GameManager::currentLevel, "Horse", nullptr);
}

TEST_F(InventoryTest, ASilentItemGoesOnItsNextFrame) {
    auto* card = item("Card");
    platform::ObjectRef ref(&card->object());
    card->consumeInventoryItem();
    world.frames(1);
    EXPECT_FALSE(ref);
}

TEST_F(InventoryTest, HighlightAddsTheOverlayOnceAndRemovesIt) {
    auto* lamp = world.at("Lamp")->get<KelInteractableStaticScript>();
    auto* r = world.at("Lamp")->get<platform::MeshRenderer>();
    EXPECT_FALSE(lamp->hasBeenDiscovered);
    lamp->highlightObject();
    // The second call must not add another overlay: the lamp goes from 1 material to 2, not 3.
    lamp->highlightObject();
    EXPECT_TRUE(lamp->hasBeenDiscovered);
    ASSERT_EQ(r->materials.size(), 2u);
    EXPECT_TRUE(r->highlighted);
    // The overlay is last in the list and carries the lamp's own texture.
    EXPECT_EQ(r->materials.back().texture, "wood");
    lamp->unHighlightObject();
    EXPECT_EQ(r->materials.size(), 1u);
    EXPECT_FALSE(r->highlighted);
}

} // namespace
} // namespace nn::game
