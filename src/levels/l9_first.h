#pragma once

#include "platform/core/component.h"
#include "platform/core/single_instance.h"

namespace nn::game {

class KelInteractableInventoryItemScript;

// Night 9, the changing room downstairs: the baby set down, fire, the door slams and locks, a ghostly baby
// rises, hops and drops the key. Holds the night's doors, babies and effects for the later steps and for
// the key's story effect.
class L9First : public platform::Component, public platform::SingleInstance<L9First> {
public:
    NN_FIELDS(L9First);
    using Object = platform::ObjectRef;

    NN_FIELD(DoorUnlocked, Object);
    NN_FIELD(lockeddoor, Object);
    NN_FIELD(dummy1, Object);
    NN_FIELD(actualdummy, Object);
    NN_FIELD(dummybaby, Object);
    NN_FIELD(realBaby, Object);
    NN_FIELD(Next, Object);
    NN_FIELD(Fire, Object);
    NN_FIELD(key, Object);
    NN_FIELD(Gas, Object);
    NN_FIELD(Updoorlocked, Object);
    NN_FIELD(updoorunlocked, Object);
    NN_FIELD(dummymid, Object);
    NN_FIELD(realbaby2, Object);

    void awake() override { claimInstance(this); }
    void start() override;
    void onTriggerEnter(platform::SceneObject& other) override;

    platform::Sequence Leveltext();
    platform::Sequence Task();
    // The door swings shut before its locked form takes its place.
    platform::Sequence Slam();
    // The key's story effect on this night: the doors open and the baby is to be found.
    static void KeyCollected(KelInteractableInventoryItemScript& item);

    template <class D>
    static void describe(D& d) {
        describeFields<NnSelf>(d);
    }
};

} // namespace nn::game
