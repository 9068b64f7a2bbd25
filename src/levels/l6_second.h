#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

class KelInteractableInventoryItemScript;

// Night 6, step 2: the kitchen door slams behind the player, the walls turn, a light picks out the key.
// The key's story effect (step 3) unlocks the door through these references.
class L6Second : public platform::Component, public platform::SingleInstance<L6Second> {
public:
    using Object = platform::ObjectRef;

    std::vector<Object> RealWall;
    std::vector<Object> DummyWall;
    Object DoorLocked;
    Object DoorUnlocked;
    Object KLight;
    Object Key;
    Object Next;
    Object DummyBaby;
    Object DoorAnim;

    void awake() override { claimInstance(this); }
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence findkey();
    // The popup the key brings up closes after a while; the key itself is gone by then.
    platform::Sequence KeyPopup();
    // The key's story effect on this night: the door unlocks, the walls turn back, a scream.
    static void KeyCollected(KelInteractableInventoryItemScript& item);

    template <class D>
    static void describe(D& d) {
        using L = L6Second;
        d.field("RealWall", &L::RealWall)
            .field("DummyWall", &L::DummyWall)
            .field("DoorLocked", &L::DoorLocked)
            .field("DoorUnlocked", &L::DoorUnlocked)
            .field("KLight", &L::KLight)
            .field("Key", &L::Key)
            .field("Next", &L::Next)
            .field("DummyBaby", &L::DummyBaby)
            .field("DoorAnim", &L::DoorAnim);
    }
};

} // namespace nn::game
