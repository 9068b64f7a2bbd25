#include "levels/l4_toys.h"

#include <string>

#include "flow/story_effects.h"
#include "interaction/inventory.h"
#include "interaction/pickup.h"
#include "levels/l4_fourth.h"
#include "levels/level_steps.h"
#include "levels/night_stories.h"
#include "platform/core/engine.h"

namespace nn::game {

using namespace steps;

namespace {

struct Toy {
    eInventoryItems kind;
    const char* task;
};

// In the order the night hands them out.
constexpr Toy kToys[] = {
    {eInventoryItems::Car, "Find the baby's toy car."},
    {eInventoryItems::Ghora, "Find the baby's horse."},
    {eInventoryItems::Ball, "Find the baby's ball."},
};

KelInventoryManagerScript* inventory(const platform::Component& from) {
    SceneObject* hands = from.engine().find("KelInteractionManager");
    return hands ? hands->get<KelInventoryManagerScript>() : nullptr;
}

// Whatever order the toys turn up in, the task names the first one still missing, and the way back to
// the baby opens only once all three are found. The popup says the task too: shown empty for 4 s it
// would say nothing.
void toyFound(KelInteractableInventoryItemScript& item) {
    const KelInventoryManagerScript* found = inventory(item);
    std::string next = "Go to the baby in the room below.";
    for (const Toy& toy : kToys) {
        if (!found || found->hasInventoryItem(toy.kind) == 0) {
            next = toy.task;
            break;
        }
    }
    if (allToysFound(item) && L4Fourth::instance) show(L4Fourth::instance->next);
    announce(next);
    setTask("- " + next);
    item.startStorySequence(item.Horse());
}

} // namespace

bool allToysFound(const platform::Component& from) {
    const KelInventoryManagerScript* found = inventory(from);
    if (!found) return false;
    for (const Toy& toy : kToys) {
        if (found->hasInventoryItem(toy.kind) == 0) return false;
    }
    return true;
}

void addNightFourStory() {
    constexpr int night = 3;
    for (const char* tag : {"Car", "Horse", "Ball"})
        setItemStoryEffect(night, tag, toyFound);
    setStoryEffect(night, StoryMoment::NightStart, "", hideFeeder);
    // Whatever the player takes up that has a model to show, the indication shows too.
    setStoryEffect(night, StoryMoment::PickedUp, "", [](platform::Component& where) {
        auto* pickup = dynamic_cast<KelInteractablePickupScript*>(&where);
        GameManager* gm = manager();
        if (pickup && pickup->MeshObj && gm) show(gm->indicationl4);
    });
    setStoryEffect(night, StoryMoment::PutDown, "Baby", showFeeder);
}

} // namespace nn::game
