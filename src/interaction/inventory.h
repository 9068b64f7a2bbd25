#pragma once

#include <vector>

#include "interaction/interactable_base.h"
#include "platform/core/audio.h"

namespace nn::game {

enum class eInventoryItems { KEYCARD, Ghora, Car, Ball, Shampoo, Soap };

// One counter per item kind, for the life of the scene.
class KelInventoryManagerScript : public platform::Component {
public:
    NN_FIELDS(KelInventoryManagerScript);
    NN_FIELD(inventoryItemCount, int) = 6;
    NN_FIELD(theInventory, std::vector<int>);

    void awake() override;
    int hasInventoryItem(eInventoryItems itemToCheck) const;
    void giveInventoryItem(eInventoryItems itemToGive, int quantity);
    bool useInventoryItem(eInventoryItems itemToUse, int quantity);

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }

private:
    int* counter(eInventoryItems kind);
};

// A small object the player collects: credited to the inventory, then its story effect runs, it vanishes
// and is removed once its pick-up sound has played.
class KelInteractableInventoryItemScript : public KelInteractableBaseScript {
public:
    NN_FIELDS(KelInteractableInventoryItemScript);
    eInventoryItems inventoryItemType = eInventoryItems::KEYCARD;
    NN_FIELD(inventoryQuantity, int) = 1;
    NN_FIELD(enableSounds, bool) = true;
    NN_FIELD(inventoryGetSound, platform::ClipRef);
    NN_FIELD(hasBeenConsumed, bool) = false;

    void awake() override;
    void update() override;

    eInventoryItems getInventoryItemType() const { return inventoryItemType; }
    int getInventoryQuantity() const { return inventoryQuantity; }
    void consumeInventoryItem();

    // Timed sequences the story effects start, through startStorySequence: the item stays (unseen) until
    // they have ended, so a pick-up sound shorter than their wait does not cut them short.
    platform::Sequence Horse();
    platform::Sequence Delays();
    void startStorySequence(platform::Sequence seq);

    template <class D>
    static void describe(D& d) {
        using I = KelInteractableInventoryItemScript;
        d.template inherit<KelInteractableBaseScript>();
        describeFields<NnSelf>(d);
        d.enumField("inventoryItemType", &I::inventoryItemType,
                    {"KEYCARD", "Ghora", "Car", "Ball", "Shampoo", "Soap"});
    }

private:
    bool storyRunning() const;

    bool removed_ = false;
    std::vector<platform::SequenceId> story_;
};

// The story effect of an item collected on the night at a level index, by the item's tag: each night
// that places items adds its own (flow/story_effects.h).
using ItemStoryEffect = void (*)(KelInteractableInventoryItemScript& item);
void setItemStoryEffect(int level, const char* tag, ItemStoryEffect effect);

} // namespace nn::game
