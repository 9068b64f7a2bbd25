/*
 * Counts the player's items by kind and takes a collected object through its last moments.
 * consumeInventoryItem() runs the story effects, hides the object and starts its sound, but leaves
 * the counters alone; crediting goes through giveInventoryItem(). From then on update() polls and
 * destroys the object once its story sequences and its sound have ended. hasBeenConsumed, story_
 * and removed_ carry the state between the two.
 */
#include "interaction/inventory.h"

#include <string>

#include "flow/game_manager.h"
#include "flow/story_effects.h"
#include "platform/core/engine.h"
#include "platform/scene/scene_loader.h"
#include "platform/services/log.h"

namespace nn::game {

using platform::SoundSource;

void setItemStoryEffect(int level, const char* tag, ItemStoryEffect effect) {
    // A null effect is handed on as nullptr instead of being wrapped, since the lambda calls its
    // captured pointer unchecked.
    if (!effect) {
        setStoryEffect(level, StoryMoment::Collected, tag, nullptr);
        return;
    }
    setStoryEffect(level, StoryMoment::Collected, tag, [effect](platform::Component& where) {
        if (auto* item = dynamic_cast<KelInteractableInventoryItemScript*>(&where)) effect(*item);
    });
}

void KelInventoryManagerScript::awake() {
    // A negative count becomes 0, as the cast to size_t would otherwise ask for a huge vector.
    theInventory.assign(static_cast<std::size_t>(inventoryItemCount < 0 ? 0 : inventoryItemCount), 0);
}

int* KelInventoryManagerScript::counter(eInventoryItems kind) {
    // A negative kind turns into a very large index here, so the single bound check rejects both
    // ends.
    auto i = static_cast<std::size_t>(kind);
    return i < theInventory.size() ? &theInventory[i] : nullptr;
}

int KelInventoryManagerScript::hasInventoryItem(eInventoryItems itemToCheck) const {
    auto i = static_cast<std::size_t>(itemToCheck);
    return i < theInventory.size() ? theInventory[i] : 0;
}

void KelInventoryManagerScript::giveInventoryItem(eInventoryItems itemToGive, int quantity) {
    if (int* c = counter(itemToGive))
        *c += quantity;
    else
        services().log.error("KelInventoryManagerScript:: no counter for item kind " +
                             std::to_string(static_cast<int>(itemToGive)));
}

bool KelInventoryManagerScript::useInventoryItem(eInventoryItems itemToUse, int quantity) {
    int* c = counter(itemToUse);
    // All or nothing: with 2 held and 3 asked for, the count stays 2 and the call fails.
    if (!c || *c < quantity) return false;
    *c -= quantity;
    return true;
}

void KelInteractableInventoryItemScript::awake() {
    KelInteractableBaseScript::awake();
    interactionType = eInteractionType::INVENTORY;
    if (!enableSounds) return;
    auto* source = object().get<SoundSource>();
    if (!source) {
        services().log.error("KelInteractableInventoryItemScript:: Inventory object '" + object().name() +
                             "' has sounds enabled but no sound source: add one, or switch enableSounds off");
    } else {
        // A looping clip would never stop playing, and update() would then never remove the
        // object.
        source->loop = false;
        source->playOnStart = false;
    }
    if (!inventoryGetSound) {
        const platform::SceneLibrary* lib = engine().sceneLibrary();
        inventoryGetSound.name = "genericInventoryGet";
        inventoryGetSound.clip = lib ? lib->clips().find(inventoryGetSound.name) : nullptr;
    }
}

void KelInteractableInventoryItemScript::consumeInventoryItem() {
    if (hasBeenConsumed) return;
    // Taken before the effects run, so the renderers hidden below are those found before an effect
    // could alter the object.
    std::vector<platform::MeshRenderer*> shown = renderers();

    runStoryEffects(StoryMoment::Collected, *this, object().tag());

    for (platform::MeshRenderer* r : shown)
        r->setEnabled(false);
    if (enableSounds) {
        if (auto* source = object().get<SoundSource>()) {
            source->clip = inventoryGetSound;
            source->play();
        }
    }
    hasBeenConsumed = true;
}

void KelInteractableInventoryItemScript::update() {
    if (!hasBeenConsumed || removed_) return;
    auto* source = object().get<SoundSource>();
    if (storyRunning()) return;
    // Without a source there is no sound to wait for.
    if (!enableSounds || !source || !source->isPlaying()) {
        // Set with the destroy request, so a further update() cannot ask for it twice.
        removed_ = true;
        engine().destroy(&object());
    }
}

void KelInteractableInventoryItemScript::startStorySequence(platform::Sequence seq) {
    story_.push_back(startSequence(std::move(seq)));
}

bool KelInteractableInventoryItemScript::storyRunning() const {
    platform::Scheduler& scheduler = engine().scheduler();
    // Ended sequences stay in story_; one still running is enough to hold the object back.
    for (const platform::SequenceId& id : story_) {
        if (scheduler.running(id)) return true;
    }
    return false;
}

platform::Sequence KelInteractableInventoryItemScript::Horse() {
    co_await wait(4);
    // Looked up after the wait, since the manager may have gone meanwhile.
    if (GameManager* gm = GameManager::instance) {
        if (gm->startPopup) gm->startPopup->setActive(false);
        if (gm->StartText) gm->StartText->text.clear();
    }
}

platform::Sequence KelInteractableInventoryItemScript::Delays() {
    co_await wait(1.5);
    if (GameManager* gm = GameManager::instance; gm && gm->Scream) gm->Scream->play();
}

} // namespace nn::game
