#pragma once

// What a night adds to the shared house. The pickups, cabinets, doors and items, the game manager's
// start-up and the scripts that several nights share name a moment; the night being played
// (GameManager::currentLevel) runs its own story there. Each night registers its effects beside its own
// scripts, so the shared rooms know no night and a night's whole story is in its own files.

#include <functional>
#include <string>
#include <string_view>

namespace nn::platform {
class Component;
}

namespace nn::game {

enum class StoryMoment {
    // The scene start, before the first frame (the game manager's feederonoff).
    NightStart,
    // A pickup taken up or set down; the tag is the pickup's.
    PickedUp,
    PutDown,
    // An item collected; the tag is the item's.
    Collected,
    // A cabinet opened; the tag is the cabinet's.
    CabinetOpened,
    // A second after a cabinet's handle was used to open it; the tag is the handle's.
    DoorOpened,
    // The baby waiting at the bouncer (L1first) 3 s after its step showed: the first task.
    BabyWaits,
    // The baby at the bouncer fed (L1first).
    BabyFed,
};

// Runs on the component where the moment came (the pickup, the item, the cabinet, the script).
using StoryEffect = std::function<void(platform::Component& where)>;

// The effect of the night at a level index for a moment and a tag (empty: whatever the tag). A second
// effect for the same night, moment and tag replaces the first; an empty one takes it away.
void setStoryEffect(int level, StoryMoment moment, std::string_view tag, StoryEffect effect);
// The night being played: its effect for the tag, then the one for every tag. False when it has none.
bool runStoryEffects(StoryMoment moment, platform::Component& where, std::string_view tag = {});

} // namespace nn::game
