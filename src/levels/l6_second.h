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
    NN_FIELDS(L6Second);
    using Object = platform::ObjectRef;

    NN_FIELD(RealWall, std::vector<Object>);
    NN_FIELD(DummyWall, std::vector<Object>);
    NN_FIELD(DoorLocked, Object);
    NN_FIELD(DoorUnlocked, Object);
    NN_FIELD(KLight, Object);
    NN_FIELD(Key, Object);
    NN_FIELD(Next, Object);
    NN_FIELD(DummyBaby, Object);
    NN_FIELD(DoorAnim, Object);

    void awake() override { claimInstance(this); }
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence findkey();
    // The popup the key brings up closes after a while; the key itself is gone by then.
    platform::Sequence KeyPopup();
    // The key's story effect on this night: the door unlocks, the walls turn back, a scream.
    static void KeyCollected(KelInteractableInventoryItemScript& item);

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
