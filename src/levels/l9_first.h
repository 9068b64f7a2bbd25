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
    using Object = platform::ObjectRef;

    Object DoorUnlocked;
    Object lockeddoor;
    Object dummy1;
    Object actualdummy;
    Object dummybaby;
    Object realBaby;
    Object Next;
    Object Fire;
    Object key;
    Object Gas;
    Object Updoorlocked;
    Object updoorunlocked;
    Object dummymid;
    Object realbaby2;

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
        using L = L9First;
        d.field("DoorUnlocked", &L::DoorUnlocked)
            .field("lockeddoor", &L::lockeddoor)
            .field("dummy1", &L::dummy1)
            .field("actualdummy", &L::actualdummy)
            .field("dummybaby", &L::dummybaby)
            .field("realBaby", &L::realBaby)
            .field("Next", &L::Next)
            .field("Fire", &L::Fire)
            .field("key", &L::key)
            .field("Gas", &L::Gas)
            .field("Updoorlocked", &L::Updoorlocked)
            .field("updoorunlocked", &L::updoorunlocked)
            .field("dummymid", &L::dummymid)
            .field("realbaby2", &L::realbaby2);
    }
};

} // namespace nn::game
